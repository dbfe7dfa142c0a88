// tracker.cpp — the motion profile tracker: the host's own trapezoidal profile of a segment.
#include <climits>
#include <cmath>

#include "tracker.h"

static const double Track_Scale = 36.0;  // the feed divided by it is the path speed
static const int Ramp_Steps = 30;        // steps over which the segment reaches its speed

// Whole ticks of full acceleration and the fraction applied on every tick after them, from
// u = speed / (acceleration * deltat). The rest of the tracker needs count >= 0 and
// 0 <= fraction < 1, so a u that is not finite gives no acceleration at all and one beyond
// int's range is held at INT_MAX ticks.
static void Ramp_Counts(double v, double a, double deltat, int* count, double* fraction) {
  double u = v / (a * deltat);
  if (!std::isfinite(u)) {
    *count = 0;
    *fraction = 0;
    return;
  }
  double whole = std::trunc(std::fabs(u));
  if (whole >= static_cast<double>(INT_MAX)) {
    *count = INT_MAX;
    *fraction = 0;
    return;
  }
  *count = static_cast<int>(whole);
  *fraction = std::fabs(u) - *count;
}

// Set-up of a segment. A feed of 0 or below, or one that is not a number, gives no motion:
// every acceleration and target speed 0, so the sequencer ends the segment at once with
// its arrival snap. So does a distance of 0 or one that is not finite, where the axis
// shares are undefined.
static void Setup_Segment(Coord* co, HWND hWnd, STR* OprStr) {
  co->ox0 = co->x0;
  co->oy0 = co->y0;
  co->oz0 = co->z0;
  double dx = co->tx - co->x0;
  double dy = co->ty - co->y0;
  double dz = co->tz - co->z0;
  double distance = std::sqrt(dx * dx + dy * dy + dz * dz);
  bool feed_ok = std::isfinite(co->F) && co->F > 0;
  double f = co->F / Track_Scale;
  co->acc = feed_ok ? f * f / 2 / Ramp_Steps * dlinv : 0;
  if (feed_ok && std::isfinite(distance) && distance > 0 && std::isfinite(co->acc)) {
    co->ax = co->acc * dx / distance;
    co->ay = co->acc * dy / distance;
    co->az = co->acc * dz / distance;
    co->vx = f * dx / distance;
    co->vy = f * dy / distance;
    co->vz = f * dz / distance;
  } else {
    co->ax = co->ay = co->az = 0;
    co->vx = co->vy = co->vz = 0;
  }
  Count_astep(co, hWnd, OprStr);
  if (co->x_step > 0) Ramp_Counts(co->vx, co->ax, co->deltat, &co->ax_count, &co->axm);
  if (co->y_step > 0) Ramp_Counts(co->vy, co->ay, co->deltat, &co->ay_count, &co->aym);
  if (co->z_step > 0) Ramp_Counts(co->vz, co->az, co->deltat, &co->az_count, &co->azm);
  co->ovx = co->ovy = co->ovz = 0;
  co->count = 0;
}

// One acceleration tick of one axis; each line is stored before the next uses it.
static void Accel_Axis(double* pos, double* speed, double a, int whole, double fraction, int count,
                       double dt) {
  if (count < whole) {
    *pos = *pos + *speed * dt;
    *pos = *pos + a * 0.5 * dt * dt;
    *speed = *speed + a * dt;
  } else {
    *pos = *pos + *speed * dt;
    *pos = *pos + fraction * 0.5 * a * dt * dt;
    *speed = *speed + fraction * a * dt;
  }
}

// One deceleration tick of one axis: one whole tick fewer than the acceleration took, and
// the speed is reduced before the position moves. It does not stop at zero speed.
static void Decel_Axis(double* pos, double* speed, double a, int whole, double fraction, int count,
                       double dt) {
  if (static_cast<long long>(count) < static_cast<long long>(whole) - 1) {
    *speed = *speed - a * dt;
    *pos = *pos + *speed * dt;
    *pos = *pos + a * 0.5 * dt * dt;
  } else {
    *speed = *speed - fraction * a * dt;
    *pos = *pos + *speed * dt;
    *pos = *pos + fraction * 0.5 * a * dt * dt;
  }
}

static void Finish_Ramp_Tick(Coord* co) {
  co->v = std::sqrt(co->ovx * co->ovx + co->ovy * co->ovy + co->ovz * co->ovz);
  if (co->count < INT_MAX) co->count = co->count + 1;
}

int Accel_Proc(MODE* Mode, Coord* co, HWND hWnd, STR* OprStr) {
  if (Mode->bottom_status == Status_0) {
    Setup_Segment(co, hWnd, OprStr);
    Mode->bottom_status = Status_1;
  }
  double dt = co->deltat;
  if (co->x_step > 0) Accel_Axis(&co->x0, &co->ovx, co->ax, co->ax_count, co->axm, co->count, dt);
  if (co->y_step > 0) Accel_Axis(&co->y0, &co->ovy, co->ay, co->ay_count, co->aym, co->count, dt);
  if (co->z_step > 0) Accel_Axis(&co->z0, &co->ovz, co->az, co->az_count, co->azm, co->count, dt);
  Finish_Ramp_Tick(co);
  return 0;
}

int Uniform_Proc(MODE* Mode, Coord* co, HWND hWnd, STR* OprStr) {
  (void)Mode;
  (void)hWnd;
  (void)OprStr;
  if (co->x_step > 0) co->x0 = co->x0 + co->ovx * co->deltat;
  if (co->y_step > 0) co->y0 = co->y0 + co->ovy * co->deltat;
  if (co->z_step > 0) co->z0 = co->z0 + co->ovz * co->deltat;
  return 0;
}

int Decel_Proc(MODE* Mode, Coord* co, HWND hWnd, STR* OprStr) {
  (void)Mode;
  (void)hWnd;
  (void)OprStr;
  double dt = co->deltat;
  if (co->x_step > 0) Decel_Axis(&co->x0, &co->ovx, co->ax, co->ax_count, co->axm, co->count, dt);
  if (co->y_step > 0) Decel_Axis(&co->y0, &co->ovy, co->ay, co->ay_count, co->aym, co->count, dt);
  if (co->z_step > 0) Decel_Axis(&co->z0, &co->ovz, co->az, co->az_count, co->azm, co->count, dt);
  Finish_Ramp_Tick(co);
  return 0;
}
