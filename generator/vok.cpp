// vok.cpp — the hatch program generator: the panel's eight values become "test.txt".
#include "vok.h"

#include <climits>
#include <cmath>
#include <cstdio>

#include "prtstr.h"

// Strokes of one phase beyond this would only make a file no run can use; such a phase
// writes no strokes (its offset for the second half is still carried on).
static const int StrokeMax = 100000;

// Where a phase's offset enters its stroke positions.
enum OffsetUse {
  OffNone,    // the first half of an axis
  OffAfter,   // (k*p0 +- R(k)) + off: the second half along X
  OffBefore,  // (k*p0 + off) +- R(k): the second half along Y
};

// The working values of one phase, in the precisions the positions are computed from.
struct Ramp {
  bool grows;     // the end pitch is above the start pitch
  float c;        // pitch difference, larger minus smaller, length units
  float q;        // stroke-count quotient
  int n;          // stroke count; below 0 writes no strokes
  float dt;       // ramp step: the gap grows (or shrinks) by it per stroke, length units
  float p0;       // start pitch, length units
  float off;      // position where this half of the axis begins, length units
  OffsetUse use;  // how off enters the positions
};

static Ramp plan_ramp(float L, float p0, float p1, float off, OffsetUse use) {
  Ramp r;
  r.grows = p1 > p0;  // a value that is not a number never grows
  r.c = r.grows ? p1 - p0 : p0 - p1;
  const float pmin = r.grows ? p0 : p1;
  r.p0 = p0;
  r.off = off;
  r.use = use;

  const long double num = static_cast<long double>(L) / 2 - static_cast<long double>(r.c) / 2;
  const long double den = static_cast<long double>(pmin) + static_cast<long double>(r.c) / 2;
  // A zero mean pitch gives an infinite or undefined quotient: no count either way.
  r.q = den != 0 ? static_cast<float>(num / den) : NAN;
  if (r.q >= -2147483648.0f && r.q < 2147483648.0f)
    r.n = static_cast<int>(r.q);
  else
    r.n = INT_MIN;

  // The step comes from the inputs themselves, not from the rounded c. With a count of 0
  // there is nothing to spread the difference over: the single gap is the start pitch.
  const long double diff =
      r.grows ? static_cast<long double>(p1) - p0 : static_cast<long double>(p0) - p1;
  r.dt = r.n != 0 ? static_cast<float>(diff / r.n) : 0.0f;
  return r;
}

// P(k), stroke k's position, with a 64-bit significand and in the order the terms are
// added; k is wide enough for n + 1 at any n.
static long double stroke_pos(const Ramp* r, long long k) {
  const long double kk = static_cast<long double>(k);
  const long double ramp = ((kk * r->dt) * (kk + 1)) / 2;
  const long double base = kk * r->p0;
  switch (r->use) {
    case OffAfter:
      return (r->grows ? base + ramp : base - ramp) + r->off;
    case OffBefore:
      return r->grows ? (base + r->off) + ramp : (base + r->off) - ramp;
    case OffNone:
      break;
  }
  return r->grows ? base + ramp : base - ramp;
}

// "%.3f" with a '.' whatever the process's numeric locale: the toolkit takes the user's
// locale at start-up, and the reader knows no other decimal point.
static void put_fixed3(FILE* f, double v) {
  char raw[400];  // the longest double in this form has 309 digits before the point
  snprintf(raw, sizeof raw, "%.3f", v);
  char out[400];
  int o = 0;
  bool point = false;
  for (int i = 0; raw[i] != 0 && o < static_cast<int>(sizeof out) - 1; i++) {
    char b = raw[i];
    if ((b >= '0' && b <= '9') || (b == '-' && i == 0)) {
      out[o++] = b;
    } else if (!point) {
      out[o++] = '.';
      point = true;
    }
  }
  out[o] = 0;
  fputs(out, f);
}

// One stroke line; the first phase writes its numbers in the five-digit form.
static void put_line(FILE* f, double X, double Y, bool short_form) {
  if (short_form) {
    char num[32];
    fputs("N1 G01 X", f);
    fputs(DoubleStr(X, num), f);
    fputs(" Y", f);
    fputs(DoubleStr(Y, num), f);
    fputs(" \n", f);
    return;
  }
  fputs("N1 G01 X", f);
  put_fixed3(f, X);
  fputs(" Y", f);
  put_fixed3(f, Y);
  fputs(" \n", f);
}

// Writes one phase's meander. along_x: the strokes advance along X (they run parallel to
// Y). W is the value at the strokes' far ends. Only finite numbers go to the file: a
// phase with any position or end value that is not finite writes nothing.
static void write_phase(FILE* f, const Ramp* r, bool along_x, double W, bool short_form) {
  if (r->n < 0 || r->n > StrokeMax) return;
  if (!std::isfinite(W)) return;
  for (long long k = 0; k <= static_cast<long long>(r->n) + 1; k++)
    if (!std::isfinite(static_cast<double>(stroke_pos(r, k)))) return;

  for (long long i = 0; i <= r->n; i++) {
    const double A = static_cast<double>(stroke_pos(r, i));
    const double B = static_cast<double>(stroke_pos(r, i + 1));
    // Even passes draw the stroke out to W and cross there; odd ones draw it back and
    // cross at 0.
    if (i % 2 == 0) {
      if (along_x) {
        put_line(f, A, 0.0, short_form);
        put_line(f, A, W, short_form);
        put_line(f, B, W, short_form);
      } else {
        put_line(f, 0.0, A, short_form);
        put_line(f, W, A, short_form);
        put_line(f, W, B, short_form);
      }
    } else {
      if (along_x) {
        put_line(f, A, 0.0, short_form);
        put_line(f, B, 0.0, short_form);
      } else {
        put_line(f, 0.0, A, short_form);
        put_line(f, 0.0, B, short_form);
      }
    }
  }
}

// The second half of an axis begins at the first half's last stroke.
static float end_offset(const Ramp* r) {
  return static_cast<float>(stroke_pos(r, static_cast<long long>(r->n) + 1));
}

int Vok_Proc(Vok* vok) {
  // Shares like any runtime open, so it fails while the program reader holds the file;
  // then nothing is written.
  FILE* f = _fsopen("test.txt", "wb", _SH_DENYNO);
  if (f == nullptr) return 0;

  fputs("N1 G01 Z-1.5 F600. \n", f);

  const Ramp r1 = plan_ramp(vok->x, vok->xs, vok->xm, 0.0f, OffNone);
  write_phase(f, &r1, true, vok->y, true);
  const Ramp r2 = plan_ramp(vok->x, vok->xm, vok->xe, end_offset(&r1), OffAfter);
  write_phase(f, &r2, true, vok->y, false);

  const Ramp r3 = plan_ramp(vok->y, vok->ys, vok->ym, 0.0f, OffNone);
  write_phase(f, &r3, false, vok->x, false);
  const Ramp r4 = plan_ramp(vok->y, vok->ym, vok->ye, end_offset(&r3), OffBefore);
  write_phase(f, &r4, false, vok->x, false);

  fputs("N1 M02 \n", f);
  fclose(f);
  return 1;
}
