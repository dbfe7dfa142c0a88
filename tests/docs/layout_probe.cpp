// layout_probe.cpp — starts the real main window headless and prints where it puts what the
// operator sees, as the program itself lays it out: the 29 controls with their captions, every
// text one display tick and one paint draw (the number rows, the information panel, the panes,
// the generator panel's labels), the outline's frame, and the settings dialog's controls.
// The operator's guide takes its pictures' labels from it, and its test the captions.
//
// Output, one item a line, fields separated by tabs, texts in UTF-8, pixels of the client area:
//   client  W H
//   control ID KIND X Y WIDTH HEIGHT CAPTION     (KIND: push, check, edit)
//   text    X Y TEXT                            (drawn by the display tick)
//   label   X Y TEXT                            (drawn by the paint, beside the picture)
//   frame   LEFT TOP RIGHT BOTTOM               (the outline's frame, right and bottom inside)
//   pane    NAME X Y STEP LINES                 (NAME: data, operation; where its first line
//                                               goes, the step to the next, how many it holds)
//   dialog  W H CAPTION                         (the settings dialog's client size)
//   dialog_control ID KIND X Y WIDTH HEIGHT TEXT (KIND also label)
// It runs in a fresh directory of its own (removed at the end) with no port: COM4 is named
// after a device that does not exist. Exit status 0 when everything was printed.
#include <stdlib.h>
#include <unistd.h>

#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "gui_internal.h"
#include "gui_test.h"
#include "mainwnd.h"
#include "resource.h"
#include "sys/cp949.h"
#include "tarvex.h"

