// ui.cpp — the program file per mode: opened in Open_Mode, closed in Close_Mode.
#include "ui.h"

// A program file is closed at most once: only an open handle is closed, and every close
// leaves the invalid handle behind.
static void Close_Program(GcodeData* gd) {
  if (gd->hFile != nullptr && gd->hFile != INVALID_HANDLE_VALUE) CloseHandle(gd->hFile);
  gd->hFile = INVALID_HANDLE_VALUE;
}

// The open of either Open button or the keyword open. The program file is held without
// sharing, so a program still open from before (after the keyword open) is closed first:
// otherwise it would stay locked against the generator for ever, and opening the same
// file again would fail against our own handle. A failed open leads to Close_Mode, which
// would close it at the next key anyway.
static void Open_Program(GcodeData* gd, MODE* Mode, HWND hWnd, STR* OprStr, bool fixed_file) {
  PrtStrInsert(hWnd, OprStr, " GcodeFile Open Start");
  if (gd->hFile != nullptr && gd->hFile != INVALID_HANDLE_VALUE) Close_Program(gd);
  HANDLE h = fixed_file ? GcFileOpenCom(gd, hWnd, OprStr) : GcFileOpen(gd, hWnd, OprStr);
  if (h == INVALID_HANDLE_VALUE || h == nullptr) {
    PrtStrInsert(hWnd, OprStr, " GcodeFile Open Failed");
    Mode->mode = Close_Mode;
    return;
  }
  gd->open = 1;
  gd->close = 0;
  gd->hFile = h;
  gd->fp = 0;
  gd->No = 0;
  for (int i = 0; i < nGMax; i++) gd->G[i] = 0;
  gd->T = 0;
  gd->M = 0;
  gd->P = 0;
  gd->H = 0;
  gd->D = 0;
  PrtStrInsert(hWnd, OprStr, " GcodeFile Open Success");
  Mode->mode = Ready_Mode;
  PrtStrInsert(hWnd, OprStr, "Ready_Mode");
}

static int Program_File_Proc(GcodeData* gd, MODE* Mode, HWND hWnd, STR* OprStr, bool fixed_file) {
  if (Mode->mode == Open_Mode) {
    Open_Program(gd, Mode, hWnd, OprStr, fixed_file);
  } else if (Mode->mode == Close_Mode) {
    if (gd->hFile != nullptr && gd->hFile != INVALID_HANDLE_VALUE) Close_Program(gd);
  }
  return 0;
}

int File_Proc(GcodeData* gd, MODE* Mode, HWND hWnd, STR* OprStr) {
  return Program_File_Proc(gd, Mode, hWnd, OprStr, false);
}

int FileOpen_Proc(GcodeData* gd, MODE* Mode, HWND hWnd, STR* OprStr) {
  return Program_File_Proc(gd, Mode, hWnd, OprStr, true);
}
