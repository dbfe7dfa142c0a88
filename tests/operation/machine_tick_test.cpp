// machine_tick_test.cpp — the machine tick: its millisecond clock, the jog integration and
// the dispatch to the sequencers and the settings-file rewrite.
#include <cstdio>

#include <gtest/gtest.h>

#include "op_fixture.h"
#include "tick_clock.h"
#include "ui.h"

namespace {

using TickClockTest = OpTest;

TEST_F(TickClockTest, SecondsBetweenTwoReadings) {
  struct Case {
    int t0, reading;
    double deltat;
  };
  const Case kCases[] = {
      {100, 116, 0.016},  // within the second
      {999, 5, 0.006},    // rolled over the second
      {300, 300, 1.0},    // equal readings: a whole second, not 0
      {100, 350, 0.25},   // a gap of 1.25 s loses its whole second
      {0, 999, 0.999},   {5, 4, 0.999},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.t0 << " -> " << c.reading);
    Mode.time_status = Status_1;
    Point.t0 = c.t0;
    Tick_Clock(&Mode, &Point, c.reading);
    EXPECT_DOUBLE_EQ(Point.deltat, c.deltat);
    EXPECT_EQ(Point.t0, c.reading);
    EXPECT_EQ(Point.t1, c.reading);
    EXPECT_EQ(Mode.time_status, Status_1);
  }
}

TEST_F(TickClockTest, FirstTickAfterARestartOnlyReads) {
  Mode.time_status = Status_0;
  Point.t0 = 100;
  Point.t1 = 200;
  Point.deltat = 0.5;
  Tick_Clock(&Mode, &Point, 734);
  EXPECT_EQ(Point.t0, 734);
  EXPECT_EQ(Point.t1, 200);
  EXPECT_EQ(Point.deltat, 0.5);
  EXPECT_EQ(Mode.time_status, Status_1);
  Tick_Clock(&Mode, &Point, 750);
  EXPECT_DOUBLE_EQ(Point.deltat, 0.016);
}

class PathTimerTest : public OpTest {
 protected:
  void SetUp() override {
    OpTest::SetUp();
    ASSERT_TRUE(dir_.ok());
    Mode.time_status = Status_1;
  }
  // One machine tick with the lock held, as the window's timer handling holds it.
  void Tick() {
    EnterCriticalSection(&crit);
    PathTimer();
    LeaveCriticalSection(&crit);
  }
  TempDir dir_;
};

TEST_F(PathTimerTest, RestartTickOnlyTakesTheReading) {
  Mode.time_status = Status_0;
  Point.deltat = 0.5;
  Tick();
  EXPECT_EQ(Point.deltat, 0.5);
  EXPECT_EQ(Point.t0, Time.millitm);
  EXPECT_EQ(Mode.time_status, Status_1);
}

TEST_F(PathTimerTest, DeltatFromTheSecondTickOnLiesWithinASecond) {
  for (int i = 0; i < 3; i++) {
    Tick();
    EXPECT_GE(Point.deltat, 0.001);
    EXPECT_LE(Point.deltat, 1.0);
    EXPECT_EQ(Point.t0, Time.millitm);
  }
}

// The jog moves at 2 units per second of the tick's own interval.
TEST_F(PathTimerTest, JogIntegration) {
  struct Case {
    const char* name;
    int xyz, steps, sign;
    double* axis;
    double direction;  // +1 up, -1 down, 0 still
  };
  const Case kCases[] = {
      {"X up", X_Mode, 400, 1, &Point.x0, 1},
      {"X down", X_Mode, 400, -1, &Point.x0, -1},
      {"X no steps", X_Mode, 0, 1, &Point.x0, -1},
      {"Y up", Y_Mode, 1, 1, &Point.y0, 1},
      {"Y down", Y_Mode, 0, -1, &Point.y0, -1},
      {"Z up", Z_Mode, 7, 1, &Point.z0, 1},
      {"Z down", Z_Mode, 7, -1, &Point.z0, -1},
      {"none (0)", 0, 400, 1, &Point.x0, 0},
      {"none (Status_3)", Status_3, 400, 1, &Point.x0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Point.x0 = Point.y0 = Point.z0 = 0;
    Point.x_step = Point.y_step = Point.z_step = c.steps;
    Point.xsign = Point.ysign = Point.zsign = c.sign;
    Mode.xyz = c.xyz;
    Tick();
    EXPECT_DOUBLE_EQ(*c.axis, c.direction * 2.0 * Point.deltat);
    double moved = Point.x0 != 0 ? 1 : 0;
    moved += Point.y0 != 0 ? 1 : 0;
    moved += Point.z0 != 0 ? 1 : 0;
    EXPECT_EQ(moved, c.direction != 0 ? 1 : 0);  // only the named axis
  }
}

TEST_F(PathTimerTest, JogGoesOnDuringARun) {
  Mode.mode = Run_Mode;
  Mode.high_status = Run_Status;
  Mode.low_status = Complete_Status;
  Mode.xyz = X_Mode;
  Point.x_step = 400;
  Point.xsign = 1;
  Tick();
  EXPECT_DOUBLE_EQ(Point.x0, 2.0 * Point.deltat);
  EXPECT_DOUBLE_EQ(GD.Time, Point.deltat);  // and the sequencer ran
}

TEST_F(PathTimerTest, DispatchByModeAndRunState) {
  struct Case {
    const char* name;
    int mode, high;
    bool sequencer;  // the run clock advances
    bool saves;      // "range.txt" is rewritten
  };
  const Case kCases[] = {
      {"run", Run_Mode, Run_Status, true, false},
      {"simulation", Simulation_Mode, Run_Status, true, false},
      {"paused run", Run_Mode, Wait_Status, false, true},
      {"paused simulation", Simulation_Mode, Wait_Status, false, true},
      {"paused in Close_Mode", Close_Mode, Wait_Status, false, true},
      {"completed", Run_Mode, Stop_Status, false, false},
      {"ready", Ready_Mode, Run_Status, false, false},
      {"start", Close_Mode, Status_0, false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    op_reset_instances();
    Mode.time_status = Status_1;
    Mode.mode = c.mode;
    Mode.high_status = c.high;
    Mode.low_status = Complete_Status;
    std::remove("range.txt");
    for (int i = 0; i < 3; i++) {
      Tick();
      EXPECT_EQ(op_file_exists("range.txt"), c.saves);
      std::remove("range.txt");  // rewritten on every tick, not just once
    }
    EXPECT_EQ(GD.Time > 0, c.sequencer);
  }
}

// A simulation that ends on this tick leaves Stop_Status for the tests after it.
TEST_F(PathTimerTest, SimulationThatEndsIsNotFollowedByTheRun) {
  op_write_file("prog.txt", "N1 M02 \n");
  GD.hFile = CreateFileA("prog.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  ASSERT_NE(GD.hFile, INVALID_HANDLE_VALUE);
  GD.fpfinal = GetFileSize(GD.hFile, nullptr);
  Mode.mode = Simulation_Mode;
  Mode.high_status = Run_Status;
  Mode.low_status = Gcode_Parcing_Status;
  Mode.init_status = Status_0;
  Point.deltat = 0.01;
  Tick();
  EXPECT_EQ(Mode.high_status, Stop_Status);
  EXPECT_EQ(Mode.low_status, Complete_Status);
  double t = GD.Time;
  Tick();
  EXPECT_EQ(GD.Time, t);
  CloseHandle(GD.hFile);
  GD.hFile = nullptr;
}

}  // namespace
