// tick_reading_bench.cpp — what a 10 ms window timer of the layer reads on the wall clock in
// whole milliseconds (ftime), as the program times its machine tick: the share of ticks that
// read 10 ms since the one before, and those that read 9 or 11. The layer sets its timer a
// quarter of a millisecond into a millisecond of the wall clock (the suite checks where);
// how many ticks then come inside that millisecond is the scheduler's affair, and moves with
// the machine's load. Reports, never asserts.
//
// Usage: tick_reading_bench [--seconds S]
// Runs on Qt's current platform (offscreen when QT_QPA_PLATFORM says so), on the system's
// timer and then on the toolkit's (whole milliseconds), S seconds each (5 unless given).

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gui_test.h"
#include "platform.h"

namespace {

std::vector<int>* reads = nullptr;  // ms each tick read since the one before
int last_ms = -1;                   // the last tick's reading, ms within a 1000 s span

LRESULT CALLBACK Tick_Proc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_TIMER && reads != nullptr) {
    struct timeb now;
    ftime(&now);
    int ms = static_cast<int>(now.time % 1000) * 1000 + now.millitm;
    if (last_ms >= 0) reads->push_back((ms - last_ms + 1000000) % 1000000);
    last_ms = ms;
    return 0;
  }
  return DefWindowProcA(h, msg, w, l);
}

void Report(const char* name, const std::vector<int>& r) {
  size_t ten = 0, nine = 0, eleven = 0;
  for (int ms : r) {
    ten += ms == 10;
    nine += ms == 9;
    eleven += ms == 11;
  }
  const double n = r.empty() ? 1.0 : static_cast<double>(r.size());
  std::printf("ticks reading 10 ms, %-28s %.1f %% of %zu (9 ms %.1f %%, 11 ms %.1f %%)\n", name,
              100.0 * ten / n, r.size(), 100.0 * nine / n, 100.0 * eleven / n);
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 5;
  for (int i = 1; i + 1 < argc; i += 2)
    if (!std::strcmp(argv[i], "--seconds")) seconds = std::atof(argv[i + 1]);
  if (!tvx_gui_ensure_app()) return 1;
  WNDCLASSA wc = {};
  wc.lpfnWndProc = Tick_Proc;
  wc.lpszClassName = "TvxTickReadingBench";
  RegisterClassA(&wc);
  HWND w = CreateWindowExA(0, wc.lpszClassName, "ticks", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                           nullptr, nullptr, nullptr, nullptr);
  if (w == nullptr) return 1;
  const struct {
    bool toolkit;
    const char* name;
  } ways[] = {{false, "the system's timer:"}, {true, "the toolkit's timer:"}};
  for (const auto& way : ways) {
    tvx_gui_set_toolkit_timer(way.toolkit);
    std::vector<int> r;
    reads = &r;
    last_ms = -1;
    SetTimer(w, 1, 10, nullptr);
    tvx_gui_pump(static_cast<int>(seconds * 1000));
    KillTimer(w, 1);
    reads = nullptr;
    Report(way.name, r);
  }
  tvx_gui_set_toolkit_timer(false);
  DestroyWindow(w);
  return 0;
}
