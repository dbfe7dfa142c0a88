// engine_bench.cpp — the engine's running costs against the emulated board: CPU time while
// idle and while running, the machine tick's period, and the delay from a confirming reply
// to UI.ConfirmSet. Reports figures; asserts nothing.
//
// usage: engine_bench --boardsim PATH [--seconds S] [--samples N]
#include <errno.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "boardsim_start.h"
#include "commloop.h"
#include "run_program.h"
#include "tarvex.h"
#include "ui.h"
#include "vok.h"

namespace {

double Now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

double Cpu() {
  rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec +
         ru.ru_stime.tv_usec / 1e6;
}

double Quantile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t i = static_cast<size_t>(q * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

void Add_Ns(timespec* t, long ns) {
  t->tv_nsec += ns;
  while (t->tv_nsec >= 1000000000) {
    t->tv_nsec -= 1000000000;
    t->tv_sec += 1;
  }
}

// The window thread's 10 ms timer: an absolute clock, so a late tick does not shift the
// ones after it. restart() is called whenever a program has completed.
struct Ticker {
  std::vector<double> periods_ms;
  double last = 0;

  template <class Restart>
  void Run(double seconds, Restart restart) {
    timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    double end = Now() + seconds;
    while (Now() < end) {
      double t = Now();
      if (last > 0) periods_ms.push_back((t - last) * 1000);
      last = t;
      EnterCriticalSection(&crit);
      PathTimer();
      StrInit(&OprStr);  // the panes' copying is part of the tick; keep them from filling
      bool done = Mode.low_status == Complete_Status;
      LeaveCriticalSection(&crit);
      if (done) restart();
      Add_Ns(&next, 10000000);
      while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) == EINTR) {
      }
    }
  }
};

HANDLE Open_Port(const std::string& device) {
  setenv("TARVEX_COM4", device.c_str(), 1);
  EnterCriticalSection(&crit);
  HANDLE old = hComm;
  hComm = OpenCommPort(9600, 4, hWnd, &Sdata);
  if (hComm != INVALID_HANDLE_VALUE) UI.hComm = hComm;
  HANDLE h = hComm;
  LeaveCriticalSection(&crit);
  (void)old;  // the earlier port stays open, as a settings-dialog reopen leaves it
  return h;
}

void Start_Program() {
  EnterCriticalSection(&crit);
  std::memset(&Point, 0, sizeof Point);
  GD.X = GD.Y = GD.Z = 0;
  Point.deltat = 0.01;
  LeaveCriticalSection(&crit);
  Open_And_Type_Run();
}

void Print_Ticks(const char* what, const Ticker& t) {
  std::printf(
      "%-34s median %.3f ms  p99 %.3f ms  max %.3f ms  (%zu ticks)\n", what,
      Quantile(t.periods_ms, 0.5), Quantile(t.periods_ms, 0.99),
      t.periods_ms.empty() ? 0.0 : *std::max_element(t.periods_ms.begin(), t.periods_ms.end()),
      t.periods_ms.size());
}

}  // namespace

