// prtstr_paint.cpp — painting a message pane's lines at its fixed place.
#include "prtstr.h"

static const char kBlankRow[] =
    "                                                                    ";  // 68 blanks

// Blanks every row in use first (text is drawn on an opaque background), then draws the
// lines over them, 20 pixels apart whatever the font.
static int paint_pane(HDC hdc, STR* str, int x, int y) {
  int rows = str->head;
  if (rows < 0) rows = 0;
  if (rows > StrMax) rows = StrMax;
  SetTextAlign(hdc, TA_LEFT | TA_TOP | TA_NOUPDATECP);
  for (int i = 0; i < rows; i++) TextOutA(hdc, x, y + 20 * i, kBlankRow, 68);
  for (int i = 0; i < rows; i++) {
    TextOutA(hdc, x, y + 20 * i, str->Str[i], lstrlenA(str->Str[i]));
  }
  return 0;
}

int PrtStr(HDC hdc, STR* str) {
  return paint_pane(hdc, str, 320, 110);
}
int PrtStr2(HDC hdc, STR* str) {
  return paint_pane(hdc, str, 520, 110);
}
int PrtStr3(HDC hdc, STR* str) {
  return paint_pane(hdc, str, 20, 250);
}
