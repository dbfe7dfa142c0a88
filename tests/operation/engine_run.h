// engine_run.h — whole runs of the engine against the emulated board: the board as a child
// process with its log, the axis groups it logged, and the machine tick every 10 ms until the
// program completes. The run suites of the operation engine and of tarvex-prep share them.
#pragma once

#include <errno.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine_support.h"
#include "op_fixture.h"
#include "ui.h"

#ifndef BOARDSIM_PATH
#error "BOARDSIM_PATH must name the boardsim program"
#endif

// The emulated board as a child process; its log is one JSON object per line.
class Boardsim {
 public:
  explicit Boardsim(const char* program = BOARDSIM_PATH) : program_(program) {}
  bool Start(const std::string& mode, const std::string& log) {
    int out[2];
    if (pipe(out) != 0) return false;
    pid_ = fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      dup2(out[1], 1);
      close(out[0]);
      close(out[1]);
      execl(program_, "boardsim", "--mode", mode.c_str(), "--log", log.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    std::string line;
    char c = 0;
    while (line.size() < 4096) {
      ssize_t n = read(out[0], &c, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0 || c == '\n') break;
      line += c;
    }
    close(out[0]);
    path_ = line;
    return !path_.empty();
  }
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  ~Boardsim() { Stop(); }
  const std::string& path() const { return path_; }

 private:
  const char* program_;
  pid_t pid_ = -1;
  std::string path_;
};

struct Group {
  int axis, dir;
  long long steps;
  bool operator==(const Group& o) const {
    return axis == o.axis && dir == o.dir && steps == o.steps;
  }
};

inline std::ostream& operator<<(std::ostream& os, const Group& g) {
  return os << "{axis " << g.axis << ", dir " << g.dir << ", steps " << g.steps << "}";
}

inline long long Json_Int(const std::string& line, const std::string& key) {
  size_t at = line.find("\"" + key + "\":");
  if (at == std::string::npos) return -999;
  return std::strtoll(line.c_str() + at + key.size() + 3, nullptr, 10);
}

inline std::vector<Group> Logged_Groups(const std::string& log) {
  std::vector<Group> out;
  std::ifstream f(log);
  std::string line;
  while (std::getline(f, line)) {
    if (line.find("\"kind\":\"axis_group\"") == std::string::npos) continue;
    out.push_back({static_cast<int>(Json_Int(line, "axis")),
                   static_cast<int>(Json_Int(line, "dir")), Json_Int(line, "steps")});
  }
  return out;
}

// The machine tick every 10 ms with crit held, recording every pane line, until the
// program completes or max_s seconds of ticks have passed. Returns whether it completed.
// A board that confirms owes a reply for each group sent (each segment's start); before
// the next tick the receive thread is given (bounded) the time to show it, as a machine
// not starved of processor time does within a segment: a busy machine makes the reply
// late, not the run's handshake wrong.
inline bool engine_tick_until_complete(double max_s, bool board_confirms,
                                       std::vector<std::string>* opr,
                                       std::vector<std::string>* data) {
  timespec next;
  clock_gettime(CLOCK_MONOTONIC, &next);
  const long long kPeriodNs = 10000000;
  const long long max_ticks = static_cast<long long>(max_s * 100);
  int sent = 0, confirmed = 0;
  size_t opr_seen = 0, data_seen = 0;
  auto count_new = [&] {
    for (; opr_seen < opr->size(); opr_seen++) sent += (*opr)[opr_seen] == "Acceleration_Status0";
    for (; data_seen < data->size(); data_seen++) confirmed += (*data)[data_seen] == "confirm";
  };
  for (long long i = 0; i < max_ticks; i++) {
    EnterCriticalSection(&crit);
    PathTimer();
    op_drain(&OprStr, opr);
    op_drain(&Sdata, data);
    bool done = Mode.low_status == Complete_Status;
    count_new();
    LeaveCriticalSection(&crit);
    if (done) return true;
    for (int wait = 0; board_confirms && confirmed < sent && wait < 10000; wait++) {
      Sleep(1);
      EnterCriticalSection(&crit);
      op_drain(&Sdata, data);
      count_new();
      LeaveCriticalSection(&crit);
    }
    next.tv_nsec += kPeriodNs;
    if (next.tv_nsec >= 1000000000) {
      next.tv_nsec -= 1000000000;
      next.tv_sec += 1;
    }
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (now.tv_sec > next.tv_sec || (now.tv_sec == next.tv_sec && now.tv_nsec > next.tv_nsec)) {
      next = now;  // fell behind: carry on from now rather than in a burst
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) == EINTR) {
    }
  }
  return false;
}

// A test of a whole run: the receive thread started, the instances as start-up leaves them,
// the board connected on COM4, the fixed program opened, keys typed, ticks until the end.
class EngineRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    engine_start_thread();
    op_reset_instances();
    EnterCriticalSection(&crit);
    UI.ConfirmSet = 1;  // as the receive thread's start leaves it
    Mode.mode = Close_Mode;
    Mode.high_status = Status_0;
    Mode.time_status = Status_0;
    LeaveCriticalSection(&crit);
  }
  void TearDown() override {
    EnterCriticalSection(&crit);
    HANDLE h = hComm;
    hComm = nullptr;
    LeaveCriticalSection(&crit);
    Sleep(20);
    if (h != nullptr && h != INVALID_HANDLE_VALUE) CloseHandle(h);
    UI.hComm = nullptr;
    if (GD.hFile != nullptr && GD.hFile != INVALID_HANDLE_VALUE) CloseHandle(GD.hFile);
    GD.hFile = nullptr;
    board_.Stop();
  }

  void Connect(const char* mode) {
    log_ = dir_.path() + "/board.jsonl";
    ASSERT_TRUE(board_.Start(mode, log_));
    setenv("TARVEX_COM4", board_.path().c_str(), 1);
    EnterCriticalSection(&crit);
    hComm = OpenCommPort(9600, 4, hWnd, &Sdata);
    if (hComm != INVALID_HANDLE_VALUE) UI.hComm = hComm;
    LeaveCriticalSection(&crit);
    ASSERT_NE(UI.hComm, nullptr);
  }

  void Open() {
    Mode.mode = Open_Mode;
    FileOpen_Proc(&GD, &Mode, hWnd, &OprStr);
    ASSERT_EQ(Mode.mode, Ready_Mode);
  }

  // Typed to the window: the key handling holds crit around Cmd_Proc.
  void Type(const char* keys) {
    for (const char* k = keys; *k != 0; k++) {
      char text[2] = {*k, 0};
      EnterCriticalSection(&crit);
      Cmd_Proc(&Mode, text, hWnd, &OprStr);
      LeaveCriticalSection(&crit);
    }
  }

  bool Tick_Until_Complete(double max_s, bool board_confirms = true) {
    return engine_tick_until_complete(max_s, board_confirms, &opr_, &data_);
  }

  TempDir dir_;  // the working directory: "test.txt" and "range.txt" live here
  Boardsim board_;
  std::string log_;
  std::vector<std::string> opr_, data_;
};
