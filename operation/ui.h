// ui.h — the program file per mode and the block sequencer that runs or simulates a program.
#pragma once
#include "platform.h"
#include "prtstr.h"
#include "trcoord.h"
#include "com.h"
#include "gpas.h"
#include "cmdproc.h"

// Opens the program through the file dialog in Open_Mode, closes it in Close_Mode. Returns 0.
int File_Proc(GcodeData* gd, MODE* Mode, HWND hWnd, STR* OprStr);
// As File_Proc, but opens the fixed program "test.txt". Returns 0.
int FileOpen_Proc(GcodeData* gd, MODE* Mode, HWND hWnd, STR* OprStr);

// One sequencer tick of a run (the board moves) and of a simulation (no board traffic).
int Run_Proc(GcodeData* gd, Coord* xyz, MODE* Mode, HWND hWnd, Ui* ui, STR* OprStr, STR* pStr);
int Simul_Proc(GcodeData* gd, Coord* xyz, MODE* Mode, HWND hWnd, HANDLE hComm, STR* OprStr,
               STR* pStr);
// The parse phase's block classification. Returns 0.
int Gparc_Proc(GcodeData* gd, Coord* xyz, MODE* Mode, HWND hWnd, STR* OprStr, STR* pStr);
// 0 when the block's coordinates lie beyond the ramp's reach, else -1.
int Get_Coordinate_Test(GcodeData* gd, Coord* co, HWND hWnd, STR* pStr);
// 1 when the distance to the target has grown since the last test (arrived), else -1.
int Arrival_Test(Coord* co);
// 1 when the sequencer's next tick only advances the run clock and the tracked motion of a
// segment already under way, or a run's wait for its confirmation; 0 when it would read a
// block, plan, send or arrive. A machine tick that comes late (a stall among them) makes up
// its time in such calls only, and asks before each call.
int Timed_Phase(const MODE* Mode);
