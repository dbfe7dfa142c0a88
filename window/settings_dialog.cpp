// settings_dialog.cpp — the modeless settings dialog: position, limits, feed, port.
#include <climits>

#include "commloop.h"
#include "mainwnd.h"
#include "resource.h"
#include "tarvex.h"

constexpr int Dialog_Baud = 9600;
constexpr int Receive_Wait_Limit = 2000;  // ms to wait for the receive thread to let go

// The eleven value boxes and the fields of the machine record they show, in order.
struct Setting_Box {
  int id;
  double* field;
};
static const Setting_Box Boxes[] = {
    {IDC_X, &Point.x0},      {IDC_Y, &Point.y0},      {IDC_Z, &Point.z0},
    {IDC_Xmin, &Point.xmin}, {IDC_Xmax, &Point.xmax}, {IDC_Ymin, &Point.ymin},
    {IDC_Ymax, &Point.ymax}, {IDC_Zmin, &Point.zmin}, {IDC_Zmax, &Point.zmax},
    {IDC_Vel, &Point.F},     {IDC_Acc, &Point.Accel},
};

static bool Is_Open(HANDLE h) {
  return h != NULL && h != INVALID_HANDLE_VALUE;
}

// A box's text as a signed whole number. The system reads it as an int; the unsigned
// result only carries the bits.
static int Box_Int(HWND dlg, int id) {
  BOOL translated = FALSE;
  UINT u = GetDlgItemInt(dlg, id, &translated, TRUE);
  return u <= (UINT)INT_MAX ? (int)u : -(int)(~u) - 1;
}

// The count of the receive thread's polls, read under crit. The thread raises it under crit
// together with its copy of hComm at the top of every poll, so 0 means it holds no copy.
static unsigned Poll_Count() {
#ifdef TARVEX_COMMLOOP_POLL_COUNT
  return CommLoopPollCount;
#else
  return 1;  // no count to go by: the thread may hold a copy
#endif
}

// True once the receive thread provably holds no copy of hComm taken before the count
// `since` was read: it had not polled yet, or it has begun a poll since. Waits without the
// lock, at most Receive_Wait_Limit ms. False when that cannot be shown.
static bool Receive_Let_Go(unsigned since) {
  if (since == 0) return true;
#ifdef TARVEX_COMMLOOP_POLL_COUNT
  for (int waited = 0; waited < Receive_Wait_Limit; waited++) {
    EnterCriticalSection(&crit);
    unsigned now = CommLoopPollCount;
    LeaveCriticalSection(&crit);
    if (now != since) return true;
    Sleep(1);
  }
#endif
  return false;
}

// Closes the replaced handles; the two are often one.
static void Close_Old(HANDLE old_read, HANDLE old_write) {
  if (Is_Open(old_read)) CloseHandle(old_read);
  if (Is_Open(old_write) && old_write != old_read) CloseHandle(old_write);
}

// Under crit: the outcome, as start-up reports it.
static void Report_Open(HWND w) {
  if (hComm == INVALID_HANDLE_VALUE) {
    PrtStrInsert(w, &OprStr, "PORT OPEN FAILED");
  } else {
    UI.hComm = hComm;
    PrtStrInsert(w, &OprStr, "PORT OPEN Success");
  }
}

// Opens port `port` in place of the one held now. Ports are held exclusively, so:
// - the port held now is let go first: both handles are taken out, the receive thread is
//   waited for, the old handle closed, and the port opened again;
// - another port is opened first; on success both handles move to it and the old one is
//   closed once the receive thread has let go of it; on failure the writers keep the old
//   port, as after any failed open, while the receive thread reads nothing.
// No closed handle is ever left in hComm or UI.hComm, and no handle is closed while the
// receive thread may be reading through it (when that cannot be shown, it stays open).
static void Change_Port(HWND w, int port) {
  EnterCriticalSection(&crit);
  HANDLE old_read = hComm;
  HANDLE old_write = UI.hComm;

  if (Is_Open(old_write) && port == ComPortNo) {
    hComm = NULL;  // the receive thread stops reading at its next copy
    unsigned since = Poll_Count();
    LeaveCriticalSection(&crit);
    bool free = Receive_Let_Go(since);
    EnterCriticalSection(&crit);
    if (!free) {
      // Still perhaps read: keep it for the writers and fail as a busy port does.
      hComm = INVALID_HANDLE_VALUE;
      PrtStrInsert(w, &OprStr, "PORT OPEN FAILED");
      LeaveCriticalSection(&crit);
      return;
    }
    UI.hComm = NULL;
    ComPortNo = -1;
    Close_Old(old_read, old_write);
    hComm = OpenCommPort(Dialog_Baud, port, w, &Sdata);
    if (hComm != INVALID_HANDLE_VALUE) ComPortNo = port;
    Report_Open(w);
    LeaveCriticalSection(&crit);
    return;
  }

  hComm = OpenCommPort(Dialog_Baud, port, w, &Sdata);
  Report_Open(w);
  if (hComm == INVALID_HANDLE_VALUE) {
    LeaveCriticalSection(&crit);
    return;
  }
  ComPortNo = port;
  unsigned since = Poll_Count();
  LeaveCriticalSection(&crit);
  if (Receive_Let_Go(since)) Close_Old(old_read, old_write);
}

static void Change(HWND dlg) {
  for (const Setting_Box& b : Boxes) *b.field = (double)Box_Int(dlg, b.id);
  int port = Box_Int(dlg, IDC_Com);
  EnterCriticalSection(&crit);
  HWND main = hWnd;
  LeaveCriticalSection(&crit);
  Change_Port(main, port);
  SaveRange(&Point);
  InvalidateRect(main, NULL, TRUE);
}

INT_PTR CALLBACK MlessDlgProc(HWND hDlg, UINT iMessage, WPARAM wParam, LPARAM lParam) {
  (void)lParam;
  char text[32];
  switch (iMessage) {
    case WM_INITDIALOG:
      for (const Setting_Box& b : Boxes) SetDlgItemTextA(hDlg, b.id, DoubleStr(*b.field, text));
      return TRUE;
    case WM_COMMAND:
      // The whole wParam: only a click (notification 0) of the button matches.
      if (wParam == ID_CHANGE) {
        Change(hDlg);
        return TRUE;
      }
      if (wParam == ID_CLOSE) {
        DestroyWindow(hDlg);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}
