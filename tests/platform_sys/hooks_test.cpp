// hooks_test.cpp — InvalidateRect before and after the window half plugs in.
#include <gtest/gtest.h>

#include "hooks.h"

namespace {

HWND seen_hwnd;
const RECT* seen_rect;
BOOL seen_erase;
int calls;

BOOL record(HWND h, const RECT* r, BOOL e) {
  seen_hwnd = h;
  seen_rect = r;
  seen_erase = e;
  calls++;
  return TRUE;
}

TEST(InvalidateRect, DoesNothingUntilHooked) {
  tvx_set_invalidate_hook(nullptr);
  EXPECT_FALSE(InvalidateRect(nullptr, nullptr, FALSE));
  calls = 0;
  tvx_set_invalidate_hook(record);
  RECT r = {1, 2, 3, 4};
  HWND w = reinterpret_cast<HWND>(0x1234);
  EXPECT_TRUE(InvalidateRect(w, &r, TRUE));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seen_hwnd, w);
  EXPECT_EQ(seen_rect, &r);
  EXPECT_EQ(seen_erase, TRUE);
  tvx_set_invalidate_hook(nullptr);
  EXPECT_FALSE(InvalidateRect(w, nullptr, FALSE));
  EXPECT_EQ(calls, 1);
}

}  // namespace
