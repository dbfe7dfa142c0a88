// window_thread_test.cpp — repaint requests from another thread reach the window thread.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "gui/gui_test.h"
#include "recorder.h"

namespace {

TEST(WindowThread, InvalidateFromAnotherThreadRepaintsOnTheWindowThread) {
  recorder().reset();
  HWND main = make_main_window();
  ShowWindow(main, SW_SHOW);
  ASSERT_TRUE(pump_until_painted()) << "the show's own paint";
  const std::thread::id gui = std::this_thread::get_id();
  bool paint_on_other_thread = false;
  recorder().react = [&](HWND, UINT msg, WPARAM, LPARAM, LRESULT*) {
    if (msg == WM_PAINT && std::this_thread::get_id() != gui) paint_on_other_thread = true;
    return false;
  };
  recorder().log.clear();
  std::atomic<int> accepted{0};
  std::atomic<bool> done{false};
  HWND bogus = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x2468));
  std::thread receiver([&] {
    for (int i = 0; i < 200; ++i) {
      if (InvalidateRect(main, nullptr, FALSE)) ++accepted;
      RECT r = {0, 0, 10, 10};
      InvalidateRect(main, &r, TRUE);
      if (InvalidateRect(bogus, nullptr, FALSE)) accepted += 1000;
      std::this_thread::yield();
    }
    done = true;
  });
  EXPECT_TRUE(pump_until([&] { return done.load(); }));
  receiver.join();
  // Their relay reaches the window thread, and so does their paint.
  EXPECT_TRUE(pump_until([] { return recorder().count(WM_PAINT) >= 1; }))
      << "the requests from the other thread were never painted";
  EXPECT_EQ(accepted.load(), 200);
  EXPECT_GE(recorder().count(WM_PAINT), 1);
  EXPECT_FALSE(paint_on_other_thread);

  // Requests for a window destroyed meanwhile are dropped.
  std::thread late([&] { InvalidateRect(main, nullptr, FALSE); });
  late.join();
  DestroyWindow(main);
  tvx_gui_pump(20);
  EXPECT_FALSE(InvalidateRect(main, nullptr, FALSE));
  recorder().reset();
}

}  // namespace
