// jog_end_test.cpp — Wait, the generator panel's Stop and Generate clicked during a jog: the
// board gets the axis stop's group with 0 steps before anything else the button does, and the
// position saved and shown is where the board was at the click. With no jog running they send
// what they always have. The board is a plain file; time is driven through the tick clock
// (its last reading set back by the gap), never by sleeping.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "mainwnd.h"
#include "op_fixture.h"
#include "test_files.h"
#include "window_expect.h"

namespace {

using tvx_test::Hex;
using tvx_test::Pad;

constexpr int kPeriodMs = 10;     // the machine tick's timer period
constexpr int kClickGapMs = 700;  // from the last tick to the click: a late tick's worth
constexpr double kJogRate = 2.0;  // units a second of a jogging axis

// Control ids, as the operator knows the buttons.
constexpr int kXPlus = 0, kYPlus = 100, kZMinus = 5;
constexpr int kWait = 11, kStop = 27, kGenerate = 24, kOriginZ = 14;

// Wait's burst during a run, and Origin(Z)'s: the zero move at the jog's feed.
const std::string kRunBurst = tvx_test::JogFeedBurst();

class JogEndTest : public WindowlessTest {
 protected:
  void SetUp() override {
    WindowlessTest::SetUp();
    ASSERT_TRUE(dir_.ok());
  }
  void TearDown() override {
    Close_Board();
    WindowlessTest::TearDown();
  }

