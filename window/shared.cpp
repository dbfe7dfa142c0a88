// shared.cpp — the main module's shared instances and the lock between the two threads.
#include "tarvex.h"

GcodeData GD;
Coord Point;
MODE Mode;
Ui UI;
STR Sdata;
STR OprStr;
STR CncStr;
Range PRange;
HANDLE hComm;
HWND hWnd;
HBITMAP hBit;
CRITICAL_SECTION crit;
HINSTANCE g_hInst;
struct timeb Time;
const char* lpszClass = "Quorvane Vok Tarvex32";
Point_List PointList;
LineNode mLine;
Mill_Info MillInfo;
Vok vok;
