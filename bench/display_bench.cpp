// display_bench.cpp — the display tick's cost, idle CPU with the window shown, resident
// memory and the time from start to the first composed picture. Reports, never asserts.
//
// Usage: display_bench [--segments N] [--seconds S] [--ticks T]
// Runs the real WinMain on Qt's current platform (offscreen when QT_QPA_PLATFORM says so) in
// a scratch directory holding the examples' line files, or an outline of N segments.
#include <QTimer>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "gui_test.h"
#include "tarvex.h"

#ifndef EXAMPLES_DIR
#error "EXAMPLES_DIR must name the examples folder"
#endif

using Clock = std::chrono::steady_clock;

static double Seconds_Since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

static double Cpu_Seconds() {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

static long Rss_Kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

static void Copy(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary);
  out << in.rdbuf();
}

// An outline of n fixed segments: a fan of lines across the frame.
static void Write_Outline(const std::string& dir, int n) {
  std::ofstream f(dir + "/millcoord.txt", std::ios::binary);
  for (int i = 0; i < n; i++)
    f << "Line\n" << i % 70 << "\n" << i % 50 << "\n" << 70 - i % 70 << "\n" << 50 << "\n";
  f << "Close\n";
}

static void Percentiles(const char* what, std::vector<double> v) {
  if (v.empty()) return;
  std::sort(v.begin(), v.end());
  double median = v[v.size() / 2];
  double p99 = v[std::min(v.size() - 1, v.size() * 99 / 100)];
  std::printf("%-40s median %.3f ms, p99 %.3f ms (%zu ticks)\n", what, median * 1e3, p99 * 1e3,
              v.size());
}

int main(int argc, char** argv) {
  int segments = 0;
  double seconds = 5;
  int ticks = 400;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--segments")) segments = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--seconds")) seconds = std::atof(argv[i + 1]);
    if (!std::strcmp(argv[i], "--ticks")) ticks = std::atoi(argv[i + 1]);
  }
  Clock::time_point start = Clock::now();

  char scratch[] = "/tmp/tarvex-display-bench.XXXXXX";
  if (!mkdtemp(scratch)) return 1;
  std::string dir = scratch;
  if (segments > 0) {
    Write_Outline(dir, segments);
  } else {
    Copy(std::string(EXAMPLES_DIR) + "/millcoord.txt", dir + "/millcoord.txt");
    Copy(std::string(EXAMPLES_DIR) + "/millTable.txt", dir + "/millTable.txt");
    Copy(std::string(EXAMPLES_DIR) + "/milldrill.txt", dir + "/milldrill.txt");
  }
  if (chdir(dir.c_str()) != 0) return 1;
  tvx_gui_ensure_app();

  double first_picture = -1;
  QTimer watch;
  watch.setInterval(1);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (first_picture >= 0 || hBit == nullptr) return;
    first_picture = Seconds_Since(start);
    watch.stop();
    // Idle: the window shown, both ticks running, nothing to do.
    double cpu0 = Cpu_Seconds();
    Clock::time_point t0 = Clock::now();
    tvx_gui_pump((int)(seconds * 1000));
    double idle = (Cpu_Seconds() - cpu0) / Seconds_Since(t0);
    // The display tick itself, as timer 2 runs it.
    std::vector<double> cost;
    for (int i = 0; i < ticks; i++) {
      Clock::time_point t = Clock::now();
      EnterCriticalSection(&crit);
      OnTimer();
      LeaveCriticalSection(&crit);
      cost.push_back(Seconds_Since(t));
    }
    std::printf("outline segments                         %d\n", Get_Line_index(&mLine));
    std::printf("start to first composed picture          %.1f ms\n", first_picture * 1e3);
    std::printf("CPU while idle, window shown             %.2f %% of one core\n", idle * 100);
    Percentiles("display tick", cost);
    std::printf("resident memory                          %ld KiB\n", Rss_Kib());
    SendMessageA(hWnd, WM_CLOSE, 0, 0);
  });
  watch.start();
  int rc = WinMain(nullptr, nullptr, (LPSTR) "", SW_SHOWNORMAL);
  std::string cleanup = "rm -rf '" + dir + "'";
  if (std::system(cleanup.c_str()) != 0) return 1;
  return rc;
}