int main(int argc, char** argv) {
  const char* boardsim = std::getenv("BOARDSIM");
  double seconds = 10;
  int samples = 500;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--boardsim") boardsim = argv[i + 1];
    if (a == "--seconds") seconds = std::atof(argv[i + 1]);
    if (a == "--samples") samples = std::atoi(argv[i + 1]);
  }
  if (boardsim == nullptr || seconds <= 0 || samples <= 0) {
    std::fprintf(stderr, "usage: engine_bench --boardsim PATH [--seconds S] [--samples N]\n");
    return 2;
  }
  char dir_template[] = "/tmp/tarvex-bench-XXXXXX";
  if (mkdtemp(dir_template) == nullptr || chdir(dir_template) != 0) return 1;

  InitializeCriticalSection(&crit);
  Mode.mode = Close_Mode;
  Mode.high_status = Status_0;
  Mode.time_status = Status_0;
  Board board;
  if (!board.Start(boardsim, "now")) {
    std::fprintf(stderr, "engine_bench: boardsim did not start\n");
    return 1;
  }
  if (Open_Port(board.path) == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "engine_bench: the board's port did not open\n");
    return 1;
  }
  HANDLE thread = CreateThread(nullptr, 0, CommLoopProc, nullptr, 0, nullptr);
  CloseHandle(thread);
  Sleep(1200);  // the receive thread's start-up sleep

  std::printf("engine_bench: %.0f s per phase, %d reply samples\n", seconds, samples);

  // 0. The receive thread alone, the port open and quiet.
  double cpu0 = Cpu(), wall0 = Now();
  Sleep(static_cast<DWORD>(seconds * 1000));
  double thread_cpu = (Cpu() - cpu0) / (Now() - wall0);

  // 1. Idle: the port open, the machine tick running, nothing to run.
  Ticker idle;
  cpu0 = Cpu();
  wall0 = Now();
  idle.Run(seconds, [] {});
  double idle_cpu = (Cpu() - cpu0) / (Now() - wall0);

  // 2. Running: the generator's worked example against the board, again and again.
  Vok v = {10, 1, 2, 1, 6, 1, 1.5f, 1};
  Vok_Proc(&v);
  Start_Program();
  Ticker running;
  int runs = 0;
  cpu0 = Cpu();
  wall0 = Now();
  running.Run(seconds, [&runs] {
    runs++;
    Start_Program();
  });
  double run_cpu = (Cpu() - cpu0) / (Now() - wall0);
  EnterCriticalSection(&crit);
  double run_clock = GD.Time;
  LeaveCriticalSection(&crit);
  EnterCriticalSection(&crit);
  Mode.mode = Close_Mode;
  Mode.high_status = Status_0;
  LeaveCriticalSection(&crit);

  // 3. Reply to flag: a 'c' from our own pty master, timed until UI.ConfirmSet flips, with
  // the machine tick running beside it on its own thread.
  int master = -1, slave = -1;
  char name[256] = {0};
  if (openpty(&master, &slave, name, nullptr, nullptr) != 0) return 1;
  termios tio;
  if (tcgetattr(master, &tio) == 0) {
    cfmakeraw(&tio);
    tcsetattr(master, TCSANOW, &tio);
  }
  Open_Port(name);
  Sleep(50);
  std::atomic<bool> stop{false};
  std::thread ticks([&] {
    timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    while (!stop.load()) {
      EnterCriticalSection(&crit);
      PathTimer();
      LeaveCriticalSection(&crit);
      Add_Ns(&next, 10000000);
      while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) == EINTR) {
      }
    }
  });
  std::vector<double> delays_ms;
  int lost = 0;
  for (int i = 0; i < samples; i++) {
    EnterCriticalSection(&crit);
    UI.ConfirmSet = 0;
    StrInit(&Sdata);
    LeaveCriticalSection(&crit);
    timespec pause = {0, (3 + i % 7) * 1000000L};  // let the thread settle into its wait
    nanosleep(&pause, nullptr);
    double t0 = Now();
    if (write(master, "c", 1) != 1) break;
    bool seen = false;
    while (Now() - t0 < 1.0) {
      EnterCriticalSection(&crit);
      seen = UI.ConfirmSet == 1;
      LeaveCriticalSection(&crit);
      if (seen) break;
      timespec tiny = {0, 20000};
      nanosleep(&tiny, nullptr);
    }
    if (seen) {
      delays_ms.push_back((Now() - t0) * 1000);
    } else {
      lost++;
    }
  }

  // 4. The port vanishes while a run waits (the receive thread's shorter pause, the timeout
  // already fired): the board's end closes; the thread must not spin.
  EnterCriticalSection(&crit);
  Mode.low_status = Wait_Status;
  Point.inter = 1;
  LeaveCriticalSection(&crit);
  close(master);
  Sleep(100);
  cpu0 = Cpu();
  wall0 = Now();
  Sleep(static_cast<DWORD>(std::min(seconds, 5.0) * 1000));
  double dead_cpu = (Cpu() - cpu0) / (Now() - wall0);
  stop.store(true);
  ticks.join();
  board.Stop();

  std::printf("%-34s %.3f %% of one core\n", "CPU, receive thread alone:", thread_cpu * 100);
  std::printf("%-34s %.3f %% of one core\n", "CPU while idle (port open):", idle_cpu * 100);
  std::printf("%-34s %.3f %% of one core (%d programs completed, run clock %.1f s)\n",
              "CPU while running:", run_cpu * 100, runs, run_clock);
  std::printf("%-34s %.3f %% of one core\n", "CPU, port vanished, run waiting:", dead_cpu * 100);
  Print_Ticks("machine tick period, idle:", idle);
  Print_Ticks("machine tick period, running:", running);
  std::printf("%-34s median %.3f ms  p99 %.3f ms  max %.3f ms  (%zu samples, %d lost)\n",
              "reply to UI.ConfirmSet:", Quantile(delays_ms, 0.5), Quantile(delays_ms, 0.99),
              delays_ms.empty() ? 0.0 : *std::max_element(delays_ms.begin(), delays_ms.end()),
              delays_ms.size(), lost);
  std::printf("targets: idle CPU < 0.5 %%; tick p99 within 1 ms of 10 ms; reply p99 < 2 ms\n");
  close(slave);
  std::error_code ec;
  std::filesystem::remove_all(dir_template, ec);  // the program and settings files
  return 0;
}
