// hooks.cpp — InvalidateRect, passed on to the window half when it has plugged in.
#include "hooks.h"

#include <atomic>

namespace {
std::atomic<tvx_invalidate_hook> invalidate_hook{nullptr};
}

void tvx_set_invalidate_hook(tvx_invalidate_hook hook) {
  invalidate_hook.store(hook);
}

BOOL InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase) {
  tvx_invalidate_hook hook = invalidate_hook.load();
  if (hook == nullptr) return FALSE;
  return hook(hWnd, lpRect, bErase);
}
