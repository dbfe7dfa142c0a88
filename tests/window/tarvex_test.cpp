// tarvex_test.cpp — start-up in its order, shut-down, and the real program under a virtual X
// display.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "session.h"

extern char** environ;

namespace {

using wt::Lines;

// A line file of one record and a comment; its reader echoes three pieces.
const char kCoord[] = "# mill\nLine\n0\n0\n50\n0\nClose\n";
const char kTable[] = "Line\n0\n10\n20\n10\nClose\n";
const char kDrill[] = "Line\n5\n40\n5\n60\nClose\n";

void WriteLineFiles(const std::string& dir) {
  wt::WriteFile(dir + "/millcoord.txt", kCoord);
  wt::WriteFile(dir + "/millTable.txt", kTable);
  wt::WriteFile(dir + "/milldrill.txt", kDrill);
}

TEST(StartUp, ReachesTheLoopInItsOrder) {
  wt::TempDir dir;
  WriteLineFiles(dir.path());
  const double range[11] = {1.5, -2, 3, -10, 10, -20, 20, -30, 30, 600, 0.25};
  wt::WriteFile(dir.file("range.txt"), wt::RangeBytes(range));
  wt::Board board(dir.path(), "board");
  ASSERT_TRUE(board.ok());

  wt::RunSession({dir.path(), {{"TARVEX_COM4", board.pty()}}}, [&] {
    // The two creation lines were dropped before anything could show them.
    EXPECT_EQ((std::vector<std::string>{"Initialize", "COM(4) Opened"}), Lines(&Sdata));
    EXPECT_EQ((std::vector<std::string>{"# mill\n", "Line\n", "Close\n", "Range File Open Success",
                                        "PORT OPEN Success"}),
              Lines(&OprStr));
    EXPECT_EQ(Close_Mode, Mode.mode);
    EXPECT_EQ(Status_0, Mode.high_status);
    EXPECT_EQ(0, Mode.low_status);
    EXPECT_EQ(0, Mode.xyz);  // no jog axis, and not Status_3 either
    EXPECT_EQ(0, Mode.Cmdi);
    EXPECT_STREQ("", Mode.CmdBuf);

    HANDLE h = wt::ReadHandle();
    EXPECT_NE(nullptr, h);
    EXPECT_NE(INVALID_HANDLE_VALUE, h);
    EXPECT_EQ(h, UI.hComm);

    EXPECT_DOUBLE_EQ(1.5, Point.x0);
    EXPECT_DOUBLE_EQ(-2, Point.y0);
    EXPECT_DOUBLE_EQ(3, Point.z0);
    EXPECT_DOUBLE_EQ(600, Point.F);
    EXPECT_DOUBLE_EQ(0.25, Point.Accel);

    EXPECT_EQ(3, Get_Line_index(&mLine));  // one segment from each line file
    EXPECT_EQ(2, MillInfo.Table_Index_Start);
    EXPECT_EQ(3, MillInfo.Drill_Index_Start);
    EXPECT_DOUBLE_EQ(3, PointList.Scale);

    char title[64] = {0};
    GetWindowTextA(hWnd, title, sizeof title);
    EXPECT_STREQ("Quorvane Vok Tarvex32", title);

    // Both ticks run once the loop does: the bitmap appears, the machine tick starts its clock.
    EXPECT_TRUE(wt::WaitFor([] { return hBit != NULL; }, 2000));
    EXPECT_TRUE(wt::WaitFor([] { return Mode.time_status == Status_1; }, 2000));
  });
  EXPECT_TRUE(board.Log().empty()) << "start-up sends nothing to the board";
}

TEST(StartUp, WithoutPortOrSettingsFile) {
  wt::TempDir dir;  // no line files and no "range.txt" either
  wt::RunSession({dir.path(), {{"TARVEX_COM4", dir.file("no-such-device")}}}, [&] {
    std::vector<std::string> data = Lines(&Sdata);
    ASSERT_EQ(2u, data.size());
    EXPECT_EQ("Initialize", data[0]);
    EXPECT_FALSE(data[1].empty()) << "the system's text for the missing device";
    EXPECT_EQ((std::vector<std::string>{"Range File Open Error", "PORT OPEN FAILED"}),
              Lines(&OprStr));
    EXPECT_EQ(INVALID_HANDLE_VALUE, wt::ReadHandle());
    EXPECT_EQ(nullptr, UI.hComm);
    EXPECT_EQ(0, Get_Line_index(&mLine));
    for (double v : {Point.x0, Point.y0, Point.z0, Point.tx, Point.ty, Point.tz, Point.otx,
                     Point.oty, Point.otz, Point.xmin, Point.zmax, Point.F, Point.Accel})
      EXPECT_EQ(0.0, v);
    EXPECT_EQ(Close_Mode, Mode.mode);
  });
}

TEST(ShutDown, FreesTheListAndTheBitmapAndEndsTheLoop) {
  wt::TempDir dir;
  WriteLineFiles(dir.path());
  wt::RunSession({dir.path(), {{"TARVEX_COM4", dir.file("none")}}}, [&] {
    ASSERT_TRUE(wt::WaitFor([] { return hBit != NULL; }, 2000));
    ASSERT_EQ(3, Get_Line_index(&mLine));
    HWND main = hWnd;
    SendMessageA(main, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(main));
    EXPECT_EQ(nullptr, hBit);
    EXPECT_EQ(0, Get_Line_index(&mLine));
    EXPECT_EQ(0, mLine.index);
    EXPECT_EQ(nullptr, mLine.NextLine);
    // The timers are gone: a jog set now is not integrated any more.
    Mode.xyz = X_Mode;
    double x = Point.x0;
    wt::Pump(200);
    EXPECT_EQ(x, Point.x0);
  });
}

// --- The real executable on a virtual X display -------------------------------------------------

long long NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

bool WaitExit(pid_t pid, int limit_ms, int* status) {
  long long end = NowMs() + limit_ms;
  while (NowMs() < end) {
    if (waitpid(pid, status, WNOHANG) == pid) return true;
    usleep(50000);
  }
  return false;
}

std::string Which(const char* tool) {
  const char* path = std::getenv("PATH");
  std::string all = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= all.size()) {
    size_t end = all.find(':', start);
    std::string dir = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::string candidate = dir + "/" + tool;
    if (!dir.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return "";
}

TEST(Program, RunsUnderXvfbUntilTerminated) {
  std::string xvfb = Which("xvfb-run");
  if (xvfb.empty()) GTEST_SKIP() << "xvfb-run is not installed";
  wt::TempDir dir;
  for (const char* name : {"millcoord.txt", "millTable.txt", "milldrill.txt"})
    wt::WriteFile(dir.file(name), wt::ReadFile(std::string(EXAMPLES_DIR) + "/" + name));
  wt::Board board(dir.path(), "board");
  ASSERT_TRUE(board.ok());

  // The shell writes its pid and then becomes tarvex, so the test can end tarvex itself and
  // xvfb-run then takes its X server down.
  std::string pidfile = dir.file("tarvex.pid");
  std::string inner =
      "cd '" + dir.path() + "' && echo $$ > '" + pidfile + "' && exec '" + TARVEX_PATH + "'";
  std::vector<std::string> args = {xvfb, "-a", "sh", "-c", inner};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  std::vector<std::string> env_text;
  for (char** e = environ; *e != nullptr; e++) {
    if (std::strncmp(*e, "QT_QPA_PLATFORM=", 16) == 0) continue;  // on X11 here
    if (std::strncmp(*e, "TARVEX_COM4=", 12) == 0) continue;
    if (std::strncmp(*e, "TSAN_OPTIONS=", 13) == 0) continue;
    env_text.push_back(*e);
  }
  // A sanitized build of the program takes the same toolkit suppressions as this test.
  std::string supp = dir.file("tsan.supp");
  wt::WriteFile(supp, wt::kToolkitSuppressions);
  const char* tsan = std::getenv("TSAN_OPTIONS");
  env_text.push_back(std::string("TSAN_OPTIONS=") + (tsan != nullptr ? tsan : "") +
                     " suppressions=" + supp);
  env_text.push_back("QT_QPA_PLATFORM=xcb");
  env_text.push_back("TARVEX_COM4=" + board.pty());
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(&e[0]);
  envp.push_back(nullptr);

  pid_t runner = -1;
  ASSERT_EQ(0, posix_spawn(&runner, xvfb.c_str(), nullptr, nullptr, argv.data(), envp.data()));
  pid_t program = -1;
  long long end = NowMs() + 60000;
  while (program <= 0 && NowMs() < end) {
    std::string text = wt::ReadFile(pidfile);
    if (!text.empty() && text.back() == '\n') program = std::atoi(text.c_str());
    usleep(50000);
  }
  int status = 0;
  if (program <= 0) {
    kill(runner, SIGTERM);
    WaitExit(runner, 10000, &status);
    FAIL() << "tarvex did not start under xvfb-run";
  }
  usleep(2000 * 1000);  // about two seconds of both ticks and the receive thread
  EXPECT_EQ(0, waitpid(runner, &status, WNOHANG)) << "xvfb-run ended early";
  EXPECT_EQ(0, kill(program, 0)) << "tarvex is no longer running";
  kill(program, SIGTERM);
  bool ended = WaitExit(runner, 30000, &status);
  if (!ended) {
    kill(program, SIGKILL);
    kill(runner, SIGKILL);
    WaitExit(runner, 5000, &status);
  }
  EXPECT_TRUE(ended) << "xvfb-run did not end after tarvex was terminated";
  EXPECT_TRUE(board.Log().empty()) << "start-up sends nothing to the board";
  EXPECT_FALSE(wt::FileExists(dir.file("range.txt"))) << "nothing paused, nothing saved";
}

}  // namespace
