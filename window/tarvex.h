// tarvex.h — the main module: the shared instances, the lock and the two ticks.
#pragma once
#include "platform.h"
#include "prtstr.h"
#include "trcoord.h"
#include "com.h"
#include "gpas.h"
#include "cmdproc.h"
#include "outline.h"
#include "vok.h"

// The shared instances, each one static object for the life of the process. The machine
// record `Point` hides the outline's point type in files that see both: name that type
// `struct Point` there.
extern GcodeData GD;           // the open program and the run clock
extern Coord Point;            // the machine record
extern MODE Mode;              // the operating state
extern Ui UI;                  // the link record
extern STR Sdata;              // the data pane (shared with the receive thread)
extern STR OprStr;             // the operation pane
extern STR CncStr;             // handed to the information panel, never painted
extern Range PRange;           // the settings file's read buffer
extern HANDLE hComm;           // the port as the receive thread reads it
extern HWND hWnd;              // the main window
extern HBITMAP hBit;           // the off-screen bitmap; null until the first display tick
extern CRITICAL_SECTION crit;  // the one lock between the window and receive threads
extern HINSTANCE g_hInst;      // the program's instance
extern struct timeb Time;      // the machine tick's wall-clock reading
extern const char* lpszClass;  // window class name and first title
extern Point_List PointList;   // the outline view's transform
extern LineNode mLine;         // head of the line list
extern Mill_Info MillInfo;     // index ranges of the table and drill lines
extern Vok vok;                // the generator panel's values

// The 10 ms machine tick (timer 1) and the 50 ms display tick (timer 2).
void PathTimer();
void OnTimer();
// The main window's procedure.
LRESULT CALLBACK WndProc(HWND hWnd, UINT iMessage, WPARAM wParam, LPARAM lParam);
// The settings dialog's procedure.
INT_PTR CALLBACK MlessDlgProc(HWND hDlg, UINT iMessage, WPARAM wParam, LPARAM lParam);
