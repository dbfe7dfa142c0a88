// commloop_test.cpp — the receive thread: one poll at a time on a pseudo-terminal (chunks,
// confirmation, the confirmation timeout, dead ports), then the real thread.
#include <stdlib.h>
#include <time.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commloop_poll.h"
#include "engine_support.h"
#include "pty_helper.h"

namespace {

double Now_Seconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

// Polls one at a time, from the test's own thread; the real thread must not run beside it.
class CommPollTest : public OpTest {
 protected:
  void SetUp() override {
    if (engine_thread_started()) GTEST_SKIP() << "the receive thread already runs here";
    OpTest::SetUp();
  }
  void TearDown() override {
    if (hComm != nullptr && hComm != INVALID_HANDLE_VALUE) CloseHandle(hComm);
    hComm = nullptr;
  }
  void Port() {
    ASSERT_TRUE(pty_.ok);
    setenv("TARVEX_COM4", pty_.pty.slave_path.c_str(), 1);
    hComm = OpenCommPort(9600, 4, hWnd, &Sdata);
    ASSERT_NE(hComm, INVALID_HANDLE_VALUE);
    StrInit(&Sdata);
  }
  // Waits until at least n bytes are in the port's input queue (bounded).
  void Queued(DWORD n) {
    for (int i = 0; i < 2000; i++) {
      DWORD errors = 0;
      COMSTAT stat = {};
      if (ClearCommError(hComm, &errors, &stat) && stat.cbInQue >= n) return;
      Sleep(1);
    }
    FAIL() << "the bytes never arrived";
  }
  void Reply(const std::string& bytes) {
    ASSERT_TRUE(pty_write(pty_.pty.master, bytes));
    Queued(static_cast<DWORD>(bytes.size()));
  }
  int Poll() { return Comm_Poll(&timeout_); }

