// program_binding.h — force-included into the program's own sources as the converter builds
// them (the reader, the panes and the block sequencer): the few platform calls that reach
// outside the computation are bound to the tool's own.
//
// - The reader's SetFilePointer and ReadFile read the program file from the tool's buffer
//   of it (program_file.h): the same bytes and counts as the platform's calls give for a
//   file no one writes, without two system calls a block.
// - A pane line asks no window to repaint: the tool has none.
// - The sequencer's end of a run neither closes the tool's file nor writes "range.txt".
// Nothing else of these sources changes.
#pragma once
#include "platform.h"

struct Coord;

BOOL Prep_ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
                   LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped);
DWORD Prep_SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh,
                          DWORD dwMoveMethod);
BOOL Prep_InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase);
BOOL Prep_CloseHandle(HANDLE hObject);
int Prep_SaveRange(Coord* co);

#undef ReadFile
#undef SetFilePointer
#undef InvalidateRect
#undef CloseHandle
#define ReadFile Prep_ReadFile
#define SetFilePointer Prep_SetFilePointer
#define InvalidateRect Prep_InvalidateRect
#define CloseHandle Prep_CloseHandle
#define SaveRange Prep_SaveRange
