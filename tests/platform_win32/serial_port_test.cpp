// serial_port_test.cpp — the Windows layer's serial port calls under Wine, on the runner's
// linked pair: a port is one handle's, refused to every other open (this program's or
// another's, by any of its names) until that handle is closed; the input wait answers at once
// for waiting bytes and takes its whole time when it fails.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform.h"
// After platform.h: the helper's opens and closes go through the layer like the system's.
#include "pty_helper_win32.h"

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

}  // namespace
