// debug_transfer.cpp — the debug transfer: the whole move in binary frames, with its checks.
#include <cmath>
#include <cstdlib>

#include "trcoord.h"
#include "trunc_int.h"

static const double dl = 160;          // the debug target is at most this far from the position
static const double kSpeedScale = 36;  // the transfer divides the feed by 36, not 3600
static const double kSqrt30 = 5.477225575051661;
static const double kTimeConstantFloor = 230;  // (F / 36) x share below it: time constant 0
// The count is ceil(30 x share), one more where rounding falls short; an acceleration that
// underflows to 0 would never end the count, so it stops one past the 30-step ramp.
static const int kMostRampSteps = 31;
static const DWORD kPauseMs = 10;  // the board takes each frame in before the next

static unsigned char low8(int v) {
  return (unsigned char)((unsigned)v & 0xFFu);
}

// A 9-byte frame of three 16-bit values, quotient byte first, closed by its check byte.
static void send_triple(Ui* ui, unsigned char letter, int x, int y, int z) {
  unsigned char f[9];
  f[0] = 0x09;
  f[1] = letter;
  const int values[3] = {x, y, z};
  for (int axis = 0; axis < 3; axis++) {
    const div_t qr = div(values[axis], 256);
    f[2 + 2 * axis] = low8(qr.quot);
    f[3 + 2 * axis] = low8(qr.rem);
  }
  unsigned char c = 0x61;
  for (int i = 1; i < 8; i++) c ^= f[i];
  f[8] = c;
  DWORD written = 0;
  WriteFile(ui->hComm, f, sizeof f, &written, NULL);
}

static void quantise_axis(double target, double position, int* sign, int* steps, double* length) {
  double d = target - position;
  if (d < 0) {
    *sign = -1;
    d = -d;
  } else {
    *sign = 1;  // a still axis counts as positive here
  }
  *steps = trunc_to_int(d * dlinv);
  *length = *steps / (double)dlinv;
}

int trstep(Coord* co, Ui* ui, HWND hWnd, STR* pStr) {
  (void)hWnd;
  (void)pStr;
  quantise_axis(co->tx, co->x0, &co->xsign, &co->x_step, &co->lx);
  quantise_axis(co->ty, co->y0, &co->ysign, &co->y_step, &co->ly);
  quantise_axis(co->tz, co->z0, &co->zsign, &co->z_step, &co->lz);
  send_triple(ui, 's', co->x_step, co->y_step, co->z_step);
  return 0;
}

static int time_constant(double F, double share) {
  if ((F / kSpeedScale) * share < kTimeConstantFloor) return 0;
  return trunc_to_int(0.005 / ((F * share) / kSpeedScale) * kSqrt30 * 1000000 / 10000);
}

int trtimec(Coord* co, Ui* ui, HWND hWnd, STR* pStr) {
  (void)hWnd;
  (void)pStr;
  co->l = std::sqrt(co->lx * co->lx + co->ly * co->ly + co->lz * co->lz);
  const double l = co->l;
  co->xtc = time_constant(co->F, l > 0 ? co->lx / l : 0);
  co->ytc = time_constant(co->F, l > 0 ? co->ly / l : 0);
  co->ztc = time_constant(co->F, l > 0 ? co->lz / l : 0);
  send_triple(ui, 't', co->xtc, co->ytc, co->ztc);
  return 0;
}

// The share is used once here, where the planner squares it: the counts differ on purpose.
static int ramp_steps(double length, double l, double v, double acc) {
  if (!(l > 0) || !(length > 0)) return 0;
  const double share = length / l;
  const double speed = length * v / l;
  int i = 0;
  double ramp = 0;
  while (speed > ramp && i < kMostRampSteps) {
    i = i + 1;
    ramp = std::sqrt(2 * acc * share / dlinv * i);
  }
  return i;
}

int trastep(Coord* co, Ui* ui, HWND hWnd, STR* pStr) {
  (void)hWnd;
  (void)pStr;
  const double v = co->F / kSpeedScale;
  // Evaluated strictly left to right, F / 36 x F / 36 / 2 / 30 x 400: the board's counts
  // depend on its rounding (F 29 and F 232 give 31 steps, not 30).
  const double acc = co->F / kSpeedScale * co->F / kSpeedScale / 2 / 30 * dlinv;
  co->ax_step = ramp_steps(co->lx, co->l, v, acc);
  co->ay_step = ramp_steps(co->ly, co->l, v, acc);
  co->az_step = ramp_steps(co->lz, co->l, v, acc);
  send_triple(ui, 'a', co->ax_step, co->ay_step, co->az_step);
  return 0;
}

int trdata(Coord* co, Ui* ui, HWND hWnd, STR* pStr) {
  trstep(co, ui, hWnd, pStr);
  Sleep(kPauseMs);
  trtimec(co, ui, hWnd, pStr);
  Sleep(kPauseMs);
  trastep(co, ui, hWnd, pStr);
  Sleep(kPauseMs);
  trdir(co, ui, hWnd, pStr);
  Sleep(kPauseMs);
  trp(ui, hWnd, pStr);
  Sleep(kPauseMs);
  PrtStrInsert(hWnd, pStr, "Trans Coord");
  return 0;
}

int trcoord(Coord* co, Ui* ui, HWND hWnd, STR* pStr) {
  // Fixed bounds, not the settings file's travel limits; the bounds themselves pass, and
  // the transfer goes on whatever the check finds.
  if (co->tx < 0 || co->tx > 50) PrtStrInsert(hWnd, pStr, "x coord error");
  if (co->ty < 0 || co->ty > 200) PrtStrInsert(hWnd, pStr, "y coord error");
  if (co->tz < -10 || co->tz > 150) PrtStrInsert(hWnd, pStr, "z coord error");

  const double dx = co->tx - co->x0;
  const double dy = co->ty - co->y0;
  const double dz = co->tz - co->z0;
  const double distance = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (distance > dl) {
    co->xt = dx * dl / distance + co->x0;
    co->yt = dy * dl / distance + co->y0;
    co->zt = dz * dl / distance + co->z0;
  } else {
    co->xt = co->tx;
    co->yt = co->ty;
    co->zt = co->tz;
  }
  trdata(co, ui, hWnd, pStr);
  return 0;
}
