// display_bench.cpp — the display tick's cost, CPU with the window shown (idle, paused after
// X(stop), and while the examples' sample program runs against the emulated board), the
// write calls and the bytes written to the disk over the same spans, the X server's CPU,
// resident memory and the time from start to the first composed picture. Reports, never
// asserts.
//
// Usage: display_bench [--segments N] [--seconds S] [--ticks T] [--boardsim PATH]
//                      [--paused-seconds S] [--settle-seconds S] [--run-seconds S]
//                      [--xserver-pid PID] [--dir PARENT]
// Runs the real WinMain on Qt's current platform (offscreen when QT_QPA_PLATFORM says so) in
// a scratch directory made in PARENT (/tmp unless given) holding the examples' line files, or
// an outline of N segments. After the idle span, with --paused-seconds, X(stop) is clicked
// and, --settle-seconds later (3 unless given), the paused span is measured. With --boardsim
// the port COM4 is the emulated board (timed mode) and, with --run-seconds, the examples'
// square.txt runs against it again and again. With --xserver-pid the CPU of that process
// (the X server the window is shown on) is read from /proc over the same spans.
//
// The bytes written to the disk are the kernel's count of this process (/proc/self/io
// write_bytes), which stays 0 on a file system in memory (tmpfs): the settings file the
// paused program keeps is measured only where PARENT is on a disk, and a line says when not.
#include <QCoreApplication>
#include <QTimer>
#include <signal.h>
#include <sys/resource.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "boardsim_start.h"
#include "gui_test.h"
#include "run_program.h"
#include "tarvex.h"
#include "ui.h"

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

// User and system time of another process, seconds; -1 when it cannot be read.
static double Process_Cpu_Seconds(long pid) {
  if (pid <= 0) return -1;
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  size_t paren = text.rfind(')');  // the command name may hold blanks
  if (paren == std::string::npos) return -1;
  std::istringstream rest(text.substr(paren + 2));
  std::string field;
  double utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; i++) {  // fields 14 and 15 are utime and stime
    if (i == 14) utime = std::atof(field.c_str());
    if (i == 15) stime = std::atof(field.c_str());
  }
  return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// A line of /proc/self/status in KiB ("VmRSS:", "RssAnon:", "RssFile:"); -1 when missing.
static long Status_Kib(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  size_t n = std::strlen(key);
  while (std::getline(status, line))
    if (line.compare(0, n, key) == 0) return std::atol(line.c_str() + n);
  return -1;
}

// The write calls (syscw) and the bytes written to the disk (write_bytes) of this process so
// far, from /proc/self/io; -1 each when it cannot be read.
struct Io_Counts {
  double calls = -1;
  double bytes = -1;
};

static Io_Counts Io_Now() {
  Io_Counts c;
  std::ifstream io("/proc/self/io");
  std::string key;
  double value = 0;
  while (io >> key >> value) {
    if (key == "syscw:") c.calls = value;
    if (key == "write_bytes:") c.bytes = value;
  }
  return c;
}

