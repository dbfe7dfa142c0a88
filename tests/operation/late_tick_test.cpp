// late_tick_test.cpp — the machine tick against a board that moves in real time: stalls of
// the window thread and late ticks in every phase of a run, the restart tick, and buttons
// clicked during a stall. Time is driven through the tick clock (its last reading set back by
// the gap), never by sleeping.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mainwnd.h"
#include "op_fixture.h"
#include "ui.h"

namespace {

constexpr double kStep = 1.0 / 400;  // one whole step, length units
constexpr double kFew = 4 * kStep;   // how far the tracked position may be off the board
constexpr int kPeriodMs = 10;        // the machine tick's timer period
constexpr double kTimeout = 5.0;     // s of run clock the receive thread lets a wait last
constexpr int kGroupBytes = 30;      // one axis command group on the wire

const char kLong[] = "N1 G01 X50. F230. \nN2 G01 X0. F230. \nN3 M02 \n";
const char kShort[] = "N1 G01 X10. F230. \nN2 G01 X0. F230. \nN3 M02 \n";

// Where a gap begins: predicates on the run's state as the tick before it left it.
struct Phase {
  const char* name;
  bool (*at)();
};
bool At_Parse() {
  return Mode.low_status == Gcode_Parcing_Status && Point.tx == 0;
}
bool At_Read() {
  return Mode.low_status == Acceleration_Status && Mode.file_status == Status_0;
}
bool At_Accel() {
  return Mode.low_status == Acceleration_Status && Mode.file_status == Status_1;
}
bool At_Uniform_Early() {
  return Mode.low_status == Uniform_Status && Point.x0 > 0.3;
}
bool At_Uniform_Late() {
  return Mode.low_status == Uniform_Status && Point.tx - Point.x0 < 2.0;
}
bool At_Decel() {
  return Mode.low_status == Deceleration_Status && Point.tx > 0;
}
bool At_Arrival() {
  return Mode.low_status == Arrival_Status && Point.tx > 0;
}
bool At_Wait() {
  return Mode.low_status == Wait_Status && Point.tx > 0;
}
const Phase kPhases[] = {
    {"parse, a block to be read", At_Parse},
    {"right after the block is read", At_Read},
    {"acceleration", At_Accel},
    {"constant speed", At_Uniform_Early},
    {"constant speed, near the end", At_Uniform_Late},
    {"deceleration", At_Decel},
    {"arrival", At_Arrival},
    {"waiting for the confirmation", At_Wait},
};

// The board: it runs each segment along the profile that an undisturbed run tracks on
// steady 10 ms ticks, from when its group came or when the segment before ended, whichever
// is later, and holds at its end. A replying board confirms at each segment's end; a silent
// one never does, and the receive thread's timeout confirms instead.
struct Board {
  // Per segment: x every 10 ms from its start to its end, the planned whole steps.
  std::vector<std::vector<double>> profile;
  std::vector<double> start;  // per segment started: s of host time
  std::vector<double> end;    // per segment started: its target
  double Finish(size_t k) const {
    return start[k] + (profile[k].size() - 1) * (kPeriodMs / 1000.0);
  }
  double X(double t) const {
    double x = 0;  // where the board stands before the first segment
    for (size_t k = 0; k < start.size() && start[k] <= t; k++) {
      const std::vector<double>& p = profile[k];
      const double f = (t - start[k]) / (kPeriodMs / 1000.0);
      const size_t i = static_cast<size_t>(f);
      x = i + 1 >= p.size() ? end[k] : p[i] + (p[i + 1] - p[i]) * (f - i);
    }
    return x;
  }
};

class LateTickTest : public WindowlessTest {
 protected:
  void SetUp() override {
    WindowlessTest::SetUp();
    ASSERT_TRUE(dir_.ok());
  }
  void TearDown() override {
    Close();
    WindowlessTest::TearDown();
  }

