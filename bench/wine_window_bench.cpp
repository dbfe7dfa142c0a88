// wine_window_bench.cpp — what the Windows program's figures under Wine need from inside it:
// the paint messages a second of its windows, idle, paused after X(stop) and running the
// sample program, and the delay from a confirming reply to UI.ConfirmSet; and a way to press
// a running tarvex.exe's buttons for the measurements made from outside. Reports figures;
// asserts nothing.
//
//   wine_window_bench measure SECONDS SAMPLES
//       runs the system's main window here, in the current directory (the line files and
//       test.txt there), with its board on COM4 and a linked pair COM6:COM7 for the replies;
//       prints one "name value" line per figure.
//   wine_window_bench press ID...
//       posts each button's WM_COMMAND to the running tarvex.exe, 200 ms apart.
//   wine_window_bench close
//       posts WM_CLOSE to the running tarvex.exe.
// Which way the layer paints and waits is the environment's (TARVEX_SLOW_PAINT,
// TARVEX_POLL_PORT), as for tarvex.exe.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cmdproc.h"
#include "com.h"
#include "mainwnd.h"
#include "tarvex.h"

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpszCmdParam, int nCmdShow);

namespace {

const char Title[] = "Quorvane Vok Tarvex32";  // the main window's class and title

constexpr int Gen_Run_Id = 25;
constexpr int Gen_Open_Id = 26;
constexpr int Gen_Stop_Id = 27;
constexpr DWORD Settle_Ms = 3000;  // from X(stop) to the paused count

// --- Paint messages -----------------------------------------------------------------------
HWND main_window;
volatile LONG main_paints;   // WM_PAINT of the main window
volatile LONG row_paints;    // of those, the ones for the tick period's row alone
volatile LONG child_paints;  // WM_PAINT of any other window of its thread (its controls)

// The information panel's row of the tick's period (deltat) and acceleration, client px: the
// machine tick times itself on the wall clock, and under Wine its period wanders by a
// millisecond or two, so this row changes while nothing else does.
constexpr int Period_Row_Top = 550;
constexpr int Period_Row_Bottom = 570;

LRESULT CALLBACK Count_Paints(int code, WPARAM remove, LPARAM lp) {
  if (code == HC_ACTION && remove == PM_REMOVE) {
    const MSG* m = reinterpret_cast<const MSG*>(lp);
    if (m->message == WM_PAINT && m->hwnd == main_window) {
      InterlockedIncrement(&main_paints);
      RECT r = {};
      if (GetUpdateRect(m->hwnd, &r, FALSE) && r.top >= Period_Row_Top &&
          r.bottom <= Period_Row_Bottom)
        InterlockedIncrement(&row_paints);
    } else if (m->message == WM_PAINT) {
      InterlockedIncrement(&child_paints);
    }
  }
  return CallNextHookEx(nullptr, code, remove, lp);
}

double Now_s() {
  static LARGE_INTEGER f = [] {
    LARGE_INTEGER q;
    QueryPerformanceFrequency(&q);
    return q;
  }();
  LARGE_INTEGER c;
  QueryPerformanceCounter(&c);
  return static_cast<double>(c.QuadPart) / static_cast<double>(f.QuadPart);
}

double Quantile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t i = static_cast<size_t>(q * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

template <typename F>
void Locked(F f) {
  EnterCriticalSection(&crit);
  f();
  LeaveCriticalSection(&crit);
}

void Press(HWND w, int id) {
  SendMessageW(w, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(w, id)));
}

// Paints a second over `seconds`, the counts started from zero.
void Count_For(double seconds, double* main_rate, double* row_rate, double* child_rate) {
  InterlockedExchange(&main_paints, 0);
  InterlockedExchange(&row_paints, 0);
  InterlockedExchange(&child_paints, 0);
  Sleep(static_cast<DWORD>(seconds * 1000));
  *main_rate = InterlockedCompareExchange(&main_paints, 0, 0) / seconds;
  *row_rate = InterlockedCompareExchange(&row_paints, 0, 0) / seconds;
  *child_rate = InterlockedCompareExchange(&child_paints, 0, 0) / seconds;
}

bool Completed() {
  bool done = false;
  Locked([&] { done = Mode.low_status == Complete_Status && Mode.high_status == Stop_Status; });
  return done;
}

DWORD WINAPI Run_WinMain(LPVOID) {
  static char cmd[] = "";
  return static_cast<DWORD>(WinMain(GetModuleHandleW(nullptr), nullptr, cmd, SW_SHOWNORMAL));
}

int Measure(double seconds, int samples) {
  HANDLE thread = CreateThread(nullptr, 0, Run_WinMain, nullptr, 0, nullptr);
  if (thread == nullptr) return 1;
  // Start-up ends with the port's line in the operation pane; the loop follows at once.
  bool started = false;
  for (int i = 0; i < 1000 && !started; ++i) {
    Sleep(10);
    if (crit.DebugInfo == nullptr) continue;  // the lock is not made yet
    Locked([&] {
      started = hWnd != nullptr && OprStr.head > 0 &&
                std::strncmp(OprStr.Str[OprStr.head - 1], "PORT OPEN", 9) == 0;
    });
  }
  if (!started) {
    std::fprintf(stderr, "wine_window_bench: start-up did not reach its message loop\n");
    return 1;
  }
  Locked([] { main_window = hWnd; });
  DWORD window_thread = GetWindowThreadProcessId(main_window, nullptr);
  HHOOK hook = SetWindowsHookExW(WH_GETMESSAGE, Count_Paints, nullptr, window_thread);
  if (hook == nullptr) {
    std::fprintf(stderr, "wine_window_bench: no message hook\n");
    return 1;
  }
  Sleep(2000);  // the first picture and the receive thread's start

  double idle_main = 0, idle_row = 0, idle_child = 0;
  Count_For(seconds, &idle_main, &idle_row, &idle_child);

  // Paused, as an operator stops: X(stop). The click replaces the settings file, which the
  // ticks of the next 2 s still read back; the count begins after them.
  Press(main_window, X_stop);
  Sleep(Settle_Ms);
  double paused_main = 0, paused_row = 0, paused_child = 0;
  Count_For(seconds, &paused_main, &paused_row, &paused_child);

  // The sample program (test.txt) against the board, started again whenever it completes.
  Press(main_window, Gen_Open_Id);
  Press(main_window, Gen_Run_Id);
  int runs = 0;
  InterlockedExchange(&main_paints, 0);
  InterlockedExchange(&child_paints, 0);
  const double run_start = Now_s();
  while (Now_s() - run_start < seconds) {
    Sleep(50);
    if (Completed()) {
      runs++;
      Press(main_window, Gen_Open_Id);
      Press(main_window, Gen_Run_Id);
    }
  }
  const double run_span = Now_s() - run_start;
  double run_main = InterlockedCompareExchange(&main_paints, 0, 0) / run_span;
  double run_child = InterlockedCompareExchange(&child_paints, 0, 0) / run_span;
  Press(main_window, Gen_Stop_Id);
  Sleep(500);

  // A 'c' written on COM7 until UI.ConfirmSet flips, with the receive thread reading COM6.
  HANDLE reply_port = INVALID_HANDLE_VALUE;
  Locked([&] {
    reply_port = OpenCommPort(9600, 6, hWnd, &Sdata);
    if (reply_port != INVALID_HANDLE_VALUE) hComm = reply_port;
  });
  // The board's end bypasses the layer (the platform's own synchronous port), so that both
  // ways time the same write.
  HANDLE peer = CreateFileW(L"\\\\.\\COM7", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            0, nullptr);
  std::vector<double> delays_ms;
  int lost = 0;
  if (reply_port != INVALID_HANDLE_VALUE && peer != INVALID_HANDLE_VALUE) {
    COMMTIMEOUTS t = {MAXDWORD, 0, 0, 0, 1000};
    SetCommTimeouts(peer, &t);
    Sleep(300);  // the receive thread has taken the new port
    for (int i = 0; i < samples; ++i) {
      Locked([] {
        UI.ConfirmSet = 0;
        StrInit(&Sdata);
      });
      Sleep(static_cast<DWORD>(3 + i % 7));  // into the thread's wait
      const double t0 = Now_s();
      DWORD wrote = 0;
      if (!WriteFile(peer, "c", 1, &wrote, nullptr) || wrote != 1) break;
      bool seen = false;
      while (!seen && Now_s() - t0 < 1.0) {
        Locked([&] { seen = UI.ConfirmSet == 1; });
        // The core is given up between looks: on a machine of two, a thread that spins
        // here would stand in the way of the receive thread and the server it waits on.
        SwitchToThread();
      }
      if (seen) {
        delays_ms.push_back((Now_s() - t0) * 1000);
      } else {
        lost++;
      }
    }
  } else {
    std::fprintf(stderr, "wine_window_bench: no reply pair on COM6:COM7\n");
  }

  std::printf("paints_idle_main %.2f\n", idle_main);
  std::printf("paints_idle_period_row %.2f\n", idle_row);
  std::printf("paints_idle_controls %.2f\n", idle_child);
  std::printf("paints_paused_main %.2f\n", paused_main);
  std::printf("paints_paused_period_row %.2f\n", paused_row);
  std::printf("paints_paused_controls %.2f\n", paused_child);
  std::printf("paints_running_main %.2f\n", run_main);
  std::printf("paints_running_controls %.2f\n", run_child);
  std::printf("programs_completed %d\n", runs);
  std::printf("reply_p50_ms %.3f\n", Quantile(delays_ms, 0.5));
  std::printf("reply_p99_ms %.3f\n", Quantile(delays_ms, 0.99));
  std::printf("reply_max_ms %.3f\n",
              delays_ms.empty() ? 0.0 : *std::max_element(delays_ms.begin(), delays_ms.end()));
  std::printf("reply_samples %zu\n", delays_ms.size());
  std::printf("reply_lost %d\n", lost);
  std::fflush(stdout);

  UnhookWindowsHookEx(hook);
  PostMessageW(main_window, WM_CLOSE, 0, 0);
  WaitForSingleObject(thread, 10000);
  // The receive thread and the ports last until the process ends, as in the program.
  ExitProcess(0);
}

int Press_Buttons(int argc, char** argv) {
  HWND w = FindWindowA(Title, Title);
  if (w == nullptr) return 1;
  for (int i = 2; i < argc; ++i) {
    int id = std::atoi(argv[i]);
    PostMessageA(w, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(w, id)));
    Sleep(200);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "measure") == 0) {
    double seconds = std::atof(argv[2]);
    int samples = std::atoi(argv[3]);
    if (seconds <= 0 || samples <= 0) return 2;
    return Measure(seconds, samples);
  }
  if (argc >= 3 && std::strcmp(argv[1], "press") == 0) return Press_Buttons(argc, argv);
  if (argc == 2 && std::strcmp(argv[1], "close") == 0) {
    HWND w = FindWindowA(Title, Title);
    return w != nullptr && PostMessageA(w, WM_CLOSE, 0, 0) ? 0 : 1;
  }
  std::fprintf(stderr, "usage: wine_window_bench measure SECONDS SAMPLES | press ID...\n");
  return 2;
}