namespace {

struct Drawn {
  int x, y;
  std::string text;  // UTF-8
};

bool capturing = false;
bool in_tick = false;        // inside a display tick; a text drawn outside one is the paint's
std::vector<Drawn> drawn;    // the display tick's texts
std::vector<Drawn> painted;  // the paint's

// A drawn or shown text in UTF-8, without the line end that a system error text brings.
std::string Utf8(const char* bytes, size_t n) {
  std::string s = tvx_cp949_to_utf8(bytes, n);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

bool Blank(const std::string& s) {
  return s.find_first_not_of(' ') == std::string::npos;
}

const char* Kind(HWND h) {
  switch (h->kind) {
    case tvx_kind::button:
      return "push";
    case tvx_kind::checkbox:
      return "check";
    case tvx_kind::edit:
      return "edit";
    case tvx_kind::label:
      return "label";
    default:
      return "other";
  }
}

std::string Window_Text(HWND h) {
  char buf[512];
  int n = GetWindowTextA(h, buf, sizeof buf);
  return Utf8(buf, n > 0 ? static_cast<size_t>(n) : 0);
}

void Print_Children(const char* tag, HWND parent) {
  for (HWND c : tvx_child_windows(parent)) {
    QWidget* w = tvx_widget_of(c);
    if (w == nullptr) continue;
    QRect g = w->geometry();
    std::printf("%s\t%d\t%s\t%d\t%d\t%d\t%d\t%s\n", tag, c->id, Kind(c), g.x(), g.y(), g.width(),
                g.height(), Window_Text(c).c_str());
  }
}

// The last text drawn at each place, in drawing order; blank ones (which only clear) left out.
void Print_Drawn(const char* tag, const std::vector<Drawn>& texts) {
  std::vector<Drawn> last;
  for (const Drawn& d : texts) {
    if (Blank(d.text)) continue;
    bool replaced = false;
    for (Drawn& l : last)
      if (l.x == d.x && l.y == d.y) {
        l.text = d.text;
        replaced = true;
      }
    if (!replaced) last.push_back(d);
  }
  for (const Drawn& d : last) std::printf("%s\t%d\t%d\t%s\n", tag, d.x, d.y, d.text.c_str());
}

// Where a pane's first two lines were drawn by the tick: its origin and line step.
void Print_Pane(const char* name, const STR& pane, const std::vector<Drawn>& tick) {
  int x[2] = {0, 0}, y[2] = {0, 0};
  for (int line = 0; line < 2 && line < pane.head; line++) {
    std::string want = Utf8(pane.Str[line], std::strlen(pane.Str[line]));
    for (const Drawn& d : tick)
      if (d.text == want) {
        x[line] = d.x;
        y[line] = d.y;
      }
  }
  std::printf("pane\t%s\t%d\t%d\t%d\t%d\n", name, x[0], y[0], y[1] - y[0], StrMax);
}

bool Started() {
  if (OprStr.head <= 0) return false;
  std::string last = OprStr.Str[OprStr.head - 1];
  return last == "PORT OPEN FAILED" || last == "PORT OPEN Success";
}

// Pumps until pred holds, at most limit_ms; whether it held.
template <class Pred>
bool Pump_Until(Pred pred, int limit_ms) {
  for (int waited = 0; waited < limit_ms; waited += 10) {
    if (pred()) return true;
    tvx_gui_pump(10);
  }
  return pred();
}

int status = 1;

void Script() {
  RECT rc = {0, 0, 0, 0};
  GetClientRect(hWnd, &rc);
  std::printf("client\t%ld\t%ld\n", static_cast<long>(rc.right - rc.left),
              static_cast<long>(rc.bottom - rc.top));
  Print_Children("control", hWnd);

  // One display tick, as timer 2 makes it, then the paint that shows it.
  capturing = true;
  EnterCriticalSection(&crit);
  OnTimer();
  LeaveCriticalSection(&crit);
  std::vector<Drawn> tick = drawn;
  InvalidateRect(hWnd, NULL, FALSE);
  bool shown = Pump_Until([&] { return !painted.empty(); }, 30000);
  Pump_Until([] { return false; }, 100);  // the rest of that paint
  capturing = false;
  Print_Drawn("text", tick);
  Print_Drawn("label", painted);

  EnterCriticalSection(&crit);
  Print_Pane("data", Sdata, tick);
  Print_Pane("operation", OprStr, tick);
  LeaveCriticalSection(&crit);
  std::printf("frame\t%d\t%d\t%d\t%d\n", static_cast<int>(PointList.Window_Down.X),
              static_cast<int>(PointList.Window_Down.Y),
              static_cast<int>(PointList.Window_Up.X) - 1,
              static_cast<int>(PointList.Window_Up.Y) - 1);

  // The settings dialog, opened as the operator opens it: "init" and a blank.
  for (const char* c = "init "; *c != '\0'; c++) SendMessageA(hWnd, WM_CHAR, (WPARAM)*c, 0);
  HWND dialog = NULL;
  Pump_Until([&] { return (dialog = tvx_find_dialog(IDD_DIALOG1)) != NULL; }, 30000);
  if (dialog != NULL) {
    RECT dr = {0, 0, 0, 0};
    GetClientRect(dialog, &dr);
    std::printf("dialog\t%ld\t%ld\t%s\n", static_cast<long>(dr.right - dr.left),
                static_cast<long>(dr.bottom - dr.top), Window_Text(dialog).c_str());
    Print_Children("dialog_control", dialog);
    SendMessageA(dialog, WM_COMMAND, ID_CLOSE, 0);
  }
  std::fflush(stdout);
  status = shown && dialog != NULL ? 0 : 1;
  if (!shown) std::fprintf(stderr, "layout_probe: no paint came\n");
  if (dialog == NULL) std::fprintf(stderr, "layout_probe: the settings dialog did not open\n");
}

}  // namespace

// Every text the system draws goes through here, and every display tick (the link wraps the
// layer's TextOutA and the window's OnTimer).
extern "C" BOOL __real__Z8TextOutAP6tvx_dciiPKci(HDC hdc, int x, int y, LPCSTR s, int c);
extern "C" BOOL __wrap__Z8TextOutAP6tvx_dciiPKci(HDC hdc, int x, int y, LPCSTR s, int c) {
  if (capturing && s != nullptr && c > 0) {
    Drawn d = {x, y, Utf8(s, static_cast<size_t>(c))};
    (in_tick ? drawn : painted).push_back(d);
  }
  return __real__Z8TextOutAP6tvx_dciiPKci(hdc, x, y, s, c);
}

extern "C" void __real__Z7OnTimerv();
extern "C" void __wrap__Z7OnTimerv() {
  in_tick = true;
  __real__Z7OnTimerv();
  in_tick = false;
}

int main() {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("TARVEX_COM4", "/nonexistent/tarvex-layout-probe", 1);
  char dir[] = "/tmp/tarvex-layout.XXXXXX";
  if (mkdtemp(dir) == nullptr || chdir(dir) != 0) {
    std::fprintf(stderr, "layout_probe: no working directory\n");
    return 1;
  }
  tvx_gui_ensure_app();
  std::function<void()> step = [&] {
    if (!Started()) {
      QTimer::singleShot(10, step);
      return;
    }
    Script();
    if (IsWindow(hWnd)) SendMessageA(hWnd, WM_CLOSE, 0, 0);
  };
  QTimer::singleShot(0, step);
  char cmdline[1] = {'\0'};
  int rc = WinMain(nullptr, nullptr, cmdline, SW_SHOW);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  std::fflush(nullptr);
  _exit(rc == 0 ? status : 1);  // the receive thread lasts until the process ends
}
