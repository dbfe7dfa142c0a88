// planner.cpp — the move planner: whole steps, timer divisors, timer values and ramp steps.
#include <cmath>

#include "trcoord.h"
#include "trunc_int.h"

static const double F_Scale = 3600;  // feed / F_Scale = speed, length units per second
static const int N = 30;             // steps of the acceleration ramp
static const double Freq = 1000000;  // seconds to microseconds
static const double Scale = 10000;   // microseconds to the 10 ms unit of the time constant
static const double DVD = 256;       // start value of the timer divisor search

static const double kSqrt30 = 5.477225575051661;
static const double kSqrt2Minus1 = 0.41421356237309515;
static const double kSqrt30MinusSqrt29 = 0.09206076791715745;
static const double kTimerCount = 4;       // microseconds per timer count
static const int kSpreadBound = 209;       // the ramp's spread must pass this, divided counts
static const double kIntervalBound = 256;  // the first interval must fit this, divided counts

// The divisor search stops at 1: a faster axis (F x share above 37,810.79) would need a
// divisor below 1, where trunc(divide) is 0 and the doubling could never end; it gets the
// figures of the fastest speed that fits instead. At 37,810.79 itself the spread at divisor
// 1 comes to 209.999999 counts in double arithmetic, so that feed, too, rests on this stop.
static const double kSmallestDivide = 1;
// The doubled divisor is held below 2^31; only a crawl far below any usable feed gets here.
static const int kLargestDivisor = 1 << 30;
// The ramp reaches the axis speed at step 30 (31 where rounding leaves it a hair short). A
// speed so small that the acceleration underflows to 0 would never reach it: the count
// stops one past the ramp.
static const int kMostRampSteps = N + 1;

// Whole steps of one axis; the sign is kept where the axis does not move at all.
static void quantise_axis(double target, double position, int* sign, int* steps, double* length) {
  double d = target - position;
  if (std::fabs(d) > 0) {
    if (d < 0) {
      *sign = -1;
      d = -d;
    } else {
      *sign = 1;
    }
    // Truncation, not rounding: the board counts whole steps, and the arrival snap relies
    // on the same count.
    *steps = trunc_to_int(d * dlinv);
    *length = *steps / (double)dlinv;
  } else {
    *steps = 0;
    *length = 0;
  }
}

// Time constant, divisor and timer value of one axis with share `a` of the path.
static void time_axis(double F, double a, int still_divide, int* tc, int* divisor, int* timer) {
  if (!(a > 0)) {
    *tc = 0;
    *divisor = still_divide;
    *timer = 0;
    return;
  }
  // A moving axis that no divisor can time gets the still figures, but divisor 1 so that
  // nothing can divide by 0: a feed of 0, below 0 or not a number, or one so slow that the
  // ramp's spread at the first divisor passes 2^31 counts (F x share up to 0.000014443).
  const double fa = F * a;
  if (!(fa > 0)) {
    *tc = 0;
    *divisor = 1;
    *timer = 0;
    return;
  }
  const double ac = 18 / fa * kSqrt30;  // seconds from the start of the ramp to its first step
  const double spread = ac * kSqrt2Minus1 - ac * kSqrt30MinusSqrt29;
  if (!(spread * Freq / kTimerCount / DVD < 2147483648.0)) {
    *tc = 0;
    *divisor = 1;
    *timer = 0;
    return;
  }
  *tc = trunc_to_int(ac * Freq / Scale);

  double divide = DVD;
  double dt = spread * Freq / kTimerCount / divide;
  while (trunc_to_int(dt) <= kSpreadBound && divide > kSmallestDivide) {
    divide /= 2;
    dt = spread * Freq / kTimerCount / divide;
  }
  int x_divide = 2 * trunc_to_int(divide);
  double time = ac * kSqrt2Minus1 * Freq / kTimerCount / x_divide;
  while (time > kIntervalBound && x_divide < kLargestDivisor) {
    x_divide *= 2;
    time = ac * kSqrt2Minus1 * Freq / kTimerCount / x_divide;
  }
  *divisor = x_divide;
  // 32-bit integer arithmetic, each division truncating; done in 64 bits so that a slow
  // axis's large time constant cannot overflow, then held at int's range.
  long long t = (long long)*tc * 256 / 4 / x_divide;
  *timer = t > INT_MAX ? INT_MAX : (int)t;
}

// Acceleration steps of one axis: the steps the uniform ramp takes to reach the axis speed.
static int ramp_steps(double speed, double co_acc, double a) {
  int i = 0;
  double ramp = 0;
  while (speed > ramp && i < kMostRampSteps) {
    i = i + 1;
    ramp = std::sqrt(2 * co_acc * a * a / dlinv * i);
  }
  return i;
}

int Count_astep(Coord* co, HWND hWnd, STR* pStr) {
  (void)hWnd;
  (void)pStr;
  quantise_axis(co->tx, co->x0, &co->xsign, &co->x_step, &co->lx);
  quantise_axis(co->ty, co->y0, &co->ysign, &co->y_step, &co->ly);
  quantise_axis(co->tz, co->z0, &co->zsign, &co->z_step, &co->lz);

  co->l = std::sqrt(co->lx * co->lx + co->ly * co->ly + co->lz * co->lz);
  const double ax = co->l > 0 ? co->lx / co->l : 0;
  const double ay = co->l > 0 ? co->ly / co->l : 0;
  const double az = co->l > 0 ? co->lz / co->l : 0;

  // A still Y axis carries divisor 0, X and Z 1: the board and the zero-move burst know
  // these values.
  time_axis(co->F, ax, 1, &co->xtc, &co->x_divide, &co->x_time[0]);
  time_axis(co->F, ay, 0, &co->ytc, &co->y_divide, &co->y_time[0]);
  time_axis(co->F, az, 1, &co->ztc, &co->z_divide, &co->z_time[0]);

  const double v = co->F / F_Scale;
  const double co_acc = v * v / 2 / N * dlinv;  // reaches v over the 30 steps of the ramp
  co->ax_step = ax > 0 ? ramp_steps(co->lx * v / co->l, co_acc, ax) : 0;
  co->ay_step = ay > 0 ? ramp_steps(co->ly * v / co->l, co_acc, ay) : 0;
  co->az_step = az > 0 ? ramp_steps(co->lz * v / co->l, co_acc, az) : 0;
  return 0;
}
