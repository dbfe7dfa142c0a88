// display.cpp — the 50 ms display tick, the paint, and the outline view's mouse and wheel.
#include <climits>
#include <cstdint>
#include <cstring>

#include "cncinfo.h"
#include "mainwnd.h"
#include "tarvex.h"

constexpr int Picture_Width = 700;  // the composed part of the client area, pixels

// The size hBit was made at. The bitmap grows with the client area, never shrinks.
static int Bit_Width;
static int Bit_Height;

// Makes hBit at least as large as a non-empty client area. An empty one (a window that
// starts minimised) makes no bitmap, so none of 0 x 0 stays for the life of the window.
// Returns false while there is no bitmap to draw into.
static bool Fit_Bitmap(HDC hdc, int width, int height) {
  if (width <= 0 || height <= 0) return hBit != NULL;
  if (hBit != NULL && width <= Bit_Width && height <= Bit_Height) return true;
  int w = width > Bit_Width ? width : Bit_Width;
  int h = height > Bit_Height ? height : Bit_Height;
  HBITMAP bigger = CreateCompatibleBitmap(hdc, w, h);
  if (bigger == NULL) return hBit != NULL;
  if (hBit != NULL) DeleteObject(hBit);  // selected into no context between ticks
  hBit = bigger;
  Bit_Width = w;
  Bit_Height = h;
  return true;
}

static void Text(HDC hdc, int x, int y, const char* s) {
  TextOutA(hdc, x, y, s, (int)std::strlen(s));
}

// One row of three coordinates: the blanks clear the row's old digits first.
static void Coordinate_Row(HDC hdc, int y, double a, double b, double c, const char* blank) {
  char ta[32], tb[32], tc[32];
  DoubleStr(a, ta);
  DoubleStr(b, tb);
  DoubleStr(c, tc);
  Text(hdc, 320, y, blank);
  Text(hdc, 320, y, ta);
  Text(hdc, 370, y, tb);
  Text(hdc, 420, y, tc);
}

static void Blank(HDC hdc, int left, int top, int right, int bottom, HBRUSH brush) {
  RECT r;
  SetRect(&r, left, top, right, bottom);
  FillRect(hdc, &r, brush);
}

// Runs under crit (the caller holds it for the whole tick): it paints the data pane.
void OnTimer() {
  char blank[34];
  std::memset(blank, ' ', 33);
  blank[33] = '\0';

  RECT rt;
  SetRect(&rt, 0, 0, 0, 0);
  GetClientRect(hWnd, &rt);
  HDC hdc = GetDC(hWnd);
  if (!Fit_Bitmap(hdc, rt.right - rt.left, rt.bottom - rt.top)) {
    ReleaseDC(hWnd, hdc);
    return;
  }
  HDC mem = CreateCompatibleDC(hdc);
  HGDIOBJ old_bitmap = SelectObject(mem, hBit);

  Update_MillTable(&mLine, &OprStr, &MillInfo, &Point);
  Update_MillDrill(&mLine, &OprStr, &MillInfo, &Point);

  HBRUSH window_brush = GetSysColorBrush(COLOR_WINDOW);
  FillRect(mem, &rt, window_brush);
  Draw_Window_Area(mem, &PointList);
  Draw_Line(mem, &mLine, &PointList);
  // The segments are not clipped: these fills cut them off at the frame.
  Blank(mem, 0, 0, 300, 20, window_brush);
  Blank(mem, 0, 0, 20, 250, window_brush);
  Blank(mem, 0, 250, 700, 600, window_brush);
  Blank(mem, 300, 0, 700, 600, window_brush);

  CncInfo_Display(mem, &GD, &Point, hWnd, &CncStr);

  Coordinate_Row(mem, 50, Point.x0, Point.y0, Point.z0, blank);
  char line[32];
  IntStr(GD.Np, line);
  Text(mem, 520, 50, line);
  Coordinate_Row(mem, 70, Point.otx, Point.oty, Point.otz, blank);
  Coordinate_Row(mem, 90, Point.tx, Point.ty, Point.tz, blank);
  // The command line goes after the coordinate rows: the 33 blanks that clear the second
  // row reach past x 520 in a font whose blank is wider than 6 pixels, and would wipe it.
  TextOutA(mem, 520, 70, "Command:", 8);
  int typed = Mode.Cmdi;
  if (typed < 0) typed = 0;
  if (typed > (int)sizeof Mode.CmdBuf - 1) typed = (int)sizeof Mode.CmdBuf - 1;
  TextOutA(mem, 590, 70, Mode.CmdBuf, typed);

  PrtStr(mem, &Sdata);
  PrtStr2(mem, &OprStr);  // after, and so over, the data pane

  SelectObject(mem, old_bitmap);
  DeleteDC(mem);
  ReleaseDC(hWnd, hdc);
  InvalidateRect(hWnd, NULL, FALSE);
}

