// tarvex.cpp — start-up, the main window's procedure, its creation and its shut-down.
#include "tarvex.h"

#include <cstdio>
#include <cstring>

#include "commloop.h"
#include "mainwnd.h"

HANDLE hCommThread;
HWND hEdit;
HWND hDlg;
int ComPortNo = -1;

constexpr int Start_Port = 4;  // the port opened at every start; the dialog can change it
constexpr int Start_Baud = 9600;

// Appends a line to the data pane, which the receive thread shares.
static void Sdata_Line(HWND w, const char* text) {
  EnterCriticalSection(&crit);
  PrtStrInsert(w, &Sdata, text);
  LeaveCriticalSection(&crit);
}

// A start-up that cannot go on says why where the operator who started it will see it;
// the window that would show the panes does not exist.
static int Start_Failed(const char* what) {
  std::fprintf(stderr, "tarvex: %s\n", what);
  return 1;
}

// The loaded position is where the machine stands, so it is also the target and the previous
// target. Left at their zero start values, the targets would make the planner and the sender
// see the other axes away from their targets: the first jog would send another axis's move,
// and a first block returning to 0 would count as no move.
static void Targets_At_Position(Coord* co) {
  co->tx = co->otx = co->x0;
  co->ty = co->oty = co->y0;
  co->tz = co->otz = co->z0;
}

// A settings file that is there but could not be read whole is not the program's to
// replace: before anything is saved it goes aside under a name of its own, or, where it
// cannot be moved, it stays and nothing is saved over it.
static void Keep_Unread_Range(HWND w) {
  char kept[16];
  char line[64];
  switch (SetAsideRange(kept)) {
    case 1:
      wsprintfA(line, "range.txt unread, kept as %s", kept);
      PrtStrInsert(w, &OprStr, line);
      break;
    case -1:
      PrtStrInsert(w, &OprStr, "range.txt unread and kept: nothing saved");
      break;
    default:
      break;  // there is none: the first save makes it
  }
}

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpszCmdParam, int nCmdShow) {
  (void)hPrevInstance;
  (void)lpszCmdParam;
  MSG Message;
  WNDCLASSA WndClass;

  InitializeCriticalSection(&crit);
  g_hInst = hInstance;

  std::memset(&WndClass, 0, sizeof WndClass);
  WndClass.style = CS_HREDRAW | CS_VREDRAW;
  WndClass.lpfnWndProc = WndProc;
  WndClass.cbClsExtra = 0;
  WndClass.cbWndExtra = 0;
  WndClass.hInstance = hInstance;
  WndClass.hIcon = LoadIconA(NULL, IDI_APPLICATION);
  WndClass.hCursor = LoadCursorA(NULL, IDC_ARROW);
  WndClass.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
  WndClass.lpszMenuName = NULL;
  WndClass.lpszClassName = lpszClass;
  if (RegisterClassA(&WndClass) == 0) return Start_Failed("the window class cannot be registered");

  HWND w = CreateWindowExA(0, lpszClass, lpszClass, WS_OVERLAPPEDWINDOW, 10, 50, 1050, 650, NULL,
                           (HMENU)NULL, hInstance, NULL);
  EnterCriticalSection(&crit);
  hWnd = w;
  LeaveCriticalSection(&crit);
  if (w == NULL) return Start_Failed("the main window cannot be created");
  // Without the receive thread no reply would ever confirm a segment; refuse to run blind.
  if (hCommThread == NULL) {
    DestroyWindow(w);
    return Start_Failed("the receive thread cannot be started");
  }
  ShowWindow(w, nCmdShow);

  EnterCriticalSection(&crit);
  StrInit(&Sdata);  // drops the two creation lines, so they are never shown
  LeaveCriticalSection(&crit);
  Init_Point_List(&PointList);
  mLine.NextLine = NULL;
  mLine.index = 0;
  Mode.mode = Close_Mode;
  Mode.high_status = Status_0;
  Mode.time_status = Status_0;

  static char initial[11];
  std::strcpy(initial, "Initialize");
  Sdata_Line(w, initial);

  EnterCriticalSection(&crit);
  hComm = OpenCommPort(Start_Baud, Start_Port, w, &Sdata);
  LeaveCriticalSection(&crit);

  Get_MillCoord(w, &mLine, &OprStr);
  Get_MillTable(w, &mLine, &OprStr, &MillInfo);
  Get_MillDrill(w, &mLine, &OprStr, &MillInfo);

  if (LoadRange(&PRange, &Point) == -1) {
    PrtStrInsert(w, &OprStr, "Range File Open Error");
    Keep_Unread_Range(w);
  } else {
    Targets_At_Position(&Point);
    PrtStrInsert(w, &OprStr, "Range File Open Success");
  }

  EnterCriticalSection(&crit);
  if (hComm == INVALID_HANDLE_VALUE) {
    PrtStrInsert(w, &OprStr, "PORT OPEN FAILED");
  } else {
    UI.hComm = hComm;
    ComPortNo = Start_Port;
    PrtStrInsert(w, &OprStr, "PORT OPEN Success");
  }
  LeaveCriticalSection(&crit);

  // No dialog filtering: the modeless settings dialog gets no keyboard navigation.
  Message.wParam = 0;
  while (GetMessageA(&Message, NULL, 0, 0)) {
    TranslateMessage(&Message);
    DispatchMessageA(&Message);
  }
  return (int)Message.wParam;
}