  ScopedPty pty_;
  CommTimeout timeout_ = {0, 0};
};

TEST_F(CommPollTest, ChunkBeginningWithCConfirms) {
  Port();
  Reply("c ok");
  EXPECT_EQ(Poll(), 4);
  EXPECT_EQ(op_lines(Sdata), (std::vector<std::string>{"c ok", "confirm"}));
  EXPECT_EQ(UI.ConfirmSet, 1);
}

TEST_F(CommPollTest, OtherChunksOnlyShow) {
  const char* kChunks[] = {"C", "xc", "ready c",
                           "\x63"
                           "ABC"};
  const bool kConfirms[] = {false, false, false, true};
  for (int i = 0; i < 4; i++) {
    SCOPED_TRACE(kChunks[i]);
    TearDown();
    op_reset_instances();
    Port();
    Reply(kChunks[i]);
    Poll();
    std::vector<std::string> want = {kChunks[i]};
    if (kConfirms[i]) want.push_back("confirm");
    EXPECT_EQ(op_lines(Sdata), want);
    EXPECT_EQ(UI.ConfirmSet, kConfirms[i] ? 1 : 0);
  }
}

TEST_F(CommPollTest, SixtyBytesComeAsFortyNineAndEleven) {
  Port();
  std::string bytes;
  for (int i = 0; i < 60; i++) bytes += static_cast<char>('A' + i % 26);
  Reply(bytes);
  EXPECT_EQ(Poll(), 49);
  EXPECT_EQ(Poll(), 11);
  EXPECT_EQ(Poll(), 0);
  EXPECT_EQ(op_lines(Sdata), (std::vector<std::string>{bytes.substr(0, 49), bytes.substr(49)}));
}

TEST_F(CommPollTest, ZeroByteEndsTheLine) {
  Port();
  Reply(std::string("ab\0cd", 5));
  EXPECT_EQ(Poll(), 5);
  EXPECT_EQ(op_lines(Sdata), std::vector<std::string>{"ab"});
}

TEST_F(CommPollTest, ReadDataReadsOnlyWhatIsWaiting) {
  Port();
  char buf[64];
  Poll();  // the poll's copy of the port is taken here
  EXPECT_EQ(ReadData(buf, 49), 0);
  Reply("hello");
  EXPECT_EQ(ReadData(buf, 3), 3);
  EXPECT_EQ(std::string(buf, 3), "hel");
  EXPECT_EQ(ReadData(buf, 49), 2);
  EXPECT_EQ(std::string(buf, 2), "lo");
}

TEST_F(CommPollTest, NoPortReadsNothing) {
  Mode.low_status = Gcode_Parcing_Status;  // a program runs: the shorter pause
  const HANDLE kPorts[] = {nullptr, INVALID_HANDLE_VALUE};
  for (HANDLE h : kPorts) {
    hComm = h;
    for (int i = 0; i < 5; i++) EXPECT_EQ(Poll(), 0);
    EXPECT_EQ(Sdata.head, 0);
    EXPECT_EQ(UI.ConfirmSet, 0);
  }
  hComm = nullptr;
}

// A port that vanishes (the board's end closed: reads fail) or a port that never opened:
// each poll waits out its pause instead of spinning, and nothing is shown.
TEST_F(CommPollTest, DeadPortDoesNotSpin) {
  Port();
  pty_close(&pty_.pty);
  Mode.low_status = Wait_Status;  // a run waits: the shorter pause, and the timeout checks
  const HANDLE kPorts[] = {hComm, INVALID_HANDLE_VALUE, nullptr};
  for (HANDLE h : kPorts) {
    HANDLE keep = hComm;
    hComm = h;
    double start = Now_Seconds();
    for (int i = 0; i < 20; i++) EXPECT_EQ(Poll(), 0);
    double took = Now_Seconds() - start;
    EXPECT_GE(took, 0.1) << "20 polls of a dead port must pause, not spin";
    hComm = keep;
  }
  EXPECT_EQ(Sdata.head, 0);
}

// The timeout runs on the run clock: armed at 12.7 s, it fires when the clock reaches 18.0.
TEST_F(CommPollTest, TimeoutForwardsAfterFiveWholeSeconds) {
  struct Step {
    int phase;
    double time;
    bool fires;
  };
  const Step kSteps[] = {
      {Wait_Status, 12.7, false},  // armed at 12
      {Wait_Status, 17.99, false},
      {Wait_Status, 18.0, true},
      {Wait_Status, 40.0, false},  // fired: silent until inter is cleared
  };
  for (const Step& s : kSteps) {
    SCOPED_TRACE(s.time);
    StrInit(&Sdata);
    UI.ConfirmSet = 0;
    Mode.low_status = s.phase;
    GD.Time = s.time;
    Poll();
    EXPECT_EQ(UI.ConfirmSet, s.fires ? 1 : 0);
    EXPECT_EQ(op_lines(Sdata),
              s.fires ? std::vector<std::string>{"forward"} : std::vector<std::string>{});
    if (s.fires) {
      EXPECT_EQ(Point.inter, 1);
    }
  }
  EXPECT_EQ(timeout_.init, 0);
}

TEST_F(CommPollTest, TimeoutRunsOnlyInTheTwoWaitingPhases) {
  const int kPhases[] = {Acceleration_Status,  Uniform_Status,  Deceleration_Status,
                         Gcode_Parcing_Status, Complete_Status, 0};
  for (int phase : kPhases) {
    SCOPED_TRACE(phase);
    Mode.low_status = phase;
    GD.Time = 0;
    Poll();
    GD.Time = 100;
    Poll();
    EXPECT_EQ(UI.ConfirmSet, 0);
    EXPECT_EQ(timeout_.init, 0);
  }
  // The arrival phase waits too (a simulation passes through it without clearing inter).
  Mode.low_status = Arrival_Status;
  GD.Time = 100;
  Poll();
  GD.Time = 106;
  Poll();
  EXPECT_EQ(UI.ConfirmSet, 1);
  EXPECT_EQ(op_lines(Sdata), std::vector<std::string>{"forward"});
}

TEST_F(CommPollTest, TimeoutWaitsWhileInterIsSet) {
  Mode.low_status = Wait_Status;
  Point.inter = 1;
  GD.Time = 3;
  Poll();
  GD.Time = 30;
  Poll();
  EXPECT_EQ(UI.ConfirmSet, 0);
  EXPECT_EQ(timeout_.init, 0);
  Point.inter = 0;  // the sequencer enables it again
  Poll();
  EXPECT_EQ(timeout_.init, 1);
  EXPECT_EQ(timeout_.elapse, 30);
}

// Every wait measures from its own start: a segment between two waits disarms it.
TEST_F(CommPollTest, EveryWaitTakesAFreshStart) {
  Mode.low_status = Wait_Status;
  GD.Time = 12.7;
  Poll();  // armed at 12; this wait ends with a confirmation in time
  Mode.low_status = Gcode_Parcing_Status;
  Poll();
  Mode.low_status = Acceleration_Status;
  GD.Time = 15;
  Poll();
  Mode.low_status = Arrival_Status;
  GD.Time = 17.5;
  Poll();  // armed at 17, not 12
  GD.Time = 18.5;
  Poll();
  EXPECT_EQ(UI.ConfirmSet, 0);
  GD.Time = 22.99;
  Poll();
  EXPECT_EQ(UI.ConfirmSet, 0);
  GD.Time = 23.0;
  Poll();
  EXPECT_EQ(UI.ConfirmSet, 1);
}

// --- the real thread ------------------------------------------------------------------------

class CommThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_start_thread();
    EnterCriticalSection(&crit);
    op_reset_instances();
    LeaveCriticalSection(&crit);
  }
  void TearDown() override {
    EnterCriticalSection(&crit);
    HANDLE h = hComm;
    hComm = nullptr;
    LeaveCriticalSection(&crit);
    Sleep(20);  // the thread has taken the null copy by now
    if (h != nullptr && h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  // Waits (bounded) until the data pane shows the line; returns whether it did.
  bool Shown(const std::string& line, int timeout_ms = 3000) {
    for (int i = 0; i < timeout_ms; i++) {
      EnterCriticalSection(&crit);
      std::vector<std::string> lines = op_lines(Sdata);
      LeaveCriticalSection(&crit);
      for (const std::string& l : lines) {
        if (l == line) return true;
      }
      Sleep(1);
    }
    return false;
  }
  // Waits (bounded) until the thread has gone through a whole poll since the call: a state
  // set before it has then been seen, however busy the machine.
  void Polled() {
    EnterCriticalSection(&crit);
    const unsigned from = CommLoopPollCount;
    LeaveCriticalSection(&crit);
    for (int i = 0; i < 10000; i++) {
      EnterCriticalSection(&crit);
      const unsigned now = CommLoopPollCount;
      LeaveCriticalSection(&crit);
      if (now - from >= 2) return;
      Sleep(1);
    }
    FAIL() << "the receive thread does not poll";
  }
  ScopedPty pty_;
};

TEST_F(CommThreadTest, ReplyReachesThePaneAndConfirms) {
  ASSERT_TRUE(pty_.ok);
  setenv("TARVEX_COM4", pty_.pty.slave_path.c_str(), 1);
  EnterCriticalSection(&crit);
  hComm = OpenCommPort(9600, 4, hWnd, &Sdata);
  HANDLE port = hComm;
  StrInit(&Sdata);
  LeaveCriticalSection(&crit);
  ASSERT_NE(port, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(pty_write(pty_.pty.master, "c1"));
  EXPECT_TRUE(Shown("c1"));
  EXPECT_TRUE(Shown("confirm"));
  EnterCriticalSection(&crit);
  EXPECT_EQ(UI.ConfirmSet, 1);
  LeaveCriticalSection(&crit);
}

TEST_F(CommThreadTest, TimeoutForwardsAWaitingRun) {
  EnterCriticalSection(&crit);
  Mode.low_status = Wait_Status;
  Point.inter = 0;
  GD.Time = 50.2;
  LeaveCriticalSection(&crit);
  Polled();  // the thread arms at 50
  EnterCriticalSection(&crit);
  GD.Time = 56.0;
  LeaveCriticalSection(&crit);
  EXPECT_TRUE(Shown("forward"));
  EnterCriticalSection(&crit);
  EXPECT_EQ(UI.ConfirmSet, 1);
  EXPECT_EQ(Point.inter, 1);
  LeaveCriticalSection(&crit);
}

// Machine ticks that come in pairs within one millisecond (a late tick, then one on time)
// must not hurry the run clock: a run that waits for its confirmation is forwarded after 5
// to 6 s of run clock, and that is 5 to 6 s of real time, not a few hundred milliseconds.
TEST_F(CommThreadTest, TimeoutCountsRealTimeWhenTicksComeInPairs) {
  EnterCriticalSection(&crit);
  Mode.mode = Run_Mode;
  Mode.high_status = Run_Status;
  Mode.low_status = Wait_Status;
  Mode.time_status = Status_0;
  Point.inter = 0;
  GD.Time = 0.3;  // the thread arms at 0 and fires once the clock reaches 6
  LeaveCriticalSection(&crit);
  Polled();
  // The ticks stop once the clock has reached 6: the timeout must not fire before that, and
  // fires at that reading however late the receive thread (or this one) comes to it.
  const double start = Now_Seconds();
  double fired_at = -1, clock_at = 0, stopped_at = -1;
  for (int round = 0; round < 3000; round++) {  // 30 s at most
    EnterCriticalSection(&crit);
    // The timeout sets inter when it fires (the wait then goes on at the next tick).
    const bool fired = Point.inter == 1;
    clock_at = GD.Time;
    if (!fired && GD.Time < 6.0) {
      PathTimer();
      PathTimer();
      if (GD.Time >= 6.0) stopped_at = Now_Seconds() - start;
    }
    LeaveCriticalSection(&crit);
    if (fired) {
      fired_at = Now_Seconds() - start;
      break;
    }
    Sleep(10);
  }
  ASSERT_GE(fired_at, 0.0) << "never forwarded";
  ASSERT_GE(stopped_at, 0.0) << "forwarded before the clock reached 6 s, at " << clock_at;
  EXPECT_GE(clock_at, 6.0);
  EXPECT_GT(stopped_at, 5.0);  // the run clock kept to real time
  // Both read the wall clock: the run clock is not hurried (nor held back) by the pairs.
  EXPECT_NEAR(clock_at - 0.3, stopped_at, 0.5);
  EXPECT_TRUE(Shown("forward"));
}

}  // namespace