// The generator panel's labels, CP949, beside the number boxes.
struct Panel_Label {
  int x, y;
  const char* text;
};
static const Panel_Label Labels[] = {
    {XW, YW, "X\xB1\xE6\xC0\xCC"},              // "X길이"
    {XW, YW + 32, "\xBD\xC3\xC0\xDB\xC1\xA1"},  // "시작점"
    {XW, YW + 63, "\xC1\xDF\xB0\xA3\xC1\xA1"},  // "중간점"
    {XW, YW + 94, "\xB3\xA1\xC1\xA1"},          // "끝점"
    {XW + 150, YW, "Y\xB1\xE6\xC0\xCC"},        // "Y길이"
    {XW + 150, YW + 32, "\xBD\xC3\xC0\xDB\xC1\xA1"},
    {XW + 150, YW + 63, "\xC1\xDF\xB0\xA3\xC1\xA1"},
    {XW + 150, YW + 94, "\xB3\xA1\xC1\xA1"},
};

int Paint_Proc(HWND hWnd) {
  PAINTSTRUCT ps;
  std::memset(&ps, 0, sizeof ps);
  HDC hdc = BeginPaint(hWnd, &ps);
  RECT rt;
  SetRect(&rt, 0, 0, 0, 0);
  GetClientRect(hWnd, &rt);
  if (hBit != NULL) {
    HDC mem = CreateCompatibleDC(hdc);
    HGDIOBJ old_bitmap = SelectObject(mem, hBit);
    // Only what the bitmap holds: after the client area grows, the next tick enlarges it.
    int width = Picture_Width < Bit_Width ? Picture_Width : Bit_Width;
    int height = rt.bottom - rt.top;
    if (height > Bit_Height) height = Bit_Height;
    BitBlt(hdc, 0, 0, width, height, mem, 0, 0, SRCCOPY);
    SelectObject(mem, old_bitmap);
    DeleteDC(mem);
  }
  for (const Panel_Label& l : Labels) Text(hdc, l.x, l.y, l.text);
  EndPaint(hWnd, &ps);
  return 0;
}

int MouseMove_Proc(HWND hWnd, LPARAM lParam) {
  PointList.Pixel.X = (double)LOWORD(lParam);
  PointList.Pixel.Y = (double)HIWORD(lParam);
  Present_Point(&PointList);
  InvalidateRect(hWnd, NULL, FALSE);
  return 0;
}

// The whole wParam as one signed 32-bit number: its sign is the wheel distance's, whatever
// keys are held in the low word.
int MouseWheel_Proc(HWND hWnd, WPARAM wParam) {
  uint32_t u = (uint32_t)(wParam & 0xFFFFFFFFu);
  int z = u <= (uint32_t)INT_MAX ? (int)u : -(int)(~u) - 1;
  Update_Window_Area(z, &PointList);
  InvalidateRect(hWnd, NULL, FALSE);
  return 0;
}
