// machine_tick_test.cpp — the machine tick: its millisecond clock, the jog integration and
// the dispatch to the sequencers and the settings-file rewrite.
#include <fcntl.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "op_fixture.h"
#include "test_files.h"
#include "tick_clock.h"
#include "ui.h"

namespace {

using TickClockTest = OpTest;

// Readings as (whole seconds, millisecond field).
TEST_F(TickClockTest, SecondsBetweenTwoReadings) {
  const double kKept = 0.5;  // deltat before the reading
  struct Case {
    const char* name;
    long long s0;
    int t0;
    long long s;
    int ms;
    int measured;   // Tick_Clock's result
    double deltat;  // after the reading
  };
  const Case kCases[] = {
      {"within the second", 7, 100, 7, 116, 1, 0.016},
      {"one millisecond apart", 7, 300, 7, 301, 1, 0.001},
      {"across the second", 7, 999, 8, 5, 1, 0.006},
      {"across the second, nearly a whole one", 7, 5, 8, 4, 1, 0.999},
      {"a whole second", 7, 300, 8, 300, 1, 1.0},
      {"equal readings: no time at all", 7, 300, 7, 300, 0, kKept},
      {"a stall of 1.25 s counts whole", 7, 100, 8, 350, 1, 1.25},
      {"a stall of 3 s counts whole", 7, 100, 10, 100, 1, 3.0},
      {"a gap beyond the longest counted", 7, 0, 3607, 0, 1, Tick_Gap_Max},
      {"a wall clock set back", 7, 500, 6, 900, 0, kKept},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Mode.time_status = Status_1;
    Point.s0 = static_cast<double>(c.s0);
    Point.t0 = c.t0;
    Point.deltat = kKept;
    EXPECT_EQ(Tick_Clock(&Mode, &Point, c.s, c.ms), c.measured);
    EXPECT_DOUBLE_EQ(Point.deltat, c.deltat);
    // The next tick counts from this reading, also after one that measured nothing.
    EXPECT_EQ(Point.t0, c.ms);
    EXPECT_EQ(Point.s0, static_cast<double>(c.s));
    EXPECT_EQ(Point.t1, c.ms);
    EXPECT_EQ(Mode.time_status, Status_1);
  }
}

// The reading after a restart measures nothing: the deltat kept from before it is stale.
TEST_F(TickClockTest, FirstTickAfterARestartOnlyReads) {
  Mode.time_status = Status_0;
  Point.t0 = 100;
  Point.t1 = 200;
  Point.deltat = 0.5;
  EXPECT_EQ(Tick_Clock(&Mode, &Point, 42, 734), 0);
  EXPECT_EQ(Point.t0, 734);
  EXPECT_EQ(Point.s0, 42.0);
  EXPECT_EQ(Point.t1, 200);
  EXPECT_EQ(Point.deltat, 0.5);
  EXPECT_EQ(Mode.time_status, Status_1);
  Tick_Clock(&Mode, &Point, 42, 750);
  EXPECT_DOUBLE_EQ(Point.deltat, 0.016);
}

class PathTimerTest : public OpTest {
 protected:
  void SetUp() override {
    OpTest::SetUp();
    ASSERT_TRUE(dir_.ok());
    Mode.time_status = Status_1;
  }
  // One machine tick, 10 ms or `gap_ms` after the one before; the gap it measured, ms.
  static long long Tick(int gap_ms = 10) { return op_tick(gap_ms); }
  // Writes the program and holds it open as the program file, as an open does.
  static void Program(const char* text) {
    op_write_file("prog.txt", text);
    GD.hFile = CreateFileA("prog.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(GD.hFile, INVALID_HANDLE_VALUE);
    GD.fpfinal = GetFileSize(GD.hFile, nullptr);
  }
  // A run of the program from its first arrival, the board confirming every segment.
  void Start(const char* program) {
    op_reset_instances();
    ASSERT_NO_FATAL_FAILURE(Program(program));
    Mode.time_status = Status_1;
    Mode.mode = Run_Mode;
    Mode.high_status = Run_Status;
    Mode.low_status = Arrival_Status;
    UI.ConfirmSet = 1;
    Point.deltat = 0.01;
  }
  // Sequencer ticks of exactly 10 ms, from the segment's first tick on; they stop at its
  // arrival.
  void Ticks(int n) {
    int started = 0;
    for (int i = 0; i < 100000 && started < n; i++) {
      const bool moving = Mode.low_status == Acceleration_Status ||
                          Mode.low_status == Uniform_Status ||
                          Mode.low_status == Deceleration_Status;
      if (moving && started == 0) started = 1;
      if (started > 0 && Mode.low_status == Arrival_Status) return;
      EnterCriticalSection(&crit);
      Run_Proc(&GD, &Point, &Mode, hWnd, &UI, &OprStr, &Sdata);
      LeaveCriticalSection(&crit);
      if (started > 0) started++;
    }
  }
  void Stop() {
    if (GD.hFile != nullptr && GD.hFile != INVALID_HANDLE_VALUE) CloseHandle(GD.hFile);
    GD.hFile = nullptr;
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
  const long long gap_ms = Tick();
  // The jog takes the whole gap the tick measured (a busy machine makes it more than the
  // 10 ms set); the sequencer follows it in whole periods.
  EXPECT_DOUBLE_EQ(Point.x0, 2.0 * (gap_ms / 1000.0));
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

// A tick that measures no time (two ticks in one millisecond, a wall clock set back: here a
// previous reading a second ahead of the wall clock) moves nothing, neither the jog nor the
// run clock, and the panel keeps showing the last period.
TEST_F(PathTimerTest, ATickThatMeasuresNoTimeMovesNothing) {
  op_reset_instances();
  Mode.time_status = Status_1;
  Mode.mode = Run_Mode;
  Mode.high_status = Run_Status;
  Mode.low_status = Wait_Status;  // a run waiting for its confirmation: only the clock runs
  Mode.xyz = X_Mode;
  Point.x_step = 400;
  Point.xsign = 1;
  Tick();
  const double x = Point.x0, t = GD.Time, dt = Point.deltat;
  ASSERT_GT(x, 0.0);
  Tick(-1000);
  EXPECT_EQ(Point.x0, x);
  EXPECT_EQ(GD.Time, t);
  EXPECT_EQ(Point.deltat, dt);
}

// A stall of the window thread during a jog counts whole: the board jogged all along.
TEST_F(PathTimerTest, StallDuringAJogCountsWhole) {
  for (int stall_ms : {1500, 3000}) {
    SCOPED_TRACE(stall_ms);
    Point.x0 = 0;
    Mode.xyz = X_Mode;
    Point.x_step = 400;
    Point.xsign = 1;
    const long long gap_ms = Tick(stall_ms);
    EXPECT_NEAR(Point.x0, 2.0 * gap_ms / 1000.0, 1e-9);
    // The period shown afterwards is a whole number of milliseconds.
    EXPECT_NEAR(Point.deltat * 1000.0, std::round(Point.deltat * 1000.0), 1e-9);
    EXPECT_LT(Point.deltat, 0.02);
  }
}

// A stall during a run segment: the tracked position goes on along the segment's profile to
// where the undisturbed run is after the same time, and never leaps past the segment's end;
// a segment that ends within the stall arrives once, at the stall's end, and what is left of
// the stall passes the arrival by.
TEST_F(PathTimerTest, StallDuringASegmentFollowsItsProfile) {
  struct Case {
    const char* name;
    const char* program;
    int before_ticks;  // 10 ms ticks of the segment before the stall
    int stall_ms;
    bool arrives;  // within the stall
  };
  const Case kCases[] = {
      {"50 units, 1.5 s", "N1 G01 X50. F230. \nN2 M02 \n", 100, 1500, false},
      {"50 units, 3 s", "N1 G01 X50. F230. \nN2 M02 \n", 100, 3000, false},
      {"10 units, 1.5 s", "N1 G01 X10. F230. \nN2 M02 \n", 30, 1500, true},
      {"10 units, 3 s", "N1 G01 X10. F230. \nN2 M02 \n", 30, 3000, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(Start(c.program));
    Ticks(c.before_ticks);
    ASSERT_EQ(Mode.low_status, Uniform_Status);
    const double time_before = GD.Time;
    const long long gap_ms = Tick(c.stall_ms);
    EXPECT_LE(Point.x0, Point.tx);
    const double x_stalled = Point.x0;
    const int phase_stalled = Mode.low_status;
    // The stall is followed in whole periods; what is left under a period waits for the
    // next tick.
    const long long periods = std::lround((GD.Time - time_before) / 0.01);
    Stop();

    // The undisturbed run: the segment ticked every 10 ms through the stall's time too, up to
    // its arrival.
    ASSERT_NO_FATAL_FAILURE(Start(c.program));
    Ticks(c.before_ticks + static_cast<int>(gap_ms / 10));
    ASSERT_EQ(Mode.low_status == Arrival_Status, c.arrives);
    if (c.arrives) {
      // The arrival itself: snapped to the end, waiting for the board's confirmation.
      EXPECT_EQ(phase_stalled, Wait_Status);
      EXPECT_EQ(x_stalled, Point.tx);
      EXPECT_LT(periods * 10, gap_ms);
    } else {
      EXPECT_LT(std::llabs(periods * 10 - gap_ms), 10);
      Stop();
      ASSERT_NO_FATAL_FAILURE(Start(c.program));
      Ticks(c.before_ticks + static_cast<int>(periods));
      EXPECT_EQ(phase_stalled, Mode.low_status);
      EXPECT_NEAR(x_stalled, Point.x0, 1e-9);
    }
    Stop();
  }
}

// A simulation that ends on this tick leaves Stop_Status for the tests after it.
TEST_F(PathTimerTest, SimulationThatEndsIsNotFollowedByTheRun) {
  ASSERT_NO_FATAL_FAILURE(Program("N1 M02 \n"));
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

// The file's identity within its file system: a replace makes a new file, an edit in place
// keeps the old one. 0 when there is no such file.
uint64_t file_identity(const char* name) {
#ifdef _WIN32
  HANDLE h = CreateFileA(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 0;
  BY_HANDLE_FILE_INFORMATION info;
  const BOOL ok = GetFileInformationByHandle(h, &info);
  CloseHandle(h);
  return ok ? (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow : 0;
#else
  struct stat st;
  return stat(name, &st) == 0 ? static_cast<uint64_t>(st.st_ino) : 0;
#endif
}

// Writes 8 other bytes into the file at offset 16 and puts its write time back as it was.
void edit_keeping_the_write_time(const char* name) {
#ifdef _WIN32
  HANDLE h = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  FILETIME written;
  ASSERT_TRUE(GetFileTime(h, nullptr, nullptr, &written));
  DWORD n = 0;
  SetFilePointer(h, 16, nullptr, FILE_BEGIN);
  EXPECT_TRUE(WriteFile(h, "\x01\x02\x03\x04\x05\x06\x07\x08", 8, &n, nullptr));
  // Set on the handle, the time stays: its close does not write it again.
  EXPECT_TRUE(SetFileTime(h, nullptr, nullptr, &written));
  CloseHandle(h);
#else
  struct stat before;
  ASSERT_EQ(stat(name, &before), 0);
  {
    std::fstream f(name, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(16);
    f.write("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
  }
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, name, times, 0), 0);
#endif
}

long long wall_clock_ms() {
  struct timeb now;
  ftime(&now);
  return static_cast<long long>(now.time) * 1000 + now.millitm;
}

// Paused, the tick rewrites "range.txt" only when the file would say something else than it
// does: the record moved, or someone else changed the file.
class PausedSaveTest : public PathTimerTest {
 protected:
  void SetUp() override {
    PathTimerTest::SetUp();
    Mode.mode = Close_Mode;
    Mode.high_status = Wait_Status;
    Mode.xyz = Status_3;
    Point.x0 = 1.5, Point.y0 = -2.25, Point.z0 = 0.125;
    Point.xmin = -10, Point.xmax = 50, Point.ymin = 0, Point.ymax = 200;
    Point.zmin = -10, Point.zmax = 150, Point.F = 600, Point.Accel = 0.5;
  }
  // The bytes the tick should leave in the file.
  static std::string Record() {
    const double v[11] = {Point.x0,   Point.y0,   Point.z0,   Point.xmin, Point.xmax, Point.ymin,
                          Point.ymax, Point.zmin, Point.zmax, Point.F,    Point.Accel};
    return tvx_test::RangeBytes(v);
  }
  static std::string Bytes() { return tvx_test::ReadFile("range.txt"); }
  // n ticks that must each leave the file as it is, the same file with the record.
  static void TicksReplaceNothing(int n) {
    const uint64_t id = file_identity("range.txt");
    ASSERT_NE(id, 0u);
    for (int i = 0; i < n; i++) {
      Tick();
      ASSERT_EQ(file_identity("range.txt"), id) << "tick " << i;
    }
    EXPECT_EQ(Bytes(), Record());
  }
  // Ticks, about 10 ms apart, until the wall clock has gone 2.5 s past the file's last write:
  // by then a later write has a later write time however coarse the file system's clock is.
  static void TicksUntilTheFileHasSettled() {
    const long long until = wall_clock_ms() + 2500;
    const uint64_t id = file_identity("range.txt");
    for (int i = 0; i < 100000 && wall_clock_ms() < until; i++) {
      Tick();
      ASSERT_EQ(file_identity("range.txt"), id) << "tick " << i;
      Sleep(10);
    }
  }
};

TEST_F(PausedSaveTest, NothingChangingReplacesNothing) {
  Tick();
  ASSERT_EQ(Bytes(), Record());
  TicksReplaceNothing(300);
  TicksUntilTheFileHasSettled();
  TicksReplaceNothing(300);
}

// Every change is put back at the next tick, and the ticks after it replace nothing again.
TEST_F(PausedSaveTest, EachChangeIsWrittenAtTheNextTick) {
  struct Case {
    const char* name;
    bool settled;      // the change comes once the file has settled, not right after a write
    void (*change)();  // what happens between two ticks
  };
  const Case kCases[] = {
      {"the position moved (a stop, the settings dialog)", false, [] { Point.x0 = 12.5; }},
      {"a limit changed", true, [] { Point.zmax = 149.75; }},
      {"the file edited in place", false,
       [] {
         std::fstream f("range.txt", std::ios::in | std::ios::out | std::ios::binary);
         f.seekp(8);
         f.write("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
       }},
      {"the file edited in place, settled", true,
       [] {
         std::fstream f("range.txt", std::ios::in | std::ios::out | std::ios::binary);
         f.seekp(80);
         f.write("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
       }},
      // As a file system whose clock ticks coarsely leaves it when the edit comes within one
      // of its ticks of the program's own write: only the bytes tell.
      {"the file edited in place, its write time as it was", false,
       [] { edit_keeping_the_write_time("range.txt"); }},
      {"the file cut short", false, [] { std::filesystem::resize_file("range.txt", 40); }},
      {"the file rewritten whole", false,
       [] { tvx_test::WriteFile("range.txt", std::string(88, 'x')); }},
      {"another file renamed over it", false,
       [] {
         tvx_test::WriteFile("other", std::string(88, 'y'));
         std::filesystem::rename("other", "range.txt");
       }},
      {"another file renamed over it, settled", true,
       [] {
         tvx_test::WriteFile("other", std::string(88, 'y'));
         std::filesystem::rename("other", "range.txt");
       }},
      {"the file deleted", false, [] { std::remove("range.txt"); }},
      {"the file deleted, settled", true, [] { std::remove("range.txt"); }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Tick();
    ASSERT_EQ(Bytes(), Record());
    if (c.settled) {
      ASSERT_NO_FATAL_FAILURE(TicksUntilTheFileHasSettled());
    }
    c.change();
    const std::string changed = Bytes();
    const uint64_t changed_id = file_identity("range.txt");
    Tick();
    EXPECT_EQ(Bytes(), Record());
    EXPECT_NE(Bytes(), changed);
    // Put back by a whole replace, never by writing into the file as it was left.
    if (changed_id != 0) {
      EXPECT_NE(file_identity("range.txt"), changed_id);
    }
    ASSERT_NO_FATAL_FAILURE(TicksReplaceNothing(20));
    EXPECT_FALSE(op_file_exists("range.txt.tmp"));
  }
}

// A jog while paused moves the position on every tick, so every tick writes the new one;
// once the jog ends the file stays.
TEST_F(PausedSaveTest, AJogIsWrittenOnEveryTick) {
  Tick();
  Mode.xyz = X_Mode;
  Point.x_step = 400;
  Point.xsign = 1;
  for (int i = 0; i < 5; i++) {
    SCOPED_TRACE(i);
    const uint64_t before = file_identity("range.txt");
    const double x = Point.x0;
    Tick();
    ASSERT_GT(Point.x0, x);
    EXPECT_EQ(Bytes(), Record());
    EXPECT_NE(file_identity("range.txt"), before);
  }
  Mode.xyz = Status_3;
  Tick();
  EXPECT_EQ(Bytes(), Record());
  TicksReplaceNothing(20);
}

// A replace that fails (someone holds the file) is tried again on every tick until it can
// be made; nothing is left beside the file meanwhile.
TEST_F(PausedSaveTest, AReplaceThatFailsIsTriedAgainOnEveryTick) {
  Tick();
  const std::string old = Bytes();
  for (const bool moved : {false, true}) {
    SCOPED_TRACE(moved ? "the position moved while held" : "nothing moved");
    HANDLE held = CreateFileA("range.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    if (moved) Point.y0 += 1;
    for (int i = 0; i < 5; i++) {
      Tick();
      EXPECT_FALSE(op_file_exists("range.txt.tmp"));
    }
    CloseHandle(held);
    if (moved) {
      EXPECT_EQ(Bytes(), old);  // the held file was left as it was
    }
    Tick();
    EXPECT_EQ(Bytes(), Record());
    ASSERT_NO_FATAL_FAILURE(TicksReplaceNothing(20));
  }
}

}  // namespace
