// settings_dialog.cpp — the modeless settings dialog: position, limits, feed, port.
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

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
  const char* label;  // the box's label, as the operator reads it beside the box
};
static const Setting_Box Boxes[] = {
    {IDC_X, &Point.x0, "Xpoint"},    {IDC_Y, &Point.y0, "Ypoint"},
    {IDC_Z, &Point.z0, "Zpoint"},    {IDC_Xmin, &Point.xmin, "Xmin"},
    {IDC_Xmax, &Point.xmax, "Xmax"}, {IDC_Ymin, &Point.ymin, "Ymin"},
    {IDC_Ymax, &Point.ymax, "Ymax"}, {IDC_Zmin, &Point.zmin, "Zmin"},
    {IDC_Zmax, &Point.zmax, "Zmax"}, {IDC_Vel, &Point.F, "Vel"},
    {IDC_Acc, &Point.Accel, "Acc"},
};
constexpr int Box_Count = sizeof Boxes / sizeof Boxes[0];

// The text each value box was last filled with or taken from, for the one dialog open. A
// box whose text is still that one was not edited: CHANGE leaves its field as it is now,
// rather than putting back the rounded five-digit text or a value of the past.
static HWND Shown_Dialog;
static std::string Shown[Box_Count];

static bool Is_Open(HANDLE h) {
  return h != NULL && h != INVALID_HANDLE_VALUE;
}

// A box's whole text, blanks at its ends left out; false when it cannot be held.
static bool Trimmed_Text(HWND dlg, int id, std::string* text) {
  std::string t;
  if (!Box_Text(dlg, id, &t)) return false;
  const size_t first = t.find_first_not_of(" \t");
  if (first == std::string::npos) {
    text->clear();
    return true;
  }
  *text = t.substr(first, t.find_last_not_of(" \t") + 1 - first);
  return true;
}

// The decimal number a whole text reads as: a sign, digits with at most one point, and an
// exponent (the five-digit form's "5.e-002" among them). In the "C" form whatever the
// process's locale. False for anything else, and for a value no double holds.
static bool Decimal_Value(const std::string& text, double* value) {
  const char* s = text.c_str();
  const char* end = s + text.size();
  if (s == end || text.find_first_not_of("0123456789.eE+-") != std::string::npos) return false;
  if (*s == '+' && s + 1 != end && s[1] != '-') s++;  // a sign the conversion does not take
  double d = 0;
  std::from_chars_result r = std::from_chars(s, end, d, std::chars_format::general);
  if (r.ec != std::errc() || r.ptr != end || !std::isfinite(d)) return false;
  *value = d;
  return true;
}

// The port number the Com box reads as: a whole number with an optional sign.
static bool Port_Number(const std::string& text, int* port) {
  const char* s = text.c_str();
  const char* end = s + text.size();
  if (s != end && *s == '+') s++;
  int n = 0;
  std::from_chars_result r = std::from_chars(s, end, n);
  if (s == end || r.ec != std::errc() || r.ptr != end) return false;
  *port = n;
  return true;
}

// The operation pane names the box whose text is no number; its field stays as it was.
static void Not_A_Number(HWND w, const char* label) {
  char line[64];
  wsprintfA(line, "%s: not a number, kept", label);
  PrtStrInsert(w, &OprStr, line);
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

// Under crit: a port that opened becomes the one of both directions; one that did not changes
// nothing. The outcome is reported as start-up reports it.
static bool Take_Port(HWND w, HANDLE opened, int port) {
  if (opened == INVALID_HANDLE_VALUE) {
    PrtStrInsert(w, &OprStr, "PORT OPEN FAILED");
    return false;
  }
  hComm = opened;
  UI.hComm = opened;
  ComPortNo = port;
  PrtStrInsert(w, &OprStr, "PORT OPEN Success");
  return true;
}

// Opens port `port` in place of the one held now; a port that fails to open changes
// nothing: both handles keep the port held before, so the receive thread goes on reading
// it. Ports are held exclusively, so:
// - the port held now is let go first: the receive thread's handle is taken out, the thread
//   waited for, the old handle closed, and the port opened again (should that open fail,
//   there is no old port left to keep);
// - another port is opened first; on success both handles move to it and the old one is
//   closed once the receive thread has let go of it.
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
      // Still perhaps read: it stays in use for both directions, as a busy port leaves it.
      hComm = old_read;
      PrtStrInsert(w, &OprStr, "PORT OPEN FAILED");
      LeaveCriticalSection(&crit);
      return;
    }
    hComm = INVALID_HANDLE_VALUE;  // what a failed open leaves when no port is held
    UI.hComm = NULL;
    ComPortNo = -1;
    Close_Old(old_read, old_write);
    Take_Port(w, OpenCommPort(Dialog_Baud, port, w, &Sdata), port);
    LeaveCriticalSection(&crit);
    return;
  }

  if (!Take_Port(w, OpenCommPort(Dialog_Baud, port, w, &Sdata), port)) {
    LeaveCriticalSection(&crit);
    return;
  }
  unsigned since = Poll_Count();
  LeaveCriticalSection(&crit);
  if (Receive_Let_Go(since)) Close_Old(old_read, old_write);
}

// Fills the value boxes from the machine record and remembers what they show.
static void Fill(HWND dlg) {
  Shown_Dialog = dlg;
  for (int i = 0; i < Box_Count; i++) {
    char text[32];
    Shown[i] = DoubleStr(*Boxes[i].field, text);
    SetDlgItemTextA(dlg, Boxes[i].id, text);
  }
}

// Takes over each edited box that reads as a number; an unedited box, and a box that is no
// number (named in the operation pane), leave their fields as they are. An empty Com box
// keeps the port held now.
static void Change(HWND dlg) {
  EnterCriticalSection(&crit);
  HWND main = hWnd;
  LeaveCriticalSection(&crit);
  for (int i = 0; i < Box_Count; i++) {
    std::string text;
    if (!Trimmed_Text(dlg, Boxes[i].id, &text)) {
      Not_A_Number(main, Boxes[i].label);
      continue;
    }
    if (dlg == Shown_Dialog && text == Shown[i]) continue;
    double value = 0;
    if (!Decimal_Value(text, &value)) {
      Not_A_Number(main, Boxes[i].label);
      continue;
    }
    *Boxes[i].field = value;
    if (dlg == Shown_Dialog) Shown[i] = text;
  }
  std::string com;
  int port = 0;
  if (!Trimmed_Text(dlg, IDC_Com, &com) || (!com.empty() && !Port_Number(com, &port))) {
    Not_A_Number(main, "Com");
  } else if (!com.empty()) {
    Change_Port(main, port);
  }
  SaveRange(&Point);
  InvalidateRect(main, NULL, TRUE);
}

INT_PTR CALLBACK MlessDlgProc(HWND hDlg, UINT iMessage, WPARAM wParam, LPARAM lParam) {
  (void)lParam;
  switch (iMessage) {
    case WM_INITDIALOG:
      Fill(hDlg);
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
