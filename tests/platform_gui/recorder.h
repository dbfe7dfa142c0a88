// recorder.h — a window class whose procedure records every message, for the layer's tests.
#pragma once

#include <chrono>
#include <functional>
#include <vector>

#include "gui/gui_test.h"
#include "platform.h"

struct RecordedMsg {
  HWND hwnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};

struct Recorder {
  std::vector<RecordedMsg> log;
  // Called for every message after it is recorded; returning true answers it with *result
  // instead of DefWindowProcA.
  std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT*)> react;

  int count(UINT msg) const {
    int n = 0;
    for (const RecordedMsg& m : log) n += m.msg == msg ? 1 : 0;
    return n;
  }
  std::vector<RecordedMsg> of(UINT msg) const {
    std::vector<RecordedMsg> out;
    for (const RecordedMsg& m : log)
      if (m.msg == msg) out.push_back(m);
    return out;
  }
  void reset() {
    log.clear();
    react = nullptr;
  }
};

inline Recorder& recorder() {
  static Recorder r;
  return r;
}

inline LRESULT CALLBACK RecordingProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  recorder().log.push_back({h, msg, w, l});
  LRESULT result = 0;
  if (recorder().react && recorder().react(h, msg, w, l, &result)) return result;
  return DefWindowProcA(h, msg, w, l);
}

inline const char* test_class() {
  static const char* name = [] {
    static const char cls[] = "TvxTestWindow";
    WNDCLASSA wc = {};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = RecordingProc;
    wc.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = cls;
    RegisterClassA(&wc);
    return cls;
  }();
  return name;
}

// A main window as the program makes it: overlapped, outer rectangle (10, 50) 1050 x 650.
inline HWND make_main_window(const char* title = "test window") {
  return CreateWindowExA(0, test_class(), title, WS_OVERLAPPEDWINDOW, 10, 50, 1050, 650, nullptr,
                         nullptr, nullptr, nullptr);
}

// Runs the toolkit's events until done() holds, and says whether it did. A wait ends on what
// it waits for: on a loaded machine ticks and paints come late, but they come; the bound
// (60 s) only ends a case that would hang.
inline bool pump_until(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    tvx_gui_pump(10);
  }
  return true;
}

// Runs the toolkit's events until the recorded windows have had `paints` more WM_PAINTs than
// when it was called; false when they did not come.
inline bool pump_until_painted(int paints = 1) {
  const int from = recorder().count(WM_PAINT);
  return pump_until([&] { return recorder().count(WM_PAINT) >= from + paints; });
}

inline HMENU control_id(int id) {
  return reinterpret_cast<HMENU>(static_cast<intptr_t>(id));
}
