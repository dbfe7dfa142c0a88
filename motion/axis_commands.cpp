// axis_commands.cpp — the axis command group: one axis's "i", "t", "r" and "s" texts.
#include <cstring>

#include "trcoord.h"
#include "trunc_int.h"

static const double kAxisThreshold = 0.1;  // a Y or Z difference beyond it picks that axis

// One text command as a field of fixed length: the text at the start, zero bytes after it.
// A text longer than its field (a period of 10000 or more) is cut to the field; the board
// gets the field's length and never more.
static void send_field(Ui* ui, const char* text, int field) {
  char f[16];
  memset(f, 0, sizeof f);
  const int n = (int)strlen(text);
  memcpy(f, text, n < field ? n : field);
  DWORD written = 0;
  WriteFile(ui->hComm, f, (DWORD)field, &written, NULL);
}

// Step period from the axis speed: 4000 / v, truncated; 7 where that is 6 or less, and
// where it is no number at all or does not fit an int (v of 0, below 0, not a number, or
// so small that the quotient reaches 2^31).
static int step_period(double v) {
  const double q = 4000 / v;
  if (!(q > -2147483649.0 && q < 2147483648.0)) return 7;
  const int period = trunc_to_int(q);
  return period <= 6 ? 7 : period;
}

AxisGroup Axis_Group(const Coord* co) {
  // Z wins over Y and Y over X; X is the default, even when nothing moves.
  AxisGroup g;
  g.ca = 1;
  const double dy = co->ty - co->y0;
  const double dz = co->tz - co->z0;
  if (dy > kAxisThreshold || dy < -kAxisThreshold) g.ca = 3;
  if (dz > kAxisThreshold || dz < -kAxisThreshold) g.ca = 5;
  if (g.ca == 1) {
    g.target = co->tx, g.position = co->x0, g.speed = co->vx, g.steps = co->x_step;
  } else if (g.ca == 3) {
    g.target = co->ty, g.position = co->y0, g.speed = co->vy, g.steps = co->y_step;
  } else {
    g.target = co->tz, g.position = co->z0, g.speed = co->vz, g.steps = co->z_step;
  }
  // 0 towards higher values, the reverse of the direction frame's 1.
  g.direction = g.target - g.position > 0 ? 0 : 1;
  g.step_value = g.steps / 5;
  return g;
}

int trcoord6(Coord* co, Ui* ui, HWND hWnd, STR* pStr) {
  const AxisGroup g = Axis_Group(co);

  char text[256];
  wsprintfA(text, "ca = (%d)", g.ca);
  PrtStrInsert(hWnd, pStr, text);

  const char* axis = g.ca == 1 ? "i0/n" : g.ca == 3 ? "i1/n" : "i2/n";
  send_field(ui, axis, 4);
  wsprintfA(text, "t%d/n", step_period(g.speed));
  send_field(ui, text, 7);
  wsprintfA(text, "r%d/n", g.direction);
  send_field(ui, text, 4);
  wsprintfA(text, "s%d/n", g.step_value);
  send_field(ui, text, 15);
  return 0;
}
