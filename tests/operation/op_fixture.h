// op_fixture.h — shared set-up of the operation tests: the lock, zeroed instances, pane
// lines and a temporary working directory.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sys/hooks.h"
#include "tarvex.h"

// crit is initialised once per process, as start-up does; it is never deleted.
inline void op_init_lock() {
  static bool done = false;
  if (!done) {
    InitializeCriticalSection(&crit);
    done = true;
  }
}

// Every instance the engine uses, back to its load-time zero.
inline void op_reset_instances() {
  EnterCriticalSection(&crit);
  std::memset(&GD, 0, sizeof GD);
  std::memset(&Point, 0, sizeof Point);
  std::memset(&Mode, 0, sizeof Mode);
  std::memset(&UI, 0, sizeof UI);
  std::memset(&Sdata, 0, sizeof Sdata);
  std::memset(&OprStr, 0, sizeof OprStr);
  std::memset(&CncStr, 0, sizeof CncStr);
  hComm = nullptr;
  hWnd = nullptr;
  LeaveCriticalSection(&crit);
}

// The lines a pane shows, oldest first.
inline std::vector<std::string> op_lines(const STR& s) {
  std::vector<std::string> out;
  for (int i = 0; i < s.head && i < StrMax; i++) out.push_back(s.Str[i]);
  return out;
}

// Lines of a pane appended since it was emptied, and empties it again: a recorder that
// keeps the whole history although a pane holds only 20 lines. Call with crit held when
// the pane is shared.
inline void op_drain(STR* s, std::vector<std::string>* log) {
  for (int i = 0; i < s->head && i < StrMax; i++) log->push_back(s->Str[i]);
  StrInit(s);
}

inline int op_count(const std::vector<std::string>& lines, const std::string& what) {
  int n = 0;
  for (const std::string& l : lines) n += l == what ? 1 : 0;
  return n;
}

// A fresh temporary directory as the working directory for the test's life.
class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/tarvex-op-XXXXXX";
    char* d = mkdtemp(tmpl);
    if (d != nullptr) path_ = d;
    char* old = getcwd(nullptr, 0);
    if (old != nullptr) {
      old_ = old;
      free(old);
    }
    if (!path_.empty() && chdir(path_.c_str()) != 0) path_.clear();
  }
  ~TempDir() {
    if (!old_.empty() && chdir(old_.c_str()) != 0) return;
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  bool ok() const { return !path_.empty(); }
  const std::string& path() const { return path_; }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

 private:
  std::string path_;
  std::string old_;
};

// Sets the machine tick clock's previous reading `ms` before the wall clock's present one,
// so that the next tick measures a gap of `ms` (more when the machine holds the test before
// the tick reads the clock); returns that reading, in ms of the wall clock.
inline long long op_prime_clock(int ms) {
  struct timeb now;
  ftime(&now);
  const long long then = static_cast<long long>(now.time) * 1000 + now.millitm - ms;
  Point.s0 = static_cast<double>(then / 1000);
  Point.t0 = static_cast<double>(then % 1000);
  return then;
}

// The machine tick's last wall-clock reading, in ms.
inline long long op_reading() {
  return static_cast<long long>(Time.time) * 1000 + Time.millitm;
}

// One machine tick `gap_ms` after the clock's previous reading (so a stall is a long gap),
// with the lock held as the window's timer handling holds it. Returns the gap the tick's own
// reading makes, in ms: `gap_ms`, or more when the machine held the test between setting the
// reading and the tick.
inline long long op_tick(int gap_ms) {
  const long long then = op_prime_clock(gap_ms);
  EnterCriticalSection(&crit);
  PathTimer();
  LeaveCriticalSection(&crit);
  return op_reading() - then;
}

inline void op_write_file(const std::string& name, const std::string& text) {
  std::ofstream f(name, std::ios::binary);
  f << text;
}

inline bool op_file_exists(const std::string& name) {
  std::ifstream f(name, std::ios::binary);
  return f.good();
}

// Every test of the module starts from zeroed instances with the lock ready.
class OpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    op_init_lock();
    op_reset_instances();
  }
};

// For the tests that call the window's handlers with no window: the panes' repaint requests
// go to none. With none given, Windows would repaint every window on the desktop, other
// programs' too, for each of the thousands of pane lines.
class WindowlessTest : public OpTest {
 protected:
  void SetUp() override {
    OpTest::SetUp();
    tvx_set_invalidate_hook(No_Repaint);
  }
  void TearDown() override { tvx_set_invalidate_hook(nullptr); }

 private:
  static BOOL No_Repaint(HWND, const RECT*, BOOL) { return TRUE; }
};