// Whether the directory is on a file system in memory, where nothing reaches a disk.
static bool On_Tmpfs(const std::string& dir) {
  struct statfs fs;
  const long Tmpfs_Magic = 0x01021994;
  return statfs(dir.c_str(), &fs) == 0 && static_cast<long>(fs.f_type) == Tmpfs_Magic;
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
  double run_seconds = 0;
  double paused_seconds = 0;
  double settle_seconds = 3;
  int ticks = 400;
  const char* boardsim = nullptr;
  const char* parent = "/tmp";
  long xserver = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--segments")) segments = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--seconds")) seconds = std::atof(argv[i + 1]);
    if (!std::strcmp(argv[i], "--run-seconds")) run_seconds = std::atof(argv[i + 1]);
    if (!std::strcmp(argv[i], "--ticks")) ticks = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--boardsim")) boardsim = argv[i + 1];
    if (!std::strcmp(argv[i], "--paused-seconds")) paused_seconds = std::atof(argv[i + 1]);
    if (!std::strcmp(argv[i], "--settle-seconds")) settle_seconds = std::atof(argv[i + 1]);
    if (!std::strcmp(argv[i], "--xserver-pid")) xserver = std::atol(argv[i + 1]);
    if (!std::strcmp(argv[i], "--dir")) parent = argv[i + 1];
  }
  Clock::time_point start = Clock::now();

  Board board;
  if (boardsim != nullptr) {
    if (!board.Start(boardsim, "timed")) {
      std::fprintf(stderr, "display_bench: boardsim did not start\n");
      return 1;
    }
    setenv("TARVEX_COM4", board.path.c_str(), 1);
  }

  // Whole, so that the name still holds after the chdir into it (the clean-up at the end).
  char* whole = realpath(parent, nullptr);
  if (whole == nullptr) return 1;
  std::string scratch = std::string(whole) + "/tarvex-display-bench.XXXXXX";
  std::free(whole);
  if (!mkdtemp(scratch.data())) return 1;
  std::string dir = scratch;
  if (segments > 0) {
    Write_Outline(dir, segments);
  } else {
    Copy(std::string(EXAMPLES_DIR) + "/millcoord.txt", dir + "/millcoord.txt");
    Copy(std::string(EXAMPLES_DIR) + "/millTable.txt", dir + "/millTable.txt");
    Copy(std::string(EXAMPLES_DIR) + "/milldrill.txt", dir + "/milldrill.txt");
  }
  Copy(std::string(EXAMPLES_DIR) + "/square.txt", dir + "/test.txt");
  if (chdir(dir.c_str()) != 0) return 1;
  tvx_gui_ensure_app();

  // The spans measured run in the program's own message loop, as when it is used: each
  // step below is a single-shot timer that measures, sets up the next and returns (a
  // toolkit loop run inside a timer's handler costs more per wake-up than the program's).
  double first_picture = -1;
  double cpu0 = 0, x0 = -1, idle = -1, x_idle = -1, run = -1, x_run = -1;
  double paused = -1, x_paused = -1;
  Io_Counts io0, io_idle, io_paused, io_run;  // io0 at a span's start; the others a second
  long rss = -1, rss_anon = -1, rss_file = -1;
  int runs = 0;
  Clock::time_point t0;
  QTimer watch, again;
  std::function<void()> ticks_and_close;
  auto begin_span = [&] {
    cpu0 = Cpu_Seconds();
    x0 = Process_Cpu_Seconds(xserver);
    io0 = Io_Now();
    t0 = Clock::now();
  };
  // cpu and x: the span's CPU, the program's and the X server's, as shares of one core; io:
  // its write calls and bytes to the disk a second.
  auto end_span = [&](double* cpu, double* x, Io_Counts* io) {
    double wall = Seconds_Since(t0);
    *cpu = (Cpu_Seconds() - cpu0) / wall;
    *x = x0 >= 0 ? (Process_Cpu_Seconds(xserver) - x0) / wall : -1;
    Io_Counts now = Io_Now();
    if (now.calls >= 0 && io0.calls >= 0) io->calls = (now.calls - io0.calls) / wall;
    if (now.bytes >= 0 && io0.bytes >= 0) io->bytes = (now.bytes - io0.bytes) / wall;
  };
  // Running: the sample program against the board, started again when it completes.
  QObject::connect(&again, &QTimer::timeout, [&] {
    EnterCriticalSection(&crit);
    bool done = Mode.low_status == Complete_Status;
    LeaveCriticalSection(&crit);
    if (!done) return;
    runs++;
    Open_And_Type_Run();
  });
  auto end_run = [&] {
    end_span(&run, &x_run, &io_run);
    again.stop();
    EnterCriticalSection(&crit);
    Mode.mode = Close_Mode;
    Mode.high_status = Status_0;
    LeaveCriticalSection(&crit);
    ticks_and_close();
  };
  auto begin_run = [&] {
    if (boardsim == nullptr || run_seconds <= 0) {
      ticks_and_close();
      return;
    }
    Open_And_Type_Run();  // the examples' square.txt, copied as test.txt
    again.setInterval(20);
    again.start();
    begin_span();
    QTimer::singleShot(static_cast<int>(run_seconds * 1000), end_run);
  };
  auto end_paused = [&] {
    end_span(&paused, &x_paused, &io_paused);
    begin_run();
  };
  // Paused: X(stop) clicked, as an operator stops; the program rests in Wait_Status. The
  // click saves the position, and the settings file's first seconds after a replace (the
  // ticks that still read it back) pass before the span begins.
  auto begin_paused = [&] {
    SendMessageA(hWnd, WM_COMMAND, MAKELONG(X_stop, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(hWnd, X_stop)));
    QTimer::singleShot(static_cast<int>(settle_seconds * 1000), [&] {
      begin_span();
      QTimer::singleShot(static_cast<int>(paused_seconds * 1000), end_paused);
    });
  };
  auto end_idle = [&] {
    end_span(&idle, &x_idle, &io_idle);
    rss = Status_Kib("VmRSS:");
    rss_anon = Status_Kib("RssAnon:");
    rss_file = Status_Kib("RssFile:");
    if (paused_seconds > 0) {
      begin_paused();
    } else {
      begin_run();
    }
  };
  // Idle: the window shown, both ticks running, nothing to do.
  auto begin_idle = [&] {
    begin_span();
    QTimer::singleShot(static_cast<int>(seconds * 1000), end_idle);
  };
  watch.setInterval(1);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (first_picture >= 0 || hBit == nullptr) return;
    first_picture = Seconds_Since(start);
    watch.stop();
    // The receive thread's start-up pause, and the first full paint, out of the way.
    QTimer::singleShot(1500, begin_idle);
  });
  ticks_and_close = [&] {
    // The display tick itself, as timer 2 runs it; then the tick with the paint it asks for
    // (the window layer may leave drawing on the bitmap until the paint reads it).
    // One display tick, seconds; with_paint adds the repaint it asks for: WM_PAINT, the
    // copy, the widget's paint, which the window layer does when the loop next wakes or
    // waits, as processEvents does once.
    auto timed_tick = [](bool with_paint) {
      Clock::time_point t = Clock::now();
      EnterCriticalSection(&crit);
      OnTimer();
      LeaveCriticalSection(&crit);
      if (with_paint) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
      }
      return Seconds_Since(t);
    };
    std::vector<double> cost, with_paint;
    for (int i = 0; i < ticks; i++) cost.push_back(timed_tick(false));
    tvx_gui_pump(100);
    for (int i = 0; i < ticks; i++) with_paint.push_back(timed_tick(true));
    std::printf("outline segments                         %d\n", Get_Line_index(&mLine));
    std::printf("port                                     %s\n",
                UI.hComm != nullptr && UI.hComm != INVALID_HANDLE_VALUE ? "open" : "not open");
    std::printf("start to first composed picture          %.1f ms\n", first_picture * 1e3);
    std::printf("CPU while idle, window shown             %.2f %% of one core\n", idle * 100);
    if (x_idle >= 0)
      std::printf("X server CPU while idle                  %.2f %% of one core\n", x_idle * 100);
    std::printf("write calls while idle                   %.1f a second\n", io_idle.calls);
    std::printf("disk bytes while idle                    %.0f a second\n", io_idle.bytes);
    if (paused >= 0) {
      std::printf("CPU while paused, window shown           %.2f %% of one core\n", paused * 100);
      if (x_paused >= 0)
        std::printf("X server CPU while paused                %.2f %% of one core\n",
                    x_paused * 100);
      std::printf("write calls while paused                 %.1f a second\n", io_paused.calls);
      std::printf("disk bytes while paused                  %.0f a second\n", io_paused.bytes);
    }
    if (On_Tmpfs(dir))
      std::printf("scratch directory on tmpfs: disk bytes stay 0 (%s)\n", dir.c_str());
    if (run >= 0) {
      std::printf("CPU while the sample program runs        %.2f %% of one core (%d runs done)\n",
                  run * 100, runs);
      if (x_run >= 0) {
        std::printf("X server CPU while it runs               %.2f %% of one core\n", x_run * 100);
        std::printf("program + X server while it runs         %.2f %% of one core\n",
                    (run + x_run) * 100);
      }
      std::printf("write calls while it runs                %.1f a second\n", io_run.calls);
      std::printf("disk bytes while it runs                 %.0f a second\n", io_run.bytes);
    }
    // The same with the view zoomed in and out by the wheel before every tick: every segment
    // moves, nothing of the last picture can be kept.
    std::vector<double> zoomed;
    for (int i = 0; i < ticks; i++) {
      WPARAM wheel = static_cast<WPARAM>(static_cast<uint16_t>(i % 2 ? -120 : 120)) << 16;
      SendMessageA(hWnd, WM_MOUSEWHEEL, wheel, 0);
      zoomed.push_back(timed_tick(true));
    }
    Percentiles("display tick", cost);
    Percentiles("display tick and its paint", with_paint);
    Percentiles("tick and paint, view zoomed every tick", zoomed);
    std::printf("resident memory                          %ld KiB (anonymous %ld, files %ld)\n",
                rss, rss_anon, rss_file);
    SendMessageA(hWnd, WM_CLOSE, 0, 0);
  };
  watch.start();
  int rc = WinMain(nullptr, nullptr, (LPSTR) "", SW_SHOWNORMAL);
  std::string cleanup = "rm -rf '" + dir + "'";
  if (std::system(cleanup.c_str()) != 0) return 1;
  return rc;
}