  // A run of the program from its first arrival, its groups going to a plain file.
  void Start(const char* program) {
    Close();
    op_reset_instances();
    op_write_file("prog.txt", program);
    GD.hFile = CreateFileA("prog.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(GD.hFile, INVALID_HANDLE_VALUE);
    GD.fpfinal = GetFileSize(GD.hFile, nullptr);
    UI.hComm = CreateFileA("board.bin", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(UI.hComm, INVALID_HANDLE_VALUE);
    Mode.time_status = Status_1;
    Mode.mode = Run_Mode;
    Mode.high_status = Run_Status;
    Mode.low_status = Arrival_Status;
    UI.ConfirmSet = 1;
    Point.deltat = kPeriodMs / 1000.0;
    now_ = 0;
    groups_ = 0;
    sent_.clear();
    armed_ = false;
  }
  void Close() {
    if (GD.hFile != nullptr && GD.hFile != INVALID_HANDLE_VALUE) CloseHandle(GD.hFile);
    GD.hFile = nullptr;
    if (UI.hComm != nullptr && UI.hComm != INVALID_HANDLE_VALUE) CloseHandle(UI.hComm);
    UI.hComm = nullptr;
  }
  static size_t Groups() {
    std::error_code ec;
    const auto bytes = std::filesystem::file_size("board.bin", ec);
    return ec ? 0 : static_cast<size_t>(bytes) / kGroupBytes;
  }
  // One machine tick `gap_ms` after the one before. Host time moves by the time the tick's
  // reading is after the one set (a millisecond more when the wall clock turned one between
  // the two); a group that went out is noted with it.
  void Tick(int gap_ms) {
    now_ += op_tick(gap_ms) / 1000.0;
    const size_t groups = Groups();
    if (groups > groups_) sent_.push_back(now_);
    groups_ = groups;
    if (board_kind_ == kSilent) Timeout();
    const size_t k = board_.start.size();
    if (board_kind_ == kReplying && confirmed_ < k && board_.Finish(k - 1) <= now_) {
      UI.ConfirmSet = 1;  // the board's "c"
      confirmed_ = k;
    }
  }
  // The receive thread's confirmation timeout, checked after each tick: a wait that has
  // lasted more than kTimeout whole run-clock seconds is confirmed ("forward").
  void Timeout() {
    const bool waiting = Mode.low_status == Arrival_Status || Mode.low_status == Wait_Status;
    if (!waiting) {
      armed_ = false;
      return;
    }
    if (Point.inter != 0) return;
    if (!armed_) {
      armed_ = true;
      elapse_ = std::trunc(GD.Time);
    }
    if (std::trunc(GD.Time - elapse_) > kTimeout) {
      UI.ConfirmSet = 1;
      Point.inter = 1;
      armed_ = false;
    }
  }
  // Each segment's profile on sequencer ticks of exactly 10 ms (the wall clock's own
  // millisecond would make the machine tick's a little uneven), from the tick that sends its
  // group to the one that snaps it to its end; the board confirms at once.
  void Profile(const char* program) {
    ASSERT_NO_FATAL_FAILURE(Start(program));
    board_ = Board();
    std::vector<double> seg;
    bool recording = false;
    for (int i = 0; i < 20000 && Mode.high_status == Run_Status; i++) {
      const bool snaps = recording && Mode.low_status == Arrival_Status;
      UI.ConfirmSet = 1;
      Point.deltat = kPeriodMs / 1000.0;
      EnterCriticalSection(&crit);
      Run_Proc(&GD, &Point, &Mode, hWnd, &UI, &OprStr, &Sdata);
      LeaveCriticalSection(&crit);
      const size_t groups = Groups();
      if (groups > groups_) {
        seg.clear();
        recording = true;
      }
      groups_ = groups;
      if (recording) seg.push_back(Point.x0);
      if (snaps) {  // the segment's last tick: its arrival snap
        board_.profile.push_back(seg);
        recording = false;
      }
    }
    ASSERT_EQ(board_.profile.size(), 2u);
    ASSERT_EQ(Mode.low_status, Complete_Status);
    Close();
  }

  // What one run shows against the board; each figure the worst over the run.
  struct Track {
    double off = 0;    // distance of the tracked position from the board's
    double back = 0;   // backwards along the segment from one tick to the next
    double past = 0;   // beyond the segment's end
    double early = 0;  // s a group went out before it could (the board's end, the timeout)
    double at = 0;     // host time of the worst distance
  };

  // A run of the program, up to its second segment's arrival, in which the tick that follows
  // the first time `phase` holds comes `gap_ms` after the one before; steady 10 ms ticks
  // otherwise. After every tick: how far the tracked position is from the board, whether it
  // ran back along the segment or past its end; and whether a group went out before the
  // board could have ended the segment before, or, from a silent board, before the timeout
  // counted from that end.
  Track Run_With_Gap(const char* program, const Phase& phase, int gap_ms, bool replies) {
    Track track;
    Profile(program);
    if (HasFatalFailure()) return track;
    const Board profile = board_;
    Start(program);
    if (HasFatalFailure()) return track;
    board_kind_ = replies ? kReplying : kSilent;
    confirmed_ = 0;
    board_.start.clear();
    board_.end.clear();
    bool gapped = false;
    double last_x = 0;
    // Up to the second segment's arrival: the wait after it has no group to check.
    const auto done = [this] {
      return sent_.size() == 2 &&
             (Mode.low_status == Wait_Status || Mode.low_status == Complete_Status);
    };
    for (int i = 0; i < 20000 && Mode.high_status == Run_Status && !done(); i++) {
      const bool gap = !gapped && phase.at();
      gapped = gapped || gap;
      const size_t groups = sent_.size();
      Tick(gap ? gap_ms : kPeriodMs);
      if (sent_.size() > groups) {
        const size_t k = sent_.size() - 1;
        if (k >= profile.profile.size()) {
          ADD_FAILURE() << "more groups than segments";
          return track;
        }
        const double t = sent_.back();
        double start = t;
        if (k > 0) {
          const double finish = board_.Finish(k - 1);
          const double earliest = replies ? finish : finish + kTimeout;
          track.early = std::max(track.early, earliest - t);
          start = std::max(t, finish);
        }
        board_.start.push_back(start);
        board_.end.push_back(Point.tx);
        last_x = Point.x0;
      }
      // The tracker moves once a tick, the board all along: the tracked position may be as
      // far as a period's travel of the board from where the board is.
      const double a = board_.X(now_ - kPeriodMs / 1000.0), b = board_.X(now_ + kPeriodMs / 1000.0);
      const double off =
          std::max(0.0, std::max(std::min(a, b) - Point.x0, Point.x0 - std::max(a, b)));
      if (off > track.off) {
        track.off = off;
        track.at = now_;
      }
      if (!sent_.empty()) {
        const size_t k = board_.end.size() - 1;
        const double dir = board_.end[k] >= (k > 0 ? board_.end[k - 1] : 0) ? 1 : -1;
        track.back = std::max(track.back, -dir * (Point.x0 - last_x));
        track.past = std::max(track.past, dir * (Point.x0 - board_.end[k]));
      }
      last_x = Point.x0;
    }
    EXPECT_TRUE(gapped) << "the phase never came";
    EXPECT_TRUE(done()) << "the second segment did not arrive";
    return track;
  }
  // The figures of one row within bounds: a few steps, no running back, no early group.
  static void Expect_With_The_Board(const Track& t) {
    EXPECT_LE(t.off, kFew) << "at " << t.at << " s";
    EXPECT_LE(t.back, 1e-9);
    EXPECT_LE(t.past, kFew);
    EXPECT_LE(t.early, 1e-9);
  }

  TempDir dir_;
  Board board_;
  double now_ = 0;            // host time, s
  size_t groups_ = 0;         // groups the board has had so far
  std::vector<double> sent_;  // host time of each group that went out
  // How the board confirms: at each segment's end, or never.
  enum { kReplying, kSilent } board_kind_ = kReplying;
  size_t confirmed_ = 0;  // segments the board has confirmed
  bool armed_ = false;    // the timeout's wait is being counted
  double elapse_ = 0;     // run clock when it began, whole seconds
};

// A stall of the window thread (a loaded machine, a slow port write, a suspend) begun in
// each phase, the one right after a block is read among them.
TEST_F(LateTickTest, StallInEveryPhaseKeepsTheTrackWithTheBoard) {
  const int kStalls[] = {1500, 3000, 10000};
  for (const Phase& phase : kPhases) {
    for (int stall : kStalls) {
      for (bool replies : {true, false}) {
        if (replies && phase.at == At_Wait) continue;  // a replying board leaves no wait
        SCOPED_TRACE(::testing::Message() << phase.name << ", " << stall << " ms, "
                                          << (replies ? "replying" : "silent") << " board");
        Expect_With_The_Board(Run_With_Gap(kLong, phase, stall, replies));
      }
    }
  }
}

// A tick that comes late, but within a second, in each phase of a 10-unit segment.
TEST_F(LateTickTest, LateTickInEveryPhaseFollowsTheProfile) {
  const int kLate[] = {15, 30, 110, 300, 600, 1000};
  for (const Phase& phase : kPhases) {
    for (int late : kLate) {
      SCOPED_TRACE(::testing::Message() << phase.name << ", " << late << " ms");
      Expect_With_The_Board(Run_With_Gap(kShort, phase, late, false));
    }
  }
}

// The first tick after the clock's restart (Z(+)) only takes the reading, whatever the tick
// before it measured: nothing moves and no clock advances.
TEST_F(LateTickTest, RestartTickOnlyTakesTheReading) {
  ASSERT_NO_FATAL_FAILURE(Start(kShort));
  for (int i = 0; i < 40 && !At_Uniform_Early(); i++) Tick(kPeriodMs);
  ASSERT_TRUE(At_Uniform_Early());
  Tick(800);
  Mode.time_status = Status_0;
  Mode.xyz = Z_Mode;
  Point.z_step = 400;
  Point.zsign = 1;
  const double x = Point.x0, z = Point.z0, t = GD.Time, dt = Point.deltat;
  EnterCriticalSection(&crit);
  PathTimer();
  LeaveCriticalSection(&crit);
  EXPECT_EQ(Point.x0, x);
  EXPECT_EQ(Point.z0, z);
  EXPECT_EQ(GD.Time, t);
  EXPECT_EQ(Point.deltat, dt);
  EXPECT_EQ(Mode.time_status, Status_1);
  // The tick after it counts from its reading.
  Tick(kPeriodMs);
  EXPECT_NEAR(Point.z0 - z, 2.0 * kPeriodMs / 1000.0, 1e-9);
  EXPECT_NEAR(GD.Time - t, kPeriodMs / 1000.0, 1e-9);
}

// A button clicked during a stall acts on the machine as it is at the click: a jog's travel
// up to the click is counted, and none before the jog began. The stop sends and saves what
// it always has; Stop and Wait end the jog with the same stop.
TEST_F(LateTickTest, ButtonClickedDuringAStall) {
  enum { kIdle, kJogging, kPausedRun };
  struct Case {
    const char* name;
    int before;    // what runs when the stall begins
    int button;    // its control id
    double until;  // X's speed up to the click, units/s
    double after;  // and from the click on
    int groups;    // groups sent by the click
  };
  const double kJog = 2.0;         // a jog's speed
  const double kRun = 230.0 / 36;  // a segment's, at F230
  const Case kCases[] = {
      {"X(+) in a stall, no jog before", kIdle, 0, 0, kJog, 1},
      {"X(+) in a stall of an X(-) jog", kJogging, 0, -kJog, kJog, 1},
      {"X(stop) in a stall of a jog", kJogging, 101, -kJog, 0, 1},
      {"Stop in a stall of a jog", kJogging, 27, -kJog, 0, 1},
      {"Wait in a stall of a jog", kJogging, 11, -kJog, 0, 1},
      {"Run in a stall of a paused run", kPausedRun, 10, 0, kRun, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(Start(kLong));
    Mode.mode = Ready_Mode;
    Mode.high_status = Status_0;
    Mode.xyz = Status_3;
    if (c.before == kJogging) {  // X(-) for half a second
      op_prime_clock(kPeriodMs);
      Button_Proc(nullptr, 3);
      for (int i = 0; i < 50; i++) Tick(kPeriodMs);
      ASSERT_LT(Point.x0, -0.9);
    }
    if (c.before == kPausedRun) {  // a run paused (Stop) in its constant-speed phase
      Mode.mode = Run_Mode;
      Mode.high_status = Run_Status;
      for (int i = 0; i < 2000 && !At_Uniform_Early(); i++) Tick(kPeriodMs);
      ASSERT_TRUE(At_Uniform_Early());
      op_prime_clock(kPeriodMs);
      Button_Proc(nullptr, 27);
      ASSERT_EQ(Mode.high_status, Wait_Status);
      Tick(kPeriodMs);
    }
    const double x_before = Point.x0;
    std::remove("range.txt");
    const size_t groups = Groups();
    // The stall: the click comes first, as input comes before the timers.
    const long long stalled = op_prime_clock(5000);
    Button_Proc(nullptr, c.button);
    const long long click = op_reading();
    EXPECT_EQ(Groups() - groups, static_cast<size_t>(c.groups));
    if (c.button == 101) {
      EXPECT_EQ(Point.tx, Point.x0);
      EXPECT_EQ(Mode.high_status, Wait_Status);
      EXPECT_EQ(Mode.xyz, Status_3);
      EXPECT_TRUE(op_file_exists("range.txt")) << "the stop saves the position";
    }
    // The next tick, a period after the clock's last reading: the click's own, or, had the
    // click not read the clock, the one before the stall.
    const long long last =
        static_cast<long long>(Point.s0) * 1000 + static_cast<long long>(Point.t0) - kPeriodMs;
    Point.s0 = static_cast<double>(last / 1000);
    Point.t0 = static_cast<double>(last % 1000);
    EnterCriticalSection(&crit);
    PathTimer();
    LeaveCriticalSection(&crit);
    // What the board moved: up to the click, and from it to the next tick, as the wall clock
    // counted the two (a loaded machine makes them a little longer than set).
    const double to_click = (click - stalled) / 1000.0;
    const double to_tick = (op_reading() - click + kPeriodMs) / 1000.0;
    // A segment is followed in whole periods: up to one more is left for the next tick.
    const double slack = c.before == kPausedRun ? kRun * kPeriodMs / 1000.0 : 0;
    const double expected = c.until * to_click + c.after * to_tick;
    EXPECT_LE(Point.x0 - x_before, expected + kFew);
    EXPECT_GE(Point.x0 - x_before, expected - slack - kFew);
  }
}

}  // namespace
