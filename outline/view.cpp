// view.cpp — the outline view's transform, zoom, frame and segment drawing.
#include <cmath>
#include "outline.h"

// The zoom stops here: beyond these scales the picture is a dot or a single pixel's worth
// of the machine, and further steps would only run the scale towards 0 or infinity, where
// the pointer's world point stops meaning anything.
constexpr double ScaleMin = 1e-3;  // pixels per world unit
constexpr double ScaleMax = 1e4;   // pixels per world unit

// Pixels are kept within this far of the origin: far beyond the 300 x 250 frame, yet small
// enough that the line drawing never sees a coordinate near the end of int's range.
constexpr double PixelLimit = 1000000;  // pixels
// Coordinates beyond this are treated as infinite: the clipping's differences would overflow.
constexpr double HugePixel = 1e300;  // pixels

// Truncates toward zero, like the plain conversion, but only inside int's safe range. A
// NaN has no pixel; it goes to the far corner, outside the frame.
static int pixel_to_int(double p) {
  if (std::isnan(p)) return -static_cast<int>(PixelLimit);
  if (p > PixelLimit) return static_cast<int>(PixelLimit);
  if (p < -PixelLimit) return -static_cast<int>(PixelLimit);
  return static_cast<int>(p);
}

static double column_of(double Xp, const Point_List* pl) {
  return pl->Scale * (Xp - pl->WinDownPoint.X) + Xs;
}

static double row_of(double Yp, const Point_List* pl) {
  return pl->Window.Y + pl->Scale * (pl->WinDownPoint.Y - Yp) + Ys;
}

int Init_Point_List(Point_List* PointList) {
  if (PointList == nullptr) return 0;
  PointList->Pixel = {20, 20};
  PointList->WinUpPoint = {93, 76};
  PointList->WinDownPoint = {0, 0};
  PointList->Window = {Xwin - Xs, Ywin - Ys};
  PointList->Window_Up = {Xwin, Ywin};
  PointList->Window_Down = {Xs, Ys};
  PointList->Scale = SCALE;
  PointList->PresentP = {0, 0};
  PointList->StartP = {0, 0};
  PointList->EndP = {0, 0};
  PointList->Old_EndP = {0, 0};
  PointList->CenterP = {0, 0};
  PointList->Array_Number = 4;
  return 0;
}

// The exact inverse of the pixel conversion, without truncation.
int Present_Point(Point_List* PointList) {
  if (PointList == nullptr) return 0;
  const double s = PointList->Scale;
  if (!(s > 0) || !std::isfinite(s)) return 0;
  PointList->PresentP.X = (PointList->Pixel.X - Xs) / s + PointList->WinDownPoint.X;
  PointList->PresentP.Y =
      (PointList->Window.Y - PointList->Pixel.Y + Ys) / s + PointList->WinDownPoint.Y;
  return 0;
}

// One step per wheel message, whatever the turn, about the world point under the pointer
// at the last mouse move. A step that would leave the scale bounds, or give an origin that
// is no number, is not taken.
int Update_Window_Area(int zDelta, Point_List* PointList) {
  if (PointList == nullptr) return 0;
  const double s = PointList->Scale;
  const double S = zDelta > 0 ? s / DeltaScale : s * DeltaScale;
  if (!(S >= ScaleMin && S <= ScaleMax)) return 0;
  const Point P = PointList->PresentP;
  const Point down = {P.X * (1 - s / S) + PointList->WinDownPoint.X * s / S,
                      P.Y * (1 - s / S) + PointList->WinDownPoint.Y * s / S};
  const Point up = {down.X + PointList->Window.X / S, down.Y + PointList->Window.Y / S};
  if (!std::isfinite(down.X) || !std::isfinite(down.Y) || !std::isfinite(up.X) ||
      !std::isfinite(up.Y))
    return 0;
  PointList->Scale = S;
  PointList->WinDownPoint = down;
  PointList->WinUpPoint = up;
  return 0;
}