  // The machine as start-up leaves it, idle and with its clock running, the board a fresh
  // file and no settings file.
  void Start() {
    Close_Board();
    op_reset_instances();
    std::remove("range.txt");
    UI.hComm = CreateFileA("board.bin", GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(UI.hComm, INVALID_HANDLE_VALUE);
    Mode.mode = Close_Mode;
    Mode.high_status = Status_0;
    Mode.time_status = Status_1;
    Point.deltat = kPeriodMs / 1000.0;
    travel_ms_ = 0;
  }
  void Close_Board() {
    if (UI.hComm != nullptr && UI.hComm != INVALID_HANDLE_VALUE) CloseHandle(UI.hComm);
    UI.hComm = nullptr;
  }
  static std::string Board() { return tvx_test::ReadFile("board.bin"); }
  // One machine tick `gap_ms` after the one before; the time it measured is added to the
  // jog's.
  void Tick(int gap_ms) { travel_ms_ += op_tick(gap_ms); }
  // A click `gap_ms` after the last tick. Only when the button reads the clock does the time
  // up to the click count: the caller says whether it does.
  void Click(int id, int gap_ms, bool reads_clock) {
    const long long then = op_prime_clock(gap_ms);
    Button_Proc(nullptr, static_cast<WPARAM>(id));
    if (reads_clock) travel_ms_ += op_reading() - then;
  }
  // A jog: its click, then five ticks. From the jog's click on, every reading of the clock
  // moves the shown position by the time it measured.
  void Jog(int id) {
    Click(id, kPeriodMs, true);
    travel_ms_ = 0;  // the time up to the jog's click moved nothing
    for (int i = 0; i < 5; i++) Tick(kPeriodMs);
  }
  // The settings file's position, or NaNs when it is missing or short.
  static void Saved(double* xyz) {
    const std::string f = tvx_test::ReadFile("range.txt");
    for (int i = 0; i < 3; i++) xyz[i] = NAN;
    if (f.size() >= 24) std::memcpy(xyz, f.data(), 24);  // little-endian, as both hosts are
  }

  TempDir dir_;
  long long travel_ms_ = 0;  // ms of jog the clock has measured
};

struct Axis {
  const char* name;
  int jog;         // the jog button's id
  double sign;     // the way it moves
  const char* id;  // its axis command group's first field
  double* pos;     // its shown position
  int xyz;         // Mode.xyz while it jogs
};
const Axis kAxes[] = {
    {"an X(+) jog", kXPlus, +1, "i0/n", &Point.x0, X_Mode},
    {"a Y(+) jog", kYPlus, +1, "i1/n", &Point.y0, Y_Mode},
    {"a Z(-) jog", kZMinus, -1, "i2/n", &Point.z0, Z_Mode},
};
struct Button {
  const char* name;
  int id;
  int high_status;  // as the button leaves it, from start-up's Status_0
};
const Button kButtons[] = {
    {"Wait", kWait, Status_0},
    {"Stop", kStop, Wait_Status},
    {"Generate", kGenerate, Wait_Status},
};

// Each button during each jog, clicked a late tick's gap after the last tick: the board gets
// the jog's group, then the axis stop's and nothing more; the position shown and saved is
// where the jog had brought the board by the click, and stays there.
TEST_F(JogEndTest, ButtonsDuringAJogStopTheBoardWhereItIs) {
  for (const Axis& a : kAxes) {
    for (const Button& b : kButtons) {
      SCOPED_TRACE(::testing::Message() << b.name << " during " << a.name);
      ASSERT_NO_FATAL_FAILURE(Start());
      Jog(a.jog);
      ASSERT_EQ(Mode.xyz, a.xyz);
      const std::string jog = Board();
      ASSERT_EQ(jog.size(), 30u);
      EXPECT_EQ(jog.substr(0, 4), Pad(a.id, 4));

      Click(b.id, kClickGapMs, true);
      const double at_click = a.sign * kJogRate * travel_ms_ / 1000.0;
      EXPECT_NEAR(*a.pos, at_click, 1e-9);
      EXPECT_EQ(Hex(Board()), Hex(jog) + tvx_test::JogStopGroup());
      EXPECT_EQ(Mode.xyz, Status_3);
      EXPECT_EQ(Mode.high_status, b.high_status);
      EXPECT_EQ(Mode.mode, Close_Mode);
      const double pos[3] = {Point.x0, Point.y0, Point.z0};
      const double targets[6] = {Point.tx, Point.ty, Point.tz, Point.otx, Point.oty, Point.otz};
      for (int i = 0; i < 6; i++) EXPECT_EQ(targets[i], pos[i % 3]) << "target " << i;
      double saved[3];
      Saved(saved);
      for (int i = 0; i < 3; i++) EXPECT_EQ(saved[i], pos[i]) << "saved axis " << i;
      if (b.id == kWait) {
        EXPECT_TRUE(tvx_test::EndsWith(&OprStr, {"ca = (1)", "Stop_Mode"}))
            << "the stop goes first, then Wait's own line";
      }

      // The jog has ended on the host as on the board.
      Tick(kPeriodMs);
      EXPECT_NEAR(*a.pos, at_click, 1e-9);
      EXPECT_EQ(Board().size(), 60u);
    }
  }
}

// With no jog running the three buttons send what they always have: nothing while idle, during
// a simulation or (Stop, Generate) during a run, Wait's burst during a run. None of them saves
// the position.
TEST_F(JogEndTest, ButtonsWithNoJogSendWhatTheyAlwaysHave) {
  enum { kIdle, kStopped, kSimulation, kRun };
  struct Case {
    const char* name;
    int state;
    int button;
    std::string bytes;  // what the board gets, hex
    bool reads_clock;   // the button counts the time up to the click
  };
  const Case kCases[] = {
      {"Wait at start-up", kIdle, kWait, "", true},
      {"Stop at start-up", kIdle, kStop, "", true},
      {"Generate at start-up", kIdle, kGenerate, "", false},
      {"Wait after an axis stop", kStopped, kWait, "", true},
      {"Stop after an axis stop", kStopped, kStop, "", true},
      {"Generate after an axis stop", kStopped, kGenerate, "", false},
      {"Wait during a simulation", kSimulation, kWait, "", true},
      {"Wait during a run", kRun, kWait, kRunBurst, true},
      {"Stop during a simulation", kSimulation, kStop, "", true},
      {"Stop during a run", kRun, kStop, "", true},
      {"Generate during a simulation", kSimulation, kGenerate, "", false},
      {"Generate during a run", kRun, kGenerate, "", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(Start());
    Point.x0 = 1.5;
    Point.y0 = -2;
    Point.z0 = 0.25;
    Point.F = 82;
    if (c.state == kStopped) Mode.xyz = Status_3;
    if (c.state == kSimulation || c.state == kRun) {
      Mode.mode = c.state == kRun ? Run_Mode : Simulation_Mode;
      Mode.high_status = Run_Status;
      Mode.low_status = Arrival_Status;
      Mode.xyz = Status_3;
    }
    Point.tx = Point.otx = Point.x0;
    Point.ty = Point.oty = Point.y0;
    Point.tz = Point.otz = Point.z0;
    Click(c.button, kClickGapMs, c.reads_clock);
    EXPECT_EQ(Hex(Board()), c.bytes);
    EXPECT_FALSE(op_file_exists("range.txt"));
    EXPECT_EQ(Point.x0, 1.5);
    EXPECT_EQ(Point.y0, -2);
    EXPECT_EQ(Point.z0, 0.25);
    EXPECT_EQ(Mode.xyz, Status_3);
    if (c.state >= kSimulation) {
      EXPECT_EQ(Mode.high_status, Wait_Status);
    }
  }
}

// Wait during a run that a jog has joined: the jog's stop first, then Wait's own steps as
// they always are: the position goes to the targets, which the stop has just brought to where
// the board was, the burst follows and the run pauses. A simulation only pauses.
TEST_F(JogEndTest, WaitDuringARunWithAJogStopsThenPauses) {
  for (int mode : {Run_Mode, Simulation_Mode}) {
    SCOPED_TRACE(mode == Run_Mode ? "run" : "simulation");
    ASSERT_NO_FATAL_FAILURE(Start());
    Mode.mode = mode;
    Mode.high_status = Run_Status;
    Mode.low_status = Arrival_Status;  // no tick comes between: the arrival waits for one
    Click(kXPlus, kPeriodMs, true);
    travel_ms_ = 0;
    const std::string jog = Board();
    ASSERT_EQ(jog.size(), 30u);
    Click(kWait, kClickGapMs, true);
    const double at_click = kJogRate * travel_ms_ / 1000.0;
    EXPECT_NEAR(Point.x0, at_click, 1e-9);
    EXPECT_EQ(Point.tx, Point.x0);
    const std::string burst = mode == Run_Mode ? kRunBurst : std::string();
    EXPECT_EQ(Hex(Board()), Hex(jog) + tvx_test::JogStopGroup() + burst);
    EXPECT_EQ(Mode.high_status, Wait_Status);
    EXPECT_EQ(Mode.mode, mode);
    EXPECT_EQ(Mode.xyz, Status_3);
    double saved[3];
    Saved(saved);
    EXPECT_EQ(saved[0], Point.x0);
  }
}

// Origin(Z) and the typed keyword wait do not end a jog: the board gets no stop from them, only
// what they send with no jog (Origin(Z) its zero-move burst, wait nothing), and the axis still
// jogs on the host. After the keyword the run state is as it was and the next tick moves the
// axis on.
TEST_F(JogEndTest, OriginZAndTheTypedWaitLeaveAJogRunning) {
  for (const Axis& a : kAxes) {
    for (bool keyword : {false, true}) {
      SCOPED_TRACE(::testing::Message()
                   << (keyword ? "wait typed" : "Origin(Z)") << " during " << a.name);
      ASSERT_NO_FATAL_FAILURE(Start());
      Jog(a.jog);
      const std::string jog = Board();
      ASSERT_EQ(jog.size(), 30u);
      if (keyword) {
        for (const char* c = "wait "; *c != '\0'; c++) Key_Proc(nullptr, static_cast<WPARAM>(*c));
      } else {
        Click(kOriginZ, kClickGapMs, false);
      }
      EXPECT_EQ(Hex(Board()), Hex(jog) + (keyword ? std::string() : kRunBurst));
      EXPECT_EQ(Mode.xyz, a.xyz);
      if (keyword) {
        EXPECT_EQ(Mode.high_status, Status_0);
        const double before = *a.pos;
        const long long ms = op_tick(kPeriodMs);
        EXPECT_NEAR(*a.pos, before + a.sign * kJogRate * ms / 1000.0, 1e-9) << "the jog goes on";
      }
    }
  }
}

}  // namespace
