// template_access.cpp — test hooks that read back what a window was made with.
#include "gui_internal.h"
#include "gui_test.h"

DWORD tvx_window_style(HWND hWnd) {
  return gui_live(hWnd) ? hWnd->style : 0;
}

std::vector<HWND> tvx_child_windows(HWND hWnd) {
  if (!gui_live(hWnd)) return {};
  return hWnd->children;
}
