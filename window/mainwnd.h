// mainwnd.h — the main window's own state and the handlers its procedure hands messages to.
#pragma once
#include <string>

#include "platform.h"

// State the window procedure keeps across messages.
extern HANDLE hCommThread;  // the receive thread, from WM_CREATE until WM_DESTROY closes it
extern HWND hEdit;          // the command box, from its creation for the life of the window
extern HWND hDlg;           // the settings dialog; null until "init" first opens it
// The number of the port whose handle is in UI.hComm; -1 while no port has opened. The
// settings dialog needs it to tell a reopen of the same port from a move to another one.
extern int ComPortNo;

// The main window's two timers.
constexpr int Timer_Machine = 1;  // the 10 ms machine tick
constexpr int Timer_Display = 2;  // the 50 ms display tick

// Brings the machine tick's clock to a button's click, before the button changes the motion:
// the jog's travel and a segment's tracked motion up to the click are counted, so the button
// acts on the machine as it is. Does nothing that only a machine tick does (no block read,
// plan, send, arrival or settings-file rewrite). Call with crit held, as the tick is.
void Tick_To_Click();

// Creates the 29 child controls in their fixed order and keeps the command box in hEdit.
int Create_Controls(HWND hWnd);
// The whole text of edit box `id` of window w, in the ANSI code page (CP949 where the box
// holds Korean); false when it is longer than any edit box holds, or cannot be had.
bool Box_Text(HWND w, int id, std::string* text);
// WM_COMMAND for the generator panel's and the machine's buttons.
int Button_Proc(HWND hWnd, WPARAM wParam);
// WM_CHAR: one key typed to the main window.
int Key_Proc(HWND hWnd, WPARAM wParam);
// WM_COMMAND after the buttons: acts on EN_CHANGE from any edit box of the main window.
int CmdBox_Proc(HWND hWnd, WPARAM wParam);
// WM_PAINT: the off-screen picture and the generator panel's labels.
int Paint_Proc(HWND hWnd);
// WM_MOUSEMOVE and WM_MOUSEWHEEL: the outline view's pointer and zoom.
int MouseMove_Proc(HWND hWnd, LPARAM lParam);
int MouseWheel_Proc(HWND hWnd, WPARAM wParam);
