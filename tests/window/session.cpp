// session.cpp — the child-process harness of the window tests.
#include "session.h"

#include <algorithm>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QPoint>
#include <QTimer>
#include <QWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "commloop.h"
#include "gui_test.h"

extern char** environ;

// Qt's image conversions and fills run in its own pooled threads, in libraries that are not
// instrumented; ThreadSanitizer then sees their allocations race. Calls from the toolkit's
// libraries into the runtime are left out; the system's own accesses are all still checked.
extern "C" const char* __tsan_default_suppressions() {
  return wt::kToolkitSuppressions;
}

namespace wt {

namespace {

long long NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Reads one line from fd within limit_ms; empty on time-out or end of file.
std::string ReadLine(int fd, int limit_ms) {
  std::string line;
  long long end = NowMs() + limit_ms;
  while (line.size() < 4096) {
    long long left = end - NowMs();
    if (left <= 0) return "";
    pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char c;
    ssize_t n = read(fd, &c, 1);
    if (n <= 0) return "";
    if (c == '\n') return line;
    line.push_back(c);
  }
  return "";
}

// Waits for a child at most limit_ms; true with its status when it ended.
bool WaitChild(pid_t pid, int limit_ms, int* status) {
  long long end = NowMs() + limit_ms;
  for (;;) {
    pid_t r = waitpid(pid, status, WNOHANG);
    if (r == pid) return true;
    if (r < 0) return false;
    if (NowMs() >= end) return false;
    usleep(20000);
  }
}

bool StartupDone() {
  if (OprStr.head <= 0) return false;
  std::string last = OprStr.Str[OprStr.head - 1];
  return last == "PORT OPEN FAILED" || last == "PORT OPEN Success";
}

}  // namespace

// --- Files --------------------------------------------------------------------------------------

bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

void CopyLineFiles(const std::string& dir) {
  for (const char* name : {"millcoord.txt", "millTable.txt", "milldrill.txt"})
    WriteFile(dir + "/" + name, ReadFile(std::string(EXAMPLES_DIR) + "/" + name));
}

// --- The emulated board -------------------------------------------------------------------------

Board::Board(const std::string& dir, const std::string& name, const char* mode) {
  log_ = dir + "/" + name + ".log";
  int out[2];
  if (pipe(out) != 0) return;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_addclose(&fa, out[0]);
  posix_spawn_file_actions_addclose(&fa, out[1]);
  std::vector<std::string> all = {BOARDSIM_PATH, "--mode", mode, "--log", log_};
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  int r = posix_spawn(&pid_, BOARDSIM_PATH, &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  close(out[1]);
  if (r != 0) {
    pid_ = -1;
    close(out[0]);
    return;
  }
  pty_ = ReadLine(out[0], 5000);
  close(out[0]);
}

Board::~Board() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  if (!WaitChild(pid_, 3000, &status)) {
    kill(pid_, SIGKILL);
    WaitChild(pid_, 3000, &status);
  }
  // The cross-platform check keeps the log of the run it compares (the directory goes).
  const char* keep = std::getenv("TARVEX_KEEP_BOARD_LOG");
  if (keep != nullptr && keep[0] != '\0') WriteFile(keep, ReadFile(log_));
}

bool Board::WaitItems(const char* kind, size_t n, int limit_ms) const {
  return WaitFor([&] { return Items(kind).size() >= n; }, limit_ms);
}

// --- Sessions -----------------------------------------------------------------------------------

void RunSession(const Setup& s, const std::function<void()>& script) {
  std::fflush(nullptr);
  pid_t pid = fork();
  ASSERT_GE(pid, 0) << "fork failed";
  if (pid == 0) {
    int code = 2;
    if (chdir(s.dir.c_str()) == 0) {
      for (const auto& e : s.env) setenv(e.first.c_str(), e.second.c_str(), 1);
      setenv("TARVEX_AUTOCLOSE_DIALOGS", "3000", 0);  // no dialog waits for ever
      tvx_gui_ensure_app();
      bool ran = false;
      std::function<void()> step;
      step = [&] {
        if (!StartupDone()) {  // the loop has not been reached yet
          QTimer::singleShot(10, step);
          return;
        }
        ran = true;
        script();
        if (IsWindow(hWnd)) SendMessageA(hWnd, WM_CLOSE, 0, 0);
      };
      QTimer::singleShot(0, step);
      char cmdline[1] = {'\0'};
      int rc = WinMain(nullptr, nullptr, cmdline, SW_SHOW);
      EXPECT_TRUE(ran) << "the message loop ended before the script ran";
      EXPECT_EQ(0, rc) << "WinMain's result";
      code = ::testing::Test::HasFailure() ? 1 : 0;
    }
    std::fflush(nullptr);
    _exit(code);  // the receive thread and the port last until the process ends
  }
  int status = 0;
  bool ended = WaitChild(pid, s.limit_s * 1000, &status);
  if (!ended) {
    kill(pid, SIGKILL);
    WaitChild(pid, 5000, &status);
    FAIL() << "the session overran " << s.limit_s << " s";
  }
  ASSERT_TRUE(WIFEXITED(status)) << "the session died, status " << status;
  EXPECT_EQ(0, WEXITSTATUS(status)) << "the session failed (its messages are above)";
}

// --- Inside a session ---------------------------------------------------------------------------

void Pump(int ms) {
  tvx_gui_pump(ms);
}

bool WaitFor(const std::function<bool()>& pred, int limit_ms) {
  long long end = NowMs() + std::max(limit_ms, Wait_Floor_ms);
  while (!pred()) {
    if (NowMs() >= end) return false;
    tvx_gui_pump(10);
  }
  return true;
}

bool WaitMachineTicks(int n) {
  // The reading the machine tick last took, ms; each tick takes a new one (two in one
  // millisecond count as one, so as many or more ticks than counted have come).
  auto reading = [] {
    return static_cast<long long>(Point.s0) * 1000 + static_cast<long long>(Point.t0);
  };
  long long last = reading();
  int seen = 0;
  return WaitFor(
      [&] {
        long long now = reading();
        if (now != last) ++seen;
        last = now;
        return seen >= n;
      },
      0);
}

bool WaitDisplayTick() {
  if (hBit == NULL) return WaitFor([] { return hBit != NULL; }, 0);
  // A mark where every tick paints the window's colour (the blanked strip above the frame):
  // gone once a tick has composed the picture again.
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(mem, hBit);
  RECT mark = {0, 0, 2, 2};
  FillRect(mem, &mark, static_cast<HBRUSH>(GetStockObject(4 /* BLACK_BRUSH */)));
  SelectObject(mem, old);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  return WaitFor(
      [] {
        QImage p = tvx_bitmap_image(hBit);
        return !p.isNull() && (p.pixel(1, 1) & 0xFFFFFF) != 0;
      },
      0);
}

QWidget* MainWidget() {
  return tvx_widget_of(hWnd);
}

QWidget* ControlWidget(int id) {
  return tvx_widget_of(GetDlgItem(hWnd, id));
}

bool ClickAt(int x, int y) {
  QWidget* main = MainWidget();
  if (main == nullptr) return false;
  QWidget* c = main->childAt(QPoint(x, y));
  if (c == nullptr) return false;
  QTest::mouseClick(c, Qt::LeftButton, Qt::NoModifier, c->mapFrom(main, QPoint(x, y)));
  return true;
}

bool Click(int id) {
  QWidget* c = ControlWidget(id);
  if (c == nullptr) return false;
  QTest::mouseClick(c, Qt::LeftButton, Qt::NoModifier, c->rect().center());
  return true;
}

void TypeToWindow(const char* text) {
  QTest::keyClicks(MainWidget(), QString::fromUtf8(text));
}

void TypeInto(int id, const char* text) {
  QTest::keyClicks(ControlWidget(id), QString::fromUtf8(text));
}

int ConfirmSet() {
  EnterCriticalSection(&crit);
  int v = UI.ConfirmSet;
  LeaveCriticalSection(&crit);
  return v;
}

void SetConfirmSet(int v) {
  EnterCriticalSection(&crit);
  UI.ConfirmSet = v;
  LeaveCriticalSection(&crit);
}

HANDLE ReadHandle() {
  EnterCriticalSection(&crit);
  HANDLE h = hComm;
  LeaveCriticalSection(&crit);
  return h;
}

bool WaitReceiveThreadPolling() {
  return WaitFor(
      [] {
        EnterCriticalSection(&crit);
        unsigned polls = CommLoopPollCount;
        LeaveCriticalSection(&crit);
        return polls >= 2;
      },
      0);
}

}  // namespace wt
