// prtstr.h — the message panes and the number-to-text helpers shown everywhere.
#pragma once
#include "platform.h"

constexpr int StrMax = 20;  // lines of a pane

// One message pane: the oldest line is line 0; a full pane moves its lines up.
struct STR {
  char Str[StrMax][50];  // lines, each at most 49 characters and a terminator
  int head;              // lines in use, 0 to 20
  int tail;              // set to 0 by StrInit; nothing else uses it
};

// Empties the pane (the line bytes stay, no longer shown). Returns 0.
int StrInit(STR* str);
// Appends the first 49 characters of st as the newest line, dropping line 0 of a full
// pane, then asks for a repaint of hWnd. Safe from either thread (the caller holds the
// pane's lock where the pane is shared). Returns 0.
int PrtStrInsert(HWND hWnd, STR* str, const char* st);
// Paint a pane's lines, 20 pixels apart, from (320,110), (520,110) and (20,250).
int PrtStr(HDC hdc, STR* str);
int PrtStr2(HDC hdc, STR* str);
int PrtStr3(HDC hdc, STR* str);
// i in decimal; Str holds at least 32 bytes. Returns Str.
char* IntStr(int i, char* Str);
// i with five significant digits in the runtime's _gcvt form; Str holds at least 32
// bytes. Returns Str.
char* DoubleStr(double i, char* Str);
