// prep_e2e_win32_test.cpp — under Wine: a drill program converted by tarvex-prep.exe runs to its
// end on the Windows program's main window against the emulated board, as the Linux suite runs
// it on the Linux program: the window ends at the converter's last point, the board's own sum
// of what it was sent is where the window stands, and the position saved at the end is that
// point. The run's clock is shown beside the time the converter reported: here the window's own
// timer drives the ticks, and the program's profile sets each segment up from the tick's
// measured length, so how far the two lie apart is the timer's (the Linux suite, whose ticks
// are 10 ms, holds them within 5 %).
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "prep_drill_run.h"
#include "session.h"

#ifndef PREP_EXE
#error "PREP_EXE must name tarvex-prep.exe"
#endif

namespace {

// The build's path of tarvex-prep.exe on the Linux side, as a path of Wine's Z: drive.
std::string Prep_Exe() {
  std::string p = PREP_EXE;
  for (char& c : p)
    if (c == '/') c = '\\';
  return p.size() > 1 && p[1] == ':' ? p : "Z:" + p;
}

// Runs tarvex-prep.exe in dir with args; its exit status, its standard error in *report.
int Run_Prep(const std::string& dir, const std::string& args, std::string* report) {
  const std::string err = dir + "\\prep.err";
  SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
  HANDLE h = CreateFileA(err.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return -1;
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = h;
  si.hStdError = h;
  PROCESS_INFORMATION pi = {};
  std::string cmd = "\"" + Prep_Exe() + "\" " + args;
  const BOOL started =
      CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, TRUE, 0, nullptr, dir.c_str(), &si, &pi);
  CloseHandle(h);
  if (!started) return -2;
  // The conversion of a few holes; the bound only ends a case that would hang.
  const bool ended = WaitForSingleObject(pi.hProcess, 120000) == WAIT_OBJECT_0;
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  if (!ended) TerminateProcess(pi.hProcess, 99);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  *report = ws::ReadFile(err);
  return ended ? static_cast<int>(code) : -3;
}

bool Completed() {
  bool done = false;
  ws::Locked([&] { done = Mode.low_status == Complete_Status && Mode.high_status == Stop_Status; });
  return done;
}

long long Json_Number(const std::string& line, const char* key) {
  return std::atoll(ws::Field(line, key).c_str());
}

TEST(PrepRun, ConvertedDrillProgramRunsAsReported) {
  ws::Board board;
  ASSERT_TRUE(board.ok()) << "the runner gives this suite a board on COM4";
  ws::TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  ws::WriteFile(dir.file("drill.nc"), kDrillProgram);
  std::string report;
  // The fixed file the lower Open button opens.
  ASSERT_EQ(Run_Prep(dir.path(), "drill.nc -o test.txt", &report), 0) << report;
  const DrillReport converted = Read_Drill_Report(report);
  const double* end = converted.end;
  const long long ticks = converted.ticks;
  ASSERT_GT(ticks, 100) << report;

  // A fresh start stands at the origin, as Origin leaves it.
  ws::Session s(dir.path());
  ASSERT_TRUE(s.ok());
  ws::Click(26);  // Open, the fixed file
  ASSERT_TRUE(ws::EndsWith(
      &OprStr, {" GcodeFile Open Start", "gcfile open", " GcodeFile Open Success", "Ready_Mode"}));
  ws::Click(25);  // Run
  ASSERT_TRUE(ws::WaitFor(Completed, 120000)) << "the run did not complete";

  double window[3] = {0, 0, 0}, clock = 0;
  ws::Locked([&] {
    window[0] = Point.x0;
    window[1] = Point.y0;
    window[2] = Point.z0;
    clock = GD.Time;
  });
  for (int i = 0; i < 3; i++) EXPECT_NEAR(window[i], end[i], 1e-9) << "axis " << i;
  // The board's own sum of what it was sent, once it has logged every group.
  long long steps[3] = {0, 0, 0};
  ws::WaitFor(
      [&] {
        long long sum[3] = {0, 0, 0};
        for (const std::string& g : board.Items("axis_group")) {
          const long long axis = Json_Number(g, "axis");
          if (axis < 0 || axis > 2) return false;
          sum[axis] += (Json_Number(g, "dir") == 0 ? 1 : -1) * 5 * Json_Number(g, "steps");
        }
        for (int i = 0; i < 3; i++) steps[i] = sum[i];
        return std::fabs(steps[0] / 400.0 - end[0]) < 1e-9 &&
               std::fabs(steps[1] / 400.0 - end[1]) < 1e-9 &&
               std::fabs(steps[2] / 400.0 - end[2]) < 1e-9;
      },
      3000);
  for (int i = 0; i < 3; i++) EXPECT_NEAR(steps[i] / 400.0, window[i], 1e-9) << "axis " << i;
  EXPECT_TRUE(board.Items("garbage").empty());
  // The position saved at the end is the converter's last point.
  const std::string range = ws::ReadFile(dir.file("range.txt"));
  ASSERT_EQ(range.size(), 88u);
  double saved[3];
  std::memcpy(saved, range.data(), sizeof saved);
  for (int i = 0; i < 3; i++) EXPECT_NEAR(saved[i], end[i], 1e-9) << "axis " << i;
  const double reported = ticks * 0.01;
  std::printf("run clock %.2f s, reported %.2f s (%+.1f %%)\n", clock, reported,
              100 * (clock - reported) / reported);
  EXPECT_GT(clock, 0);
}

}  // namespace
