// motion_bench.cpp — the move planner per call, and the axis command group on a pty.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "trcoord.h"

static void BM_CountAstep(benchmark::State& state) {
  const double feeds[] = {82, 230, 600, 1000, 37810.79};
  const double F = feeds[state.range(0)];
  Coord co;
  memset(&co, 0, sizeof co);
  for (auto _ : state) {
    co.tx = 10;
    co.ty = 5;
    co.tz = -2;
    co.F = F;
    Count_astep(&co, nullptr, nullptr);
    benchmark::DoNotOptimize(co.x_time[0]);
  }
  state.SetLabel("F " + std::to_string(F));
}
BENCHMARK(BM_CountAstep)->DenseRange(0, 4);

// The board's end drains the master in a thread, so the writes never wait for room.
static void BM_Trcoord6OnPty(benchmark::State& state) {
  int master = -1, slave = -1;
  char name[256] = {0};
  if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
    state.SkipWithError("no pty");
    return;
  }
  struct termios t;
  tcgetattr(master, &t);
  cfmakeraw(&t);
  tcsetattr(master, TCSANOW, &t);
  setenv("TARVEX_COM9", name, 1);
  std::atomic<bool> stop{false};
  std::atomic<long> drained{0};
  std::thread board([&] {
    char buf[4096];
    while (!stop.load()) {
      struct pollfd p = {master, POLLIN, 0};
      if (poll(&p, 1, 10) > 0) {
        ssize_t n = read(master, buf, sizeof buf);
        if (n > 0) drained += n;
      }
    }
  });
  STR pane;
  memset(&pane, 0, sizeof pane);
  Ui ui;
  memset(&ui, 0, sizeof ui);
  ui.hComm = OpenCommPort(9600, 9, nullptr, &pane);
  Coord co;
  memset(&co, 0, sizeof co);
  co.tx = 1550;
  co.F = 82;
  Count_astep(&co, nullptr, &pane);
  for (auto _ : state) trcoord6(&co, &ui, nullptr, &pane);
  state.SetBytesProcessed(state.iterations() * 30);
  if (ui.hComm != INVALID_HANDLE_VALUE) CloseHandle(ui.hComm);
  stop = true;
  board.join();
  close(master);
  close(slave);
  unsetenv("TARVEX_COM9");
}
BENCHMARK(BM_Trcoord6OnPty);

BENCHMARK_MAIN();
