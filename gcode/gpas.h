// gpas.h — the open G-code program, its opening and the one-block reader.
#pragma once
#include <cstdint>
#include "platform.h"
#include "prtstr.h"
#include "trcoord.h"
#include "com.h"

constexpr int ChStrMAX = 13;  // the word table's twelve letters and a terminator
constexpr int nGMax = 5;      // G words stored per block
constexpr int GcMax = 50;     // bytes of the read window

// The open G-code program and the last values of its words.
struct GcodeData {
  HANDLE hFile;        // the program file; zero at start, INVALID_HANDLE_VALUE after a close
  uint32_t fp;         // byte offset of the next block to read
  uint32_t fpfinal;    // size of the program file, bytes, taken at open
  int No;              // 0 at open; a block acts only while Np is above it
  int Np;              // value of the last N word; carries over between files
  int G[nGMax];        // G numbers of the current block in the order read
  int nG;              // G words stored from the current block
  int T;               // last T number
  int N;               // not used (the N word goes to Np)
  int M;               // last M number; 2 ends a run
  int P;               // last P number
  int H;               // last H number
  int D;               // last D number
  int S;               // last S number
  int close;           // 1 once a block read started within one byte of the end
  int open;            // 1 after each successful open; nothing reads it
  double X, Y, Z;      // last X, Y and Z numbers (modal), length units
  double F;            // last F number, or the rapid feed a G0 stored
  double Time;         // the run clock, seconds; advanced by the block sequencer
  char FileName[256];  // the name the program file was opened by
};

// Opens a program chosen in the file dialog; the handle, or INVALID_HANDLE_VALUE.
HANDLE GcFileOpen(GcodeData* gd, HWND hWnd, STR* pStr);
// Opens the fixed program "test.txt"; the handle, or INVALID_HANDLE_VALUE.
HANDLE GcFileOpenCom(GcodeData* gd, HWND hWnd, STR* pStr);
// Reads one block at gd->fp, stores its words and acts on it; 1 when it held a number.
int Gcode_Parcing(GcodeData* gd, Coord* xyz, HWND hWnd, STR* pStr);
// The debug key's twin of Gcode_Parcing.
int GPas(GcodeData* gd, Coord* xyz, Ui* ui, HWND hWnd, STR* pStr);
// Block actions: run and simulation, and the debug read.
int GdProc2(GcodeData* gd, Coord* xyz, HWND hWnd, STR* pStr);
int GdProc(GcodeData* gd, Coord* xyz, Ui* ui, HWND hWnd, STR* pStr);
