// serial_port_test.cpp — the Windows layer's serial port calls under Wine, on the runner's
// linked pair: a port is one handle's, refused to every other open (this program's or
// another's, by any of its names) until that handle is closed; the input wait answers at once
// for waiting bytes, wakes for a byte that comes and takes its whole time when it fails; the
// byte it woke for is the first that the reads get, and the reads and writes keep their
// timeouts.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "platform.h"
// After platform.h: the helper's opens and closes go through the layer like the system's.
#include "pty_helper_win32.h"
#include "win32/win32_test.h"

namespace {

// The port the code under test opens (COM8, a name that opens without the device prefix too)
// and its peer (COM12), as the runner links them.
constexpr int Device = 8;

HANDLE OpenPort(const char* name, DWORD share = 0) {
  return CreateFileA(name, GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING, 0, nullptr);
}

// --- One handle at a time -----------------------------------------------------------------

// A port is one handle's, whatever share mode either open asks for.
constexpr DWORD Shared = FILE_SHARE_READ | FILE_SHARE_WRITE;

struct Second_Open {
  const char* label;
  const char* first;   // the name the port is held by
  DWORD first_share;   // the first open's share mode
  const char* second;  // the name another open tries
  DWORD second_share;  // the second open's share mode
};

const Second_Open Second_Opens[] = {
    {"SameName", "\\\\.\\COM8", 0, "\\\\.\\COM8", 0},
    {"OtherCase", "\\\\.\\COM8", 0, "\\\\.\\com8", 0},
    {"SecondAsksForSharing", "\\\\.\\COM8", 0, "\\\\.\\COM8", Shared},
    {"FirstAskedForSharing", "\\\\.\\COM8", Shared, "\\\\.\\COM8", 0},
    {"BothAskForSharing", "\\\\.\\COM8", Shared, "\\\\.\\COM8", Shared},
    {"DeviceNameAlone", "\\\\.\\COM8", 0, "COM8", 0},
    {"DeviceNameWithColon", "\\\\.\\COM8", 0, "COM8:", 0},
    {"ForwardSlashes", "\\\\.\\COM8", 0, "//./COM8", 0},
    {"NoParsingPrefix", "\\\\.\\COM8", 0, "\\\\?\\COM8", 0},
    {"HeldByTheDeviceNameAlone", "COM8", 0, "\\\\.\\COM8", 0},
};

void PrintTo(const Second_Open& c, std::ostream* os) {
  *os << c.label;
}

class ExclusivePort : public ::testing::TestWithParam<Second_Open> {};

TEST_P(ExclusivePort, IsRefusedToASecondOpenUntilItsHandleIsClosed) {
  const Second_Open& c = GetParam();
  ScopedPty pair(Device);
  ASSERT_TRUE(pair.ok) << "the runner links COM8 to COM12 for this suite";

  HANDLE first = OpenPort(c.first, c.first_share);
  ASSERT_NE(first, INVALID_HANDLE_VALUE) << "error " << GetLastError();

  SetLastError(0);
  HANDLE second = OpenPort(c.second, c.second_share);
  EXPECT_EQ(second, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  if (second != INVALID_HANDLE_VALUE) CloseHandle(second);

  // Still refused on a later try: a refused open does not give the hold away.
  second = OpenPort(c.second, c.second_share);
  EXPECT_EQ(second, INVALID_HANDLE_VALUE);
  if (second != INVALID_HANDLE_VALUE) CloseHandle(second);

  EXPECT_TRUE(CloseHandle(first));
  second = OpenPort(c.second, c.second_share);
  ASSERT_NE(second, INVALID_HANDLE_VALUE)
      << "the closed port opens again: error " << GetLastError();
  // And the new holder is the one that keeps it now.
  HANDLE third = OpenPort(c.first, c.first_share);
  EXPECT_EQ(third, INVALID_HANDLE_VALUE);
  if (third != INVALID_HANDLE_VALUE) CloseHandle(third);
  EXPECT_TRUE(CloseHandle(second));
}

INSTANTIATE_TEST_SUITE_P(Serial, ExclusivePort, ::testing::ValuesIn(Second_Opens),
                         [](const ::testing::TestParamInfo<Second_Open>& i) {
                           return std::string(i.param.label);
                         });

// Another program that opens the port through the layer: the open's error, or -1 when the
// program could not be run. The probe is built beside this test program.
long OpenInAnotherProgram(const char* name) {
  wchar_t self[MAX_PATH] = {0};
  DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return -1;
  std::wstring dir(self, n);
  dir.resize(dir.find_last_of(L"\\/") + 1);
  std::wstring probe = dir + L"platform_win32_port_probe.exe";
  std::wstring line = L"\"" + probe + L"\" ";
  for (const char* p = name; *p != '\0'; ++p) line += static_cast<wchar_t>(*p);  // ASCII
  STARTUPINFOW si;
  ZeroMemory(&si, sizeof si);
  si.cb = sizeof si;
  PROCESS_INFORMATION pi;
  if (!CreateProcessW(probe.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                      &pi))
    return -1;
  DWORD code = static_cast<DWORD>(-1);
  if (WaitForSingleObject(pi.hProcess, 60000) == WAIT_OBJECT_0) {
    GetExitCodeProcess(pi.hProcess, &code);
  } else {
    TerminateProcess(pi.hProcess, 1);
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return static_cast<long>(code);
}

TEST(ExclusivePort, IsRefusedToAnotherProgramUntilItsHandleIsClosed) {
  ScopedPty pair(Device);
  ASSERT_TRUE(pair.ok);
  ASSERT_EQ(OpenInAnotherProgram(pair.pty.slave_path.c_str()), 0) << "the free port opens";
  HANDLE h = OpenPort(pair.pty.slave_path.c_str());
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << "error " << GetLastError();
  EXPECT_EQ(OpenInAnotherProgram(pair.pty.slave_path.c_str()), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_EQ(OpenInAnotherProgram(pair.pty.slave_path.c_str()), 0) << "the closed port opens";
}

// A port that is not there is refused with its own error and holds nothing afterwards.
TEST(ExclusivePort, AMissingPortIsRefusedAndLeavesNoHold) {
  ScopedPty pair(Device);
  ASSERT_TRUE(pair.ok);
  for (int round = 0; round < 2; ++round) {
    SetLastError(0);
    HANDLE h = OpenPort("\\\\.\\COM77");
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED)) << "round " << round;
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
}

// --- The input wait -----------------------------------------------------------------------

// Slack for the clock's own step between the caller's reading and the wait's.
constexpr ULONGLONG Clock_Slack_ms = 10;

// The milliseconds a call took, on the clock the wait itself reads.
template <typename F>
ULONGLONG Elapsed(F f) {
  ULONGLONG start = GetTickCount64();
  f();
  return GetTickCount64() - start;
}

enum class No_Port { Invalid_Value, Null, File, Event };

struct Dead_Handle {
  const char* label;
  No_Port kind;  // what the handle is instead of a port
};

void PrintTo(const Dead_Handle& c, std::ostream* os) {
  *os << c.label;
}

const Dead_Handle Dead_Handles[] = {
    {"InvalidHandleValue", No_Port::Invalid_Value},
    {"Null", No_Port::Null},
    {"AFileNotAPort", No_Port::File},
    {"AnEventNotAPort", No_Port::Event},
};

class WaitOnNoPort : public ::testing::TestWithParam<Dead_Handle> {};

TEST_P(WaitOnNoPort, FailsOnlyAfterItsWholeTime) {
  HANDLE h = INVALID_HANDLE_VALUE;
  std::wstring file;
  switch (GetParam().kind) {
    case No_Port::Null:
      h = nullptr;
      break;
    case No_Port::File: {
      wchar_t dir[MAX_PATH + 1] = {0};
      ASSERT_GT(GetTempPathW(MAX_PATH, dir), 0u);
      file = std::wstring(dir) + L"tvx-wait-" + std::to_wstring(GetCurrentProcessId()) + L".txt";
      h = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                      FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
      ASSERT_NE(h, INVALID_HANDLE_VALUE);
      DWORD wrote = 0;
      WriteFile(h, "bytes", 5, &wrote, nullptr);  // a file with bytes is still no input
      break;
    }
    case No_Port::Event:
      h = CreateEventW(nullptr, TRUE, TRUE, nullptr);
      ASSERT_NE(h, nullptr);
      break;
    case No_Port::Invalid_Value:
      break;
  }
  for (DWORD wait : {1u, 40u, 250u}) {
    BOOL got = TRUE;
    ULONGLONG spent = Elapsed([&] { got = WaitCommInput(h, wait); });
    EXPECT_FALSE(got) << wait << " ms";
    EXPECT_GE(spent + Clock_Slack_ms, wait) << "returned early from a " << wait << " ms wait";
  }
  if (h != nullptr && h != INVALID_HANDLE_VALUE) CloseHandle(h);
}

INSTANTIATE_TEST_SUITE_P(Serial, WaitOnNoPort, ::testing::ValuesIn(Dead_Handles),
                         [](const ::testing::TestParamInfo<Dead_Handle>& i) {
                           return std::string(i.param.label);
                         });

// Nothing comes on a live port whose peer has closed its end: the whole wait, then FALSE.
TEST(WaitCommInput, OnAPortWhosePeerIsGoneTakesItsWholeTime) {
  ScopedPty pair(Device);
  ASSERT_TRUE(pair.ok);
  HANDLE h = OpenPort(pair.pty.slave_path.c_str());
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << "error " << GetLastError();
  pty_close_master(&pair.pty);
  for (DWORD wait : {1u, 40u, 250u}) {
    BOOL got = TRUE;
    ULONGLONG spent = Elapsed([&] { got = WaitCommInput(h, wait); });
    EXPECT_FALSE(got) << wait << " ms";
    EXPECT_GE(spent + Clock_Slack_ms, wait) << "returned early from a " << wait << " ms wait";
  }
  CloseHandle(h);
}

// A handle that was a port and has been closed is no port any more.
TEST(WaitCommInput, OnAClosedPortHandleTakesItsWholeTime) {
  ScopedPty pair(Device);
  ASSERT_TRUE(pair.ok);
  HANDLE h = OpenPort(pair.pty.slave_path.c_str());
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << "error " << GetLastError();
  ASSERT_TRUE(CloseHandle(h));
  // Nothing else is opened in between, so the value names no object.
  BOOL got = TRUE;
  ULONGLONG spent = Elapsed([&] { got = WaitCommInput(h, 100); });
  EXPECT_FALSE(got);
  EXPECT_GE(spent + Clock_Slack_ms, 100u);
}

// Waits, bounded, until the port has bytes in its input queue; false if none came.
bool BytesQueued(HANDLE h) {
  for (int i = 0; i < 500; ++i) {
    DWORD errors = 0;
    COMSTAT stat;
    ZeroMemory(&stat, sizeof stat);
    if (!ClearCommError(h, &errors, &stat)) return false;
    if (stat.cbInQue > 0) return true;
    Sleep(10);
  }
  return false;
}

TEST(WaitCommInput, WithBytesWaitingIsTrueEvenForNoWaitAtAll) {
  ScopedPty pair(Device);
  ASSERT_TRUE(pair.ok);
  HANDLE h = OpenPort(pair.pty.slave_path.c_str());
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << "error " << GetLastError();
  PurgeComm(h, PURGE_RXCLEAR | PURGE_TXCLEAR);
  EXPECT_FALSE(WaitCommInput(h, 0)) << "nothing sent yet";

  ASSERT_TRUE(pty_write(pair.pty.master, "\x02\x10"));
  ASSERT_TRUE(BytesQueued(h)) << "the bytes never reached the port";
  EXPECT_TRUE(WaitCommInput(h, 0));
  EXPECT_TRUE(WaitCommInput(h, 5000));
  EXPECT_TRUE(WaitCommInput(h, 0)) << "the wait leaves the bytes where they are";
  EXPECT_EQ(pty_read(h, 2, 1000), std::string("\x02\x10"));
  CloseHandle(h);
}

TEST(WaitCommInput, IsTrueForBytesThatComeDuringTheWait) {
  ScopedPty pair(Device);
  ASSERT_TRUE(pair.ok);
  HANDLE h = OpenPort(pair.pty.slave_path.c_str());
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << "error " << GetLastError();
  PurgeComm(h, PURGE_RXCLEAR | PURGE_TXCLEAR);
  ASSERT_TRUE(pty_write(pair.pty.master, "Z"));
  EXPECT_TRUE(WaitCommInput(h, 10000));
  CloseHandle(h);
}

// --- The byte the wait woke for -------------------------------------------------------------

// The system's timeouts (a read takes at most 10 ms more; a write 1 ms a byte and a second).
const COMMTIMEOUTS System_Timeouts = {0xFFFF, 0, 10, 1, 1000};

HANDLE OpenSystemPort(const ScopedPty& pair) {
  HANDLE h = OpenPort(pair.pty.slave_path.c_str());
  if (h == INVALID_HANDLE_VALUE) return h;
  COMMTIMEOUTS t = System_Timeouts;
  SetCommTimeouts(h, &t);
  PurgeComm(h, PURGE_RXCLEAR | PURGE_TXCLEAR);
  return h;
}

DWORD Queued(HANDLE h) {
  DWORD errors = 0;
  COMSTAT stat;
  ZeroMemory(&stat, sizeof stat);
  if (!ClearCommError(h, &errors, &stat)) return 0;
  return stat.cbInQue;
}

// Waits, bounded, until n bytes are counted in the port's input queue.
bool CountsQueued(HANDLE h, DWORD n) {
  for (int i = 0; i < 500; ++i) {
    if (Queued(h) >= n) return true;
    Sleep(10);
  }
  return false;
}

std::string ReadSome(HANDLE h, DWORD n) {
  std::string out(n, '\0');
  DWORD got = 0;
  if (!ReadFile(h, &out[0], n, &got, nullptr)) return "<failed>";
  out.resize(got);
  return out;
}

struct Held_Read {
  const char* label;
  std::string sent;
  std::vector<DWORD> reads;  // the sizes asked for, in order; 0: as the receive thread asks
  std::vector<std::string> got;
};

void PrintTo(const Held_Read& c, std::ostream* os) {
  *os << c.label;
}

const std::string Sixty(60, 'q');

const Held_Read Held_Reads[] = {
    {"OneReadTakesAll", "hello", {5}, {"hello"}},
    {"SmallReadsInOrder", "hello", {1, 2, 2}, {"h", "el", "lo"}},
    {"AReadOfMoreThanCameGetsWhatCame", "hi", {10}, {"hi"}},
    // 49 at most a chunk, as many as are counted: 49, then the other 11.
    {"ChunksAsTheReceiveThreadReadsThem", Sixty, {0, 0}, {Sixty.substr(0, 49), Sixty.substr(49)}},
};

class WaitThenRead : public ::testing::TestWithParam<Held_Read> {};

TEST_P(WaitThenRead, GetsTheBytesInTheOrderTheyCame) {
  const Held_Read& c = GetParam();
  ScopedPty pair(Device);
  ASSERT_TRUE(pair.ok);
  HANDLE h = OpenSystemPort(pair);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << "error " << GetLastError();
  ASSERT_FALSE(WaitCommInput(h, 20)) << "nothing sent yet";  // the wait's read is under way
  ASSERT_TRUE(pty_write(pair.pty.master, c.sent));
  EXPECT_TRUE(WaitCommInput(h, 5000));
  ASSERT_TRUE(CountsQueued(h, static_cast<DWORD>(c.sent.size())))
      << "counted " << Queued(h) << " of " << c.sent.size();
  EXPECT_EQ(Queued(h), c.sent.size()) << "the byte the wait took is counted once";
  std::vector<std::string> got;
  for (DWORD n : c.reads) {
    DWORD want = n;
    if (want == 0) want = Queued(h) < 49 ? Queued(h) : 49;
    got.push_back(ReadSome(h, want));
  }
  EXPECT_EQ(got, c.got);
  EXPECT_EQ(Queued(h), 0u);
  CloseHandle(h);
}

INSTANTIATE_TEST_SUITE_P(Serial, WaitThenRead, ::testing::ValuesIn(Held_Reads),
                         [](const ::testing::TestParamInfo<Held_Read>& i) {
                           return std::string(i.param.label);
                         });

// What a run of the count race gave: rounds by what went wrong in them.
struct Race_Tally {
  int short_rounds = 0;  // a count fell back to 0 once the byte was counted
  int long_rounds = 0;   // a count above the one byte sent
  int unseen = 0;        // the byte was never counted
  int misread = 0;       // the read after the counts got other than that byte, or left some
};

// Rounds of a byte that comes just as the input is counted, while the wait's read is under
// way (start_wait puts it under way, on whichever thread). Each round counts as fast as it
// can from the moment its byte is sent until it has counted that byte many times, then reads.
template <typename Start_Wait>
Race_Tally Count_As_The_Byte_Comes(HANDLE h, HANDLE board, int rounds, Start_Wait start_wait) {
  constexpr int Max_Looks = 4000;     // counts in one round at most
  constexpr int Looks_After = 60;     // counts of the byte once it is seen
  constexpr int Looks_Unslept = 500;  // counts before each further one sleeps a little
  Race_Tally tally;
  for (int round = 0; round < rounds; ++round) {
    start_wait();
    const std::string byte(1, static_cast<char>('a' + round % 26));
    if (!pty_write(board, byte)) {
      ++tally.unseen;
      continue;
    }
    bool seen = false, went_short = false, went_long = false;
    int after = 0;
    for (int look = 0; look < Max_Looks && after < Looks_After; ++look) {
      DWORD c = Queued(h);
      if (c > 1) went_long = true;
      if (c == 0 && seen) went_short = true;
      if (c > 0) {
        seen = true;
        ++after;
      } else if (look >= Looks_Unslept) {
        Sleep(1);
      }
    }
    tally.short_rounds += went_short;
    tally.long_rounds += went_long;
    if (!seen) {
      ++tally.unseen;
      continue;
    }
    std::string got = ReadSome(h, 8);
    if (got != byte || Queued(h) != 0) ++tally.misread;
  }
  return tally;
}

void Expect_Exact(const Race_Tally& t) {
  EXPECT_EQ(t.short_rounds, 0) << "rounds whose count lost the byte the wait's read took";
  EXPECT_EQ(t.long_rounds, 0) << "rounds that counted more than came";
  EXPECT_EQ(t.unseen, 0) << "rounds whose byte never reached the port";
  EXPECT_EQ(t.misread, 0) << "rounds whose read got other than the counted byte";
}

constexpr int Race_Rounds = 300;

// The system's port with reads that return what is there at once, as the race's counts want.
HANDLE OpenAtOncePort(const ScopedPty& pair) {
  HANDLE h = OpenSystemPort(pair);
  COMMTIMEOUTS at_once = {MAXDWORD, 0, 0, 0, 0};
  if (h != INVALID_HANDLE_VALUE && !SetCommTimeouts(h, &at_once)) {
    CloseHandle(h);
    return INVALID_HANDLE_VALUE;
  }
  return h;
}

// That read may take the byte at any moment, also between its own look and the system's
// count. Every count is what a read right after it gets: never long (one byte was sent), and
// never short (a byte once counted stays counted until it is read). Counted on the thread
// that waits, as the receive thread does: its counts leave the read under way.
TEST(WaitCommInput, ACountAsTheWaitsByteComesIsWhatAReadRightAfterGets) {
  ScopedPty pair(Device);
  ASSERT_TRUE(pair.ok);
  HANDLE h = OpenAtOncePort(pair);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  int not_waiting = 0;
  Expect_Exact(Count_As_The_Byte_Comes(h, pair.pty.master, Race_Rounds, [&] {
    not_waiting += WaitCommInput(h, 0) != FALSE;  // the wait's read is under way
  }));
  EXPECT_EQ(not_waiting, 0) << "rounds that found input before their byte was sent";
  CloseHandle(h);
}

// Another thread waits (and then sleeps in a wait of its own, where its read takes the byte)
// while this one counts: the same exact count.
struct Waiting_Thread {
  HANDLE port;
  HANDLE go;    // auto reset: start one wait
  HANDLE done;  // auto reset: the wait has returned
  volatile LONG quit;
  volatile LONG found;  // waits that found input already there
};

DWORD WINAPI Waiting_Proc(LPVOID p) {
  Waiting_Thread* w = static_cast<Waiting_Thread*>(p);
  for (;;) {
    if (WaitForSingleObject(w->go, 60000) != WAIT_OBJECT_0) return 1;
    if (w->quit) return 0;
    if (WaitCommInput(w->port, 0)) InterlockedIncrement(&w->found);
    SetEvent(w->done);
  }
}

TEST(WaitCommInput, ACountOnAnotherThreadThanTheWaitsIsWhatAReadRightAfterGets) {
  ScopedPty pair(Device);
  ASSERT_TRUE(pair.ok);
  HANDLE h = OpenAtOncePort(pair);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  Waiting_Thread w = {h, CreateEventW(nullptr, FALSE, FALSE, nullptr),
                      CreateEventW(nullptr, FALSE, FALSE, nullptr), 0, 0};
  ASSERT_NE(w.go, nullptr);
  ASSERT_NE(w.done, nullptr);
  HANDLE th = CreateThread(nullptr, 0, Waiting_Proc, &w, 0, nullptr);
  ASSERT_NE(th, nullptr);
  int lost = 0;
  Expect_Exact(Count_As_The_Byte_Comes(h, pair.pty.master, Race_Rounds, [&] {
    SetEvent(w.go);
    lost += WaitForSingleObject(w.done, 60000) != WAIT_OBJECT_0;
  }));
  EXPECT_EQ(lost, 0) << "waits that never returned";
  EXPECT_EQ(w.found, 0) << "rounds that found input before their byte was sent";
  InterlockedExchange(&w.quit, 1);
  SetEvent(w.go);
  EXPECT_EQ(WaitForSingleObject(th, 60000), static_cast<DWORD>(WAIT_OBJECT_0));
  CloseHandle(th);
  CloseHandle(w.go);
  CloseHandle(w.done);
  CloseHandle(h);
}

// Runs f on a thread of its own and waits for it to end; false when it did not start or end.
template <typename F>
bool On_Another_Thread(F f) {
  LPTHREAD_START_ROUTINE run = [](LPVOID p) -> DWORD {
    (*static_cast<F*>(p))();
    return 0;
  };
  HANDLE t = CreateThread(nullptr, 0, run, &f, 0, nullptr);
  if (t == nullptr) return false;
  const bool ended = WaitForSingleObject(t, 60000) == WAIT_OBJECT_0;
  CloseHandle(t);
  return ended;
}

// The receive thread's empty polls (a count, then a wait that times out) all sleep on the one
// read the first wait started; a byte ends it, and the next wait starts one more. A count on
// another thread ends it too (it cannot look past it there), and the next wait starts another.
TEST(WaitCommInput, EmptyPollsKeepTheWaitsOneReadUnderWay) {
  ScopedPty pair(Device);
  ASSERT_TRUE(pair.ok);
  HANDLE h = OpenSystemPort(pair);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  ASSERT_FALSE(WaitCommInput(h, 1)) << "nothing sent yet";
  const LONG first = tvx_win32_wait_reads_started();
  for (int poll = 0; poll < 50; ++poll) {
    EXPECT_EQ(Queued(h), 0u) << "poll " << poll;
    EXPECT_FALSE(WaitCommInput(h, poll % 3)) << "poll " << poll;
  }
  EXPECT_EQ(tvx_win32_wait_reads_started(), first) << "reads started again by empty polls";

  ASSERT_TRUE(pty_write(pair.pty.master, "c"));
  ASSERT_TRUE(WaitCommInput(h, 20000));
  ASSERT_TRUE(CountsQueued(h, 1));
  EXPECT_EQ(ReadSome(h, 1), "c");
  EXPECT_FALSE(WaitCommInput(h, 1));
  EXPECT_EQ(tvx_win32_wait_reads_started(), first + 1) << "after the byte, one more read";

  DWORD other = 1;
  ASSERT_TRUE(On_Another_Thread([&] { other = Queued(h); }));
  EXPECT_EQ(other, 0u) << "the other thread's count";
  EXPECT_FALSE(WaitCommInput(h, 1));
  EXPECT_EQ(tvx_win32_wait_reads_started(), first + 2) << "after another thread's count";
  CloseHandle(h);
}

// Clearing the input queue drops the byte the wait took with the rest.
TEST(WaitCommInput, APurgeDropsTheByteItWokeFor) {
  ScopedPty pair(Device);
  ASSERT_TRUE(pair.ok);
  HANDLE h = OpenSystemPort(pair);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(pty_write(pair.pty.master, "x"));
  ASSERT_TRUE(WaitCommInput(h, 5000));
  ASSERT_TRUE(PurgeComm(h, PURGE_RXCLEAR));
  EXPECT_EQ(Queued(h), 0u);
  ULONGLONG spent = Elapsed([&] { EXPECT_FALSE(WaitCommInput(h, 60)); });
  EXPECT_GE(spent + Clock_Slack_ms, 60u);
  ASSERT_TRUE(pty_write(pair.pty.master, "y"));
  EXPECT_TRUE(WaitCommInput(h, 5000));
  EXPECT_EQ(ReadSome(h, 1), "y");
  CloseHandle(h);
}

struct Wait_On_Thread {
  HANDLE port;
  DWORD ms;
  BOOL got;
  volatile LONG done;
};

DWORD WINAPI Wait_Proc(LPVOID p) {
  Wait_On_Thread* w = static_cast<Wait_On_Thread*>(p);
  w->got = WaitCommInput(w->port, w->ms);
  InterlockedExchange(&w->done, 1);
  return 0;
}

// The window thread writes frames while the receive thread sleeps in its wait: the writes go
// out at once, not after the wait.
TEST(WaitCommInput, AWriteGoesOutWhileAnotherThreadWaits) {
  ScopedPty pair(Device);
  ASSERT_TRUE(pair.ok);
  HANDLE h = OpenSystemPort(pair);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  Wait_On_Thread w = {h, 3000, TRUE, 0};
  HANDLE t = CreateThread(nullptr, 0, Wait_Proc, &w, 0, nullptr);
  ASSERT_NE(t, nullptr);
  Sleep(100);  // into its wait
  DWORD wrote = 0;
  ASSERT_TRUE(WriteFile(h, "\x05\x6d\x01", 3, &wrote, nullptr));
  EXPECT_EQ(wrote, 3u);
  EXPECT_EQ(w.done, 0) << "the write waited for the wait";
  EXPECT_EQ(pty_read(pair.pty.master, 3, 2000), std::string("\x05\x6d\x01", 3));
  ASSERT_EQ(WaitForSingleObject(t, 10000), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_FALSE(w.got) << "nothing came to the port itself";
  CloseHandle(t);
  CloseHandle(h);
}

// A handle closed while another thread waits on it: the wait still takes its whole time.
TEST(WaitCommInput, APortClosedDuringTheWaitTakesItsWholeTime) {
  ScopedPty pair(Device);
  ASSERT_TRUE(pair.ok);
  HANDLE h = OpenSystemPort(pair);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  Wait_On_Thread w = {h, 1500, TRUE, 0};
  ULONGLONG start = GetTickCount64();
  HANDLE t = CreateThread(nullptr, 0, Wait_Proc, &w, 0, nullptr);
  ASSERT_NE(t, nullptr);
  Sleep(100);
  EXPECT_TRUE(CloseHandle(h));
  ASSERT_EQ(WaitForSingleObject(t, 10000), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_FALSE(w.got);
  EXPECT_GE(GetTickCount64() - start + Clock_Slack_ms, 1500u);
  CloseHandle(t);
  HANDLE again = OpenPort(pair.pty.slave_path.c_str());
  EXPECT_NE(again, INVALID_HANDLE_VALUE) << "the closed port opens again";
  if (again != INVALID_HANDLE_VALUE) CloseHandle(again);
}

// --- The reads' and writes' timeouts ------------------------------------------------------

struct Read_Timeout {
  const char* label;
  COMMTIMEOUTS timeouts;
  DWORD asked;          // bytes asked for
  const char* waiting;  // bytes there before the read
  DWORD later_ms;       // a byte 'z' is sent this long after the read began; 0: none
  std::string got;
  DWORD at_least_ms;  // the read does not end before this
};

void PrintTo(const Read_Timeout& c, std::ostream* os) {
  *os << c.label;
}

const Read_Timeout Read_Timeouts[] = {
    {"SystemsEndsAfterItsTenMilliseconds", {0xFFFF, 0, 10, 1, 1000}, 5, "", 0, "", 10},
    {"SystemsTakesWhatIsThere", {0xFFFF, 0, 10, 1, 1000}, 3, "abc", 0, "abc", 0},
    {"ReturnsAtOnceWithWhatIsThere", {MAXDWORD, 0, 0, 0, 0}, 8, "ab", 0, "ab", 0},
    {"ReturnsAtOnceWithNothing", {MAXDWORD, 0, 0, 0, 0}, 8, "", 0, "", 0},
    {"FirstByteWaitsForOne", {MAXDWORD, MAXDWORD, 20000, 0, 0}, 8, "", 150, "z", 150},
    {"FirstByteEndsEmptyAfterItsTime", {MAXDWORD, MAXDWORD, 200, 0, 0}, 8, "", 0, "", 200},
    {"FirstByteTakesWhatIsThere", {MAXDWORD, MAXDWORD, 2000, 0, 0}, 8, "abc", 0, "abc", 0},
    {"TotalTimeoutEndsAShortRead", {0, 0, 200, 0, 0}, 8, "ab", 0, "ab", 200},
};

struct Read_On_Thread {
  HANDLE port;
  DWORD n;
  std::string got;
  BOOL ok;
  DWORD error;  // GetLastError when the read failed
};

DWORD WINAPI Read_Proc(LPVOID p) {
  Read_On_Thread* r = static_cast<Read_On_Thread*>(p);
  r->got.assign(r->n, '\0');
  DWORD got = 0;
  r->ok = ReadFile(r->port, &r->got[0], r->n, &got, nullptr);
  r->error = r->ok ? 0 : GetLastError();
  r->got.resize(got);
  return 0;
}

class ReadTimeout : public ::testing::TestWithParam<Read_Timeout> {};

// The reads are carried out on the overlapped handle as the synchronous call would: each
// ends as its timeouts say, with what came.
TEST_P(ReadTimeout, EndsAsItsTimeoutsSay) {
  const Read_Timeout& c = GetParam();
  ScopedPty pair(Device);
  ASSERT_TRUE(pair.ok);
  HANDLE h = OpenSystemPort(pair);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  if (c.waiting[0] != '\0') {
    ASSERT_TRUE(pty_write(pair.pty.master, c.waiting));
    ASSERT_TRUE(CountsQueued(h, static_cast<DWORD>(std::strlen(c.waiting))));
  }
  COMMTIMEOUTS t = c.timeouts;
  ASSERT_TRUE(SetCommTimeouts(h, &t));
  Read_On_Thread r = {h, c.asked, "", FALSE, 0};
  ULONGLONG start = GetTickCount64();
  HANDLE th = CreateThread(nullptr, 0, Read_Proc, &r, 0, nullptr);
  ASSERT_NE(th, nullptr);
  if (c.later_ms > 0) {
    Sleep(c.later_ms);
    ASSERT_TRUE(pty_write(pair.pty.master, "z"));
  }
  ASSERT_EQ(WaitForSingleObject(th, 60000), static_cast<DWORD>(WAIT_OBJECT_0))
      << "the read did not end";
  ULONGLONG spent = GetTickCount64() - start;
  EXPECT_TRUE(r.ok) << "error " << r.error;
  EXPECT_EQ(r.got, c.got);
  EXPECT_GE(spent + Clock_Slack_ms, c.at_least_ms);
  CloseHandle(th);
  CloseHandle(h);
}

INSTANTIATE_TEST_SUITE_P(Serial, ReadTimeout, ::testing::ValuesIn(Read_Timeouts),
                         [](const ::testing::TestParamInfo<Read_Timeout>& i) {
                           return std::string(i.param.label);
                         });

// A write that the far side does not take ends at its total timeout with what went out, as
// the system's frame writes rely on.
TEST(WriteTimeout, AWriteNobodyTakesEndsAtItsTimeout) {
  ScopedPty pair(Device);
  ASSERT_TRUE(pair.ok);
  HANDLE h = OpenSystemPort(pair);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  COMMTIMEOUTS t = {0xFFFF, 0, 10, 0, 300};
  ASSERT_TRUE(SetCommTimeouts(h, &t));
  const DWORD n = 4u << 20;  // far more than the pair's buffers hold
  std::vector<char> bytes(n, 'w');
  DWORD wrote = n;
  ULONGLONG start = GetTickCount64();
  BOOL ok = WriteFile(h, bytes.data(), n, &wrote, nullptr);
  ULONGLONG spent = GetTickCount64() - start;
  EXPECT_TRUE(ok);
  EXPECT_LT(wrote, n);
  EXPECT_GE(spent + Clock_Slack_ms, 300u);
  CloseHandle(h);
}

}  // namespace