int XPoint_To_Pixel(double Xp, Point_List* PointList) {
  return pixel_to_int(column_of(Xp, PointList));
}

int YPoint_To_Pixel(double Yp, Point_List* PointList) {
  return pixel_to_int(row_of(Yp, PointList));
}

int Draw_Window_Area(HDC hdc, Point_List* PointList) {
  if (PointList == nullptr) return 0;
  const int left = pixel_to_int(PointList->Window_Down.X);
  const int top = pixel_to_int(PointList->Window_Down.Y);
  const int right = pixel_to_int(PointList->Window_Up.X - 1);
  const int bottom = pixel_to_int(PointList->Window_Up.Y - 1);
  HPEN black = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
  HGDIOBJ kept = SelectObject(hdc, black);
  MoveToEx(hdc, left, top, nullptr);
  LineTo(hdc, left, bottom);
  LineTo(hdc, right, bottom);
  LineTo(hdc, right, top);
  LineTo(hdc, left, top);
  SelectObject(hdc, kept);
  DeleteObject(black);
  return 0;
}

// Cuts the segment (x0,y0)-(x1,y1) to the square of PixelLimit around the origin, keeping
// its direction, so that a far end point does not bend the visible part of the segment.
// False when no part of it lies in the square.
static bool clip_to_limit(double& x0, double& y0, double& x1, double& y1) {
  const double dx = x1 - x0;
  const double dy = y1 - y0;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {x0 + PixelLimit, PixelLimit - x0, y0 + PixelLimit, PixelLimit - y0};
  double t0 = 0;
  double t1 = 1;
  for (int i = 0; i < 4; i++) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double r = q[i] / p[i];
    if (p[i] < 0) {
      if (r > t1) return false;
      if (r > t0) t0 = r;
    } else {
      if (r < t0) return false;
      if (r < t1) t1 = r;
    }
  }
  const double sx = x0;
  const double sy = y0;
  x0 = sx + t0 * dx;
  y0 = sy + t0 * dy;
  x1 = sx + t1 * dx;
  y1 = sy + t1 * dy;
  return true;
}

static bool is_huge(double v) {
  return !(std::fabs(v) <= HugePixel);
}

// Draws one segment in pixels. A segment with an end that is no number is not drawn; one
// with an end at infinity is drawn between the clamped pixels; every other one is drawn
// exactly as far as it reaches into the clipping square.
static void draw_segment(HDC hdc, const LineNode* node, Point_List* pl) {
  double x0 = column_of(node->StartP.X, pl);
  double y0 = row_of(node->StartP.Y, pl);
  double x1 = column_of(node->EndP.X, pl);
  double y1 = row_of(node->EndP.Y, pl);
  if (std::isnan(x0) || std::isnan(y0) || std::isnan(x1) || std::isnan(y1)) return;
  if (!is_huge(x0) && !is_huge(y0) && !is_huge(x1) && !is_huge(y1)) {
    if (!clip_to_limit(x0, y0, x1, y1)) return;
  }
  MoveToEx(hdc, pixel_to_int(x0), pixel_to_int(y0), nullptr);
  LineTo(hdc, pixel_to_int(x1), pixel_to_int(y1));
}

int Draw_Line(HDC hdc, LineNode* mLine, Point_List* PointList) {
  if (mLine == nullptr || PointList == nullptr || mLine->index == 0) return 0;
  HPEN black = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
  HPEN blue = CreatePen(PS_SOLID, 1, RGB(0, 0, 255));
  HGDIOBJ kept = nullptr;
  bool first = true;
  for (const LineNode* node = mLine; node != nullptr; node = node->NextLine) {
    HGDIOBJ prev = SelectObject(hdc, node->select_field == 0 ? black : blue);
    if (first) {
      kept = prev;
      first = false;
    }
    draw_segment(hdc, node, PointList);
  }
  SelectObject(hdc, kept);
  DeleteObject(black);
  DeleteObject(blue);
  return 0;
}
