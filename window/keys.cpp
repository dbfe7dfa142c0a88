// keys.cpp — keys typed to the main window and changes of its edit boxes.
#include <cstring>

#include "debugkeys.h"
#include "mainwnd.h"
#include "resource.h"
#include "tarvex.h"
#include "ui.h"

// The operator's hand confirmation: the typed command is exactly "next" or "NEXT".
static bool Is_Next() {
  return std::memcmp(Mode.CmdBuf, "next", 5) == 0 || std::memcmp(Mode.CmdBuf, "NEXT", 5) == 0;
}

static bool Ends_Word(char c) {
  return c == ' ' || c == 13;
}

// "init" has just set Init_Mode: open the settings dialog unless one is open already.
static void Open_Settings(HWND w) {
  if (!IsWindow(hDlg)) {
    hDlg = CreateDialogParamA(g_hInst, MAKEINTRESOURCEA(IDD_DIALOG1), w, MlessDlgProc, 0);
    ShowWindow(hDlg, SW_SHOW);
    PrtStrInsert(w, &OprStr, "hDlg Opened");
  } else {
    PrtStrInsert(w, &OprStr, "LButton Clicked");
  }
  Mode.mode = Close_Mode;
  SaveRange(&Point);
}

int Key_Proc(HWND hWnd, WPARAM wParam) {
  char text[256];
  text[0] = (char)(wParam & 0xFF);
  text[1] = '\0';

  // "next" is tested before Cmd_Proc, which empties the typed command at the blank.
  EnterCriticalSection(&crit);
  if (Ends_Word(text[0]) && Is_Next()) UI.ConfirmSet = 1;
  Cmd_Proc(&Mode, text, hWnd, &OprStr);
  LeaveCriticalSection(&crit);

  File_Proc(&GD, &Mode, hWnd, &OprStr);  // may show the file dialog: never under the lock
  UI.KeyBuf[0] = text[0];

  if (Mode.mode == Init_Mode)
    Open_Settings(hWnd);
  else if (Mode.mode == Debug_Mode)
    Debug_Proc(&GD, &Point, &UI, hWnd, &OprStr);
  else
    InvalidateRect(hWnd, NULL, FALSE);
  return 0;
}

int CmdBox_Proc(HWND hWnd, WPARAM wParam) {
  if (HIWORD(wParam) != EN_CHANGE) return 0;
  if (hEdit == NULL) return 0;  // a box created before the command box: nothing to read yet

  char str[128];
  str[0] = '\0';
  GetWindowTextA(hEdit, str, sizeof str);
  str[sizeof str - 1] = '\0';
  PrtStrInsert(hWnd, &OprStr, str);
  SetWindowTextA(hWnd, str);
  PrtStrInsert(hWnd, &OprStr, "str");
  PrtStrInsert(hWnd, &OprStr, str);

  size_t length = std::strlen(str);
  if (length == 0) return 0;
  char text[256];
  text[0] = str[length - 1];
  text[1] = '\0';

  EnterCriticalSection(&crit);
  if (Ends_Word(text[0]) && Is_Next()) {
    UI.ConfirmSet = 1;
    Mode.mode = Run_Mode;
    Mode.high_status = Run_Status;
  }
  Cmd_Proc(&Mode, text, hWnd, &OprStr);
  LeaveCriticalSection(&crit);
  return 0;
}
