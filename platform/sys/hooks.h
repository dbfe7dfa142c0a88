// hooks.h — the seams where the window half plugs into the system half of the layer.
#pragma once
#include "platform.h"

// The window half installs its repaint request here once the main window exists (and
// clears it with nullptr when the window goes). InvalidateRect calls the hook from any
// thread, so the hook must itself be thread-safe (post to the GUI thread, never touch a
// widget directly). With no hook set InvalidateRect does nothing and returns FALSE.
typedef BOOL (*tvx_invalidate_hook)(HWND hWnd, const RECT* lpRect, BOOL bErase);
void tvx_set_invalidate_hook(tvx_invalidate_hook hook);