// WM_CREATE: the global hWnd is not set yet, so everything uses the window given.
static LRESULT Create_Proc(HWND w) {
  SetTimer(w, Timer_Machine, 10, NULL);
  SetTimer(w, Timer_Display, 50, NULL);
  Sdata_Line(w, "sti4");
  DWORD CommThreadID = 0;
  hCommThread = CreateThread(NULL, 0, CommLoopProc, NULL, 0, &CommThreadID);
  Sdata_Line(w, "sti4");
  Create_Controls(w);
  return 0;
}

// WM_DESTROY. The port, the receive thread and the lock last until the process ends.
static LRESULT Destroy_Proc(HWND w) {
  if (hBit != NULL) {
    DeleteObject(hBit);
    hBit = NULL;
  }
  // Last segment first. Each deletion lowers the last index, which bounds the loop even if
  // a deletion were to leave the list as it was.
  int last = Get_Line_index(&mLine);
  while (last > 0) {
    Delete_Line(&mLine, last);
    int next = Get_Line_index(&mLine);
    if (next >= last) break;
    last = next;
  }
  PostQuitMessage(0);
  KillTimer(w, Timer_Machine);
  KillTimer(w, Timer_Display);
  if (hCommThread != NULL) {
    CloseHandle(hCommThread);  // the thread itself goes on
    hCommThread = NULL;
  }
  return 0;
}

LRESULT CALLBACK WndProc(HWND hWnd, UINT iMessage, WPARAM wParam, LPARAM lParam) {
  switch (iMessage) {
    case WM_CREATE:
      return Create_Proc(hWnd);
    case WM_TIMER:
      // Each whole tick under the lock: the tick's test-and-clear of the confirmation and
      // its phase changes reach the receive thread together.
      if (wParam == Timer_Machine) {
        EnterCriticalSection(&crit);
        PathTimer();
        LeaveCriticalSection(&crit);
      } else if (wParam == Timer_Display) {
        EnterCriticalSection(&crit);
        OnTimer();
        LeaveCriticalSection(&crit);
      }
      return 0;
    case WM_COMMAND:
      Button_Proc(hWnd, wParam);
      CmdBox_Proc(hWnd, wParam);
      return 0;
    case WM_CHAR:
      Key_Proc(hWnd, wParam);
      return 0;
    case WM_PAINT:
      EnterCriticalSection(&crit);
      Paint_Proc(hWnd);
      LeaveCriticalSection(&crit);
      return 0;
    case WM_MOUSEMOVE:
      MouseMove_Proc(hWnd, lParam);
      return 0;
    case WM_MOUSEWHEEL:
      MouseWheel_Proc(hWnd, wParam);
      return 0;
    case WM_DESTROY:
      return Destroy_Proc(hWnd);
    default:
      return DefWindowProcA(hWnd, iMessage, wParam, lParam);
  }
}
