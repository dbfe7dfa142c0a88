// cncinfo.cpp — the information panel: run and planner figures in the lower left of the window.
#include <climits>
#include <cmath>
#include <cstring>

#include "cncinfo.h"
#include "cncinfo_rows.h"

static const double Show_Scale = 36.0;  // speeds are shown on the feed's scale
static const char Pad[] = "                               ";  // 31 blanks before rows 1-4

// Truncation toward zero, held inside int's range (a value that is not a number shows 0).
static int Trunc_Int(double d) {
  if (std::isnan(d)) return 0;
  if (d <= static_cast<double>(INT_MIN)) return INT_MIN;
  if (d >= static_cast<double>(INT_MAX)) return INT_MAX;
  return static_cast<int>(d);
}

static int Clamp_Int(long long v) {
  if (v < INT_MIN) return INT_MIN;
  if (v > INT_MAX) return INT_MAX;
  return static_cast<int>(v);
}

// The timer value of the first ramp interval as the board's 8-bit timer counts it:
// 256 - ((tc * 317) / 4) / divisor, each division truncating.
static int Timer_255(int tc, int divide) {
  long long q = static_cast<long long>(tc) * 317 / 4 / divide;
  return Clamp_Int(256 - q);
}

static CncRow* Row(CncRow* rows, int* n, int x, int y) {
  CncRow* r = &rows[*n];
  *n = *n + 1;
  r->x = x;
  r->y = y;
  r->text[0] = 0;
  return r;
}

// A label followed directly by the five-digit text of the value.
static void Labelled(CncRow* r, const char* label, double value) {
  char number[32];
  DoubleStr(value, number);
  std::strcpy(r->text, label);
  std::strcat(r->text, number);
}

static void Raise_Divisor(int* divide) {
  if (*divide <= 0) *divide = 1;
}

int CncInfo_Rows(GcodeData* gd, Coord* xyz, CncRow* rows) {
  int n = 0;
  wsprintfA(Row(rows, &n, 20, 270)->text, "%sLine Number = (%d)", Pad, gd->Np);
  wsprintfA(Row(rows, &n, 20, 290)->text, "%sF = (%d)", Pad, Trunc_Int(gd->F));
  wsprintfA(Row(rows, &n, 20, 310)->text, "%sS = (%d)", Pad, gd->S);
  int minutes = Trunc_Int(gd->Time / 60);
  int seconds = Trunc_Int(gd->Time - 60.0 * minutes);
  wsprintfA(Row(rows, &n, 20, 330)->text, "%sTime = (%d)min,(%d)sec", Pad, minutes, seconds);

  if (std::fabs(xyz->v) < 0.001) xyz->v = 0;
  Labelled(Row(rows, &n, 20, 350), "Velocity = ", xyz->v * Show_Scale);
  if (xyz->x_step == 0) xyz->ovx = 0;
  Labelled(Row(rows, &n, 20, 370), "vx = ", xyz->ovx * Show_Scale);
  if (xyz->y_step == 0) xyz->ovy = 0;
  Labelled(Row(rows, &n, 20, 390), "vy = ", xyz->ovy * Show_Scale);
  if (xyz->z_step == 0) xyz->ovz = 0;
  Labelled(Row(rows, &n, 20, 410), "vz = ", xyz->ovz * Show_Scale);

  wsprintfA(Row(rows, &n, 20, 430)->text, "G%d, G%d, G%d, G%d, G%d", gd->G[0], gd->G[1], gd->G[2],
            gd->G[3], gd->G[4]);
  wsprintfA(Row(rows, &n, 20, 450)->text, "T%d, M%d, P%d, H%d, D%d", gd->T, gd->M, gd->P, gd->H,
            gd->D);
  Labelled(Row(rows, &n, 20, 470), "X = ", xyz->x0);
  Labelled(Row(rows, &n, 20, 490), "Y = ", xyz->y0);
  Labelled(Row(rows, &n, 20, 510), "Z = ", xyz->z0);
  DoubleStr(xyz->deltat, Row(rows, &n, 20, 550)->text);
  DoubleStr(xyz->acc, Row(rows, &n, 170, 550)->text);

  // Row 17 divides by the divisors, so none may be 0 or below from here on.
  Raise_Divisor(&xyz->x_divide);
  Raise_Divisor(&xyz->y_divide);
  Raise_Divisor(&xyz->z_divide);
  wsprintfA(Row(rows, &n, 20, 530)->text, "xtime =(%d),ytime = (%d),ztime = (%d)",
            xyz->x_time[0] / 2, xyz->y_time[0], xyz->z_time[0]);
  wsprintfA(Row(rows, &n, 270, 510)->text, "xtime255 =(%d),ytime255 = (%d),ztime65535 = (%d)",
            Timer_255(xyz->xtc, xyz->x_divide), Timer_255(xyz->ytc, xyz->y_divide),
            Timer_255(xyz->ztc, xyz->z_divide));
  wsprintfA(Row(rows, &n, 270, 530)->text, "xax =(%d),yay = (%d),zaz = (%d)", xyz->ax_step,
            xyz->ay_step, xyz->az_step);
  wsprintfA(Row(rows, &n, 270, 550)->text, "ax_divide =(%d),ay_divide = (%d),az_divide = (%d)",
            xyz->x_divide, xyz->y_divide, xyz->z_divide);
  wsprintfA(Row(rows, &n, 270, 570)->text, "x_step =(%d),y_step = (%d),z_step = (%d)", xyz->x_step,
            xyz->y_step, xyz->z_step);
  wsprintfA(Row(rows, &n, 270, 590)->text, "lx =(%d),ly = (%d),lz = (%d)", Trunc_Int(xyz->lx),
            Trunc_Int(xyz->ly), Trunc_Int(xyz->lz));
  DoubleStr(xyz->lx, Row(rows, &n, 270, 610)->text);
  DoubleStr(xyz->ly, Row(rows, &n, 320, 610)->text);
  DoubleStr(xyz->lz, Row(rows, &n, 370, 610)->text);
  wsprintfA(Row(rows, &n, 270, 630)->text, "x_div =(%d),y_div = (%d),z_div = (%d)", xyz->x_divide,
            xyz->y_divide, xyz->z_divide);
  return n;
}

int CncInfo_Display(HDC hdc, GcodeData* gd, Coord* xyz, HWND hWnd, STR* pStr) {
  (void)hWnd;
  (void)pStr;
  CncRow rows[CncRowCount];
  int n = CncInfo_Rows(gd, xyz, rows);
  for (int i = 0; i < n; i++) {
    TextOutA(hdc, rows[i].x, rows[i].y, rows[i].text, lstrlenA(rows[i].text));
  }
  return 0;
}
