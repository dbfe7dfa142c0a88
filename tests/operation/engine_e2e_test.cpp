// engine_e2e_test.cpp — whole programs without a window: the emulated board on a
// pseudo-terminal as COM4, the receive thread, the keyword run or simul and the machine
// tick every 10 ms, checked against the board's log of what it received.
#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine_run.h"
#include "engine_support.h"
#include "ui.h"
#include "vok.h"

#ifndef BOARDSIM_PATH
#error "BOARDSIM_PATH must name the boardsim program"
#endif

namespace {

// What the program must send and where it ends, worked out from its text: every block
// whose coordinates differ from the previous target is a segment, planned from the
// snapped position; the group carries the chosen axis (Z over Y over X beyond 0.1), its
// direction and its steps / 5; the arrival snaps every axis to its whole steps.
struct Expected {
  std::vector<Group> groups;
  double x = 0, y = 0, z = 0;
};

int Whole_Steps(double from, double to) {
  double d = to - from;
  if (!(std::fabs(d) > 0)) return 0;
  if (d < 0) d = -d;
  return static_cast<int>(d * 400);
}

double Snap(double from, double to, int steps) {
  return to >= from ? from + steps / 400.0 : from - steps / 400.0;
}

Expected Expect_From(const std::string& program) {
  Expected e;
  double X = 0, Y = 0, Z = 0;     // the reader's modal words
  double tx = 0, ty = 0, tz = 0;  // the target
  std::istringstream in(program);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string w;
    bool move = false;
    bool end = false;
    while (words >> w) {
      if (w == "G01" || w == "G00") move = true;
      if (w == "M02") end = true;
      if (w[0] == 'X') X = std::strtod(w.c_str() + 1, nullptr);
      if (w[0] == 'Y') Y = std::strtod(w.c_str() + 1, nullptr);
      if (w[0] == 'Z') Z = std::strtod(w.c_str() + 1, nullptr);
    }
    if (end) break;
    if (move) {
      bool differs = X != tx || Y != ty || Z != tz;
      tx = X;
      ty = Y;
      tz = Z;
      if (!differs) continue;
      int sx = Whole_Steps(e.x, tx), sy = Whole_Steps(e.y, ty), sz = Whole_Steps(e.z, tz);
      Group g = {0, tx - e.x > 0 ? 0 : 1, sx / 5};
      if (ty - e.y > 0.1 || ty - e.y < -0.1) g = {1, ty - e.y > 0 ? 0 : 1, sy / 5};
      if (tz - e.z > 0.1 || tz - e.z < -0.1) g = {2, tz - e.z > 0 ? 0 : 1, sz / 5};
      e.groups.push_back(g);
      e.x = Snap(e.x, tx, sx);
      e.y = Snap(e.y, ty, sy);
      e.z = Snap(e.z, tz, sz);
    }
  }
  return e;
}

std::string Read_File(const std::string& name) {
  std::ifstream f(name, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

class EngineTest : public EngineRunTest {
 protected:
  void Generate_Worked_Example() {
    Vok v = {10, 1, 2, 1, 6, 1, 1.5f, 1};
    Vok_Proc(&v);
    program_ = Read_File("test.txt");
    ASSERT_FALSE(program_.empty());
  }

  std::string program_;
};

TEST_F(EngineTest, RunSendsTheProgramsGroupsInOrder) {
  Connect("now");
  Generate_Worked_Example();
  Open();
  Type("run\r");
  ASSERT_TRUE(Tick_Until_Complete(120)) << "the run did not complete";
  Sleep(300);  // the board logs what it has received
  board_.Stop();

  Expected want = Expect_From(program_);
  ASSERT_GT(want.groups.size(), 20u);
  EXPECT_EQ(Logged_Groups(log_), want.groups);
  EXPECT_EQ(op_count(opr_, "No Confirm"), 0);
  EXPECT_EQ(op_count(opr_, "Run_Mode"), 1);
  EXPECT_EQ(op_count(opr_, "Complete_Status"), 1);
  EXPECT_EQ(op_count(opr_, "Acceleration_Status0"), static_cast<int>(want.groups.size()));
  EXPECT_EQ(op_count(data_, "confirm"), static_cast<int>(want.groups.size()));
  EXPECT_EQ(op_count(data_, "forward"), 0);
  EXPECT_EQ(Mode.high_status, Stop_Status);
  EXPECT_EQ(GD.hFile, INVALID_HANDLE_VALUE);
  EXPECT_DOUBLE_EQ(Point.x0, want.x);
  EXPECT_DOUBLE_EQ(Point.y0, want.y);
  EXPECT_DOUBLE_EQ(Point.z0, want.z);

  std::string range = Read_File("range.txt");
  ASSERT_EQ(range.size(), 88u);
  double saved[3];
  std::memcpy(saved, range.data(), sizeof saved);
  EXPECT_EQ(saved[0], Point.x0);
  EXPECT_EQ(saved[1], Point.y0);
  EXPECT_EQ(saved[2], Point.z0);
}

TEST_F(EngineTest, SimulationSendsNothingAndEndsWhereTheRunEnds) {
  Connect("now");
  Generate_Worked_Example();
  Open();
  Type("simul\r");
  ASSERT_TRUE(Tick_Until_Complete(120)) << "the simulation did not complete";
  Sleep(300);
  board_.Stop();

  Expected want = Expect_From(program_);
  EXPECT_TRUE(Logged_Groups(log_).empty());
  EXPECT_EQ(Read_File(log_), "");  // not a byte reached the board
  EXPECT_EQ(op_count(opr_, "Simulation_Mode"), 1);
  EXPECT_EQ(op_count(opr_, "No Confirm"), 0);
  EXPECT_EQ(op_count(opr_, "Acceleration_Status0"), 0);
  EXPECT_DOUBLE_EQ(Point.x0, want.x);
  EXPECT_DOUBLE_EQ(Point.y0, want.y);
  EXPECT_DOUBLE_EQ(Point.z0, want.z);
  EXPECT_NE(GD.hFile, INVALID_HANDLE_VALUE);  // a simulation keeps its program open at M2
  EXPECT_TRUE(op_file_exists("range.txt"));
}

// A board that never confirms: each wait is forwarded by the receive thread's timeout after
// five to six seconds of run clock, and the run still completes.
TEST_F(EngineTest, RunForwardsWhenTheBoardNeverConfirms) {
  Connect("never");
  op_write_file("test.txt", "N1 G01 X1. F600. \nN1 G01 X2. Y0.5 \nN1 M02 \n");
  program_ = Read_File("test.txt");
  Open();
  Type("run\r");
  ASSERT_TRUE(Tick_Until_Complete(60, false)) << "the run did not complete";
  Sleep(300);
  board_.Stop();

  Expected want = Expect_From(program_);
  ASSERT_EQ(want.groups.size(), 2u);
  EXPECT_EQ(Logged_Groups(log_), want.groups);
  EXPECT_EQ(op_count(opr_, "No Confirm"), 2);
  EXPECT_EQ(op_count(data_, "forward"), 2);
  EXPECT_EQ(op_count(data_, "confirm"), 0);
  EXPECT_GE(GD.Time, 10.0);  // two waits of more than five seconds each
  EXPECT_EQ(GD.hFile, INVALID_HANDLE_VALUE);
  EXPECT_DOUBLE_EQ(Point.x0, want.x);
  EXPECT_DOUBLE_EQ(Point.y0, want.y);
}

}  // namespace
