// threads_test.cpp — threads, the re-entrant lock, and handles used from two threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "platform.h"
#include "pty_helper.h"

namespace {

// Waits (bounded, sleeping) until flag is set; false if it never was.
bool wait_for(const std::atomic<bool>& flag, int ms = 5000) {
  for (int i = 0; i < ms && !flag.load(); i++) Sleep(1);
  return flag.load();
}

struct Gate {
  std::atomic<bool> go{false}, done{false};
  LPVOID seen = nullptr;
};

DWORD WINAPI gated(LPVOID p) {
  Gate* g = static_cast<Gate*>(p);
  wait_for(g->go);
  g->done = true;
  return 0;
}

TEST(Threads, ClosingTheHandleLeavesTheThreadRunning) {
  Gate g;
  DWORD id = 0;
  HANDLE h = CreateThread(nullptr, 0, gated, &g, 0, &id);
  ASSERT_NE(h, nullptr);
  EXPECT_NE(id, 0u);
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_FALSE(CloseHandle(h));
  g.go = true;
  EXPECT_TRUE(wait_for(g.done));
}

TEST(Threads, NoIdPointerAndNoRoutine) {
  Gate g;
  g.go = true;
  HANDLE h = CreateThread(nullptr, 0, gated, &g, 0, nullptr);
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(wait_for(g.done));
  CloseHandle(h);
  EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

struct LockTest {
  CRITICAL_SECTION crit;
  std::atomic<bool> started{false}, entered{false};
  int shared = 0;  // guarded by crit
};

DWORD WINAPI take_lock(LPVOID p) {
  LockTest* t = static_cast<LockTest*>(p);
  t->started = true;
  EnterCriticalSection(&t->crit);
  t->shared++;
  t->entered = true;
  LeaveCriticalSection(&t->crit);
  return 0;
}

TEST(Lock, ReentrantForItsHolderExclusiveForOthers) {
  static LockTest t;  // a lock lives as long as the process, as the system's crit does
  InitializeCriticalSection(&t.crit);
  EnterCriticalSection(&t.crit);
  EnterCriticalSection(&t.crit);  // the holder takes it again, as a tick writing a pane line
  HANDLE h = CreateThread(nullptr, 0, take_lock, &t, 0, nullptr);
  ASSERT_NE(h, nullptr);
  ASSERT_TRUE(wait_for(t.started));
  Sleep(20);
  EXPECT_FALSE(t.entered.load());
  LeaveCriticalSection(&t.crit);
  Sleep(20);
  EXPECT_FALSE(t.entered.load());  // still held once
  t.shared = 10;
  LeaveCriticalSection(&t.crit);
  EXPECT_TRUE(wait_for(t.entered));
  EnterCriticalSection(&t.crit);
  EXPECT_EQ(t.shared, 11);
  LeaveCriticalSection(&t.crit);
  CloseHandle(h);
}

TEST(Lock, ZeroRecordWorksBeforeInitialisation) {
  static CRITICAL_SECTION zero;  // a static record, zero at load
  EnterCriticalSection(&zero);
  EnterCriticalSection(&zero);
  LeaveCriticalSection(&zero);
  LeaveCriticalSection(&zero);
}

// A receive thread reading through a port handle while the window thread opens, uses and
// closes other handles, and finally closes the port under the reader.
struct Reader {
  HANDLE port;
  std::atomic<bool> stop{false}, failed_after_close{false};
  std::atomic<bool> ended{false};  // the thread's last touch of the record
  std::atomic<int> bytes{0};
};

DWORD WINAPI read_loop(LPVOID p) {
  Reader* r = static_cast<Reader*>(p);
  for (int i = 0; i < 100000 && !r->stop.load(); i++) {
    COMSTAT st = {};
    DWORD errors = 0;
    if (!ClearCommError(r->port, &errors, &st)) {
      if (GetLastError() == ERROR_INVALID_HANDLE) r->failed_after_close = true;
      WaitCommInput(r->port, 1);
      continue;
    }
    if (st.cbInQue == 0) {
      WaitCommInput(r->port, 2);
      continue;
    }
    char buf[49];
    DWORD n = 0;
    if (ReadFile(r->port, buf, st.cbInQue < 49 ? st.cbInQue : 49, &n, nullptr)) r->bytes += n;
  }
  r->ended = true;
  return 0;
}

TEST(Handles, PortClosedUnderAReadingThread) {
  ScopedPty pty;
  ASSERT_TRUE(pty.ok);
  setenv("TARVEX_COM5", pty.pty.slave_path.c_str(), 1);
  Reader r;
  r.port = CreateFileA("\\\\.\\COM5", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                       nullptr);
  ASSERT_NE(r.port, INVALID_HANDLE_VALUE);
  COMMTIMEOUTS t = {0xFFFF, 0, 10, 1, 1000};
  ASSERT_TRUE(SetCommTimeouts(r.port, &t));
  HANDLE th = CreateThread(nullptr, 0, read_loop, &r, 0, nullptr);
  ASSERT_NE(th, nullptr);

  ASSERT_TRUE(pty_write(pty.pty.master, std::string(60, 'c')));
  for (int i = 0; i < 5000 && r.bytes.load() < 60; i++) Sleep(2);
  EXPECT_EQ(r.bytes.load(), 60);
  // Meanwhile other handles come and go on this thread.
  for (int i = 0; i < 50; i++) {
    HANDLE other =
        CreateFileA("/dev/null", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(other, INVALID_HANDLE_VALUE);
    CloseHandle(other);
  }
  EXPECT_TRUE(CloseHandle(r.port));
  EXPECT_TRUE(wait_for(r.failed_after_close));
  r.stop = true;
  CloseHandle(th);
  // The thread may still be in its last wait: the record outlives it.
  EXPECT_TRUE(wait_for(r.ended));
  unsetenv("TARVEX_COM5");
}

}  // namespace
