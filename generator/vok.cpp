// vok.cpp — the hatch program generator: the panel's eight values become "test.txt".
#include "vok.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "prtstr.h"

static const char kProgramFile[] = "test.txt";
static const char kProgramTemp[] = "test.txt.tmp";

// Strokes of one phase beyond this would only make a file no run can use; a program with
// such a phase is refused as a whole rather than written without it.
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

// Where a phase's numbers go, and whether one of them had no form the reader reads.
struct Out {
  FILE* f;
  // Vok_Written while all goes in; else why the program is refused (Vok_Refused: a number
  // did not fit; Vok_Too_Many: a phase has more than StrokeMax strokes). Nothing more is
  // written then, and the file is removed.
  int refused;
  double bad;  // the number that did not fit
};

// The longest number the program reader keeps; a longer one it drops.
static const int ReaderChars = 9;

// Whether the reader takes the text whole: an optional '-', digits, and at most one '.' with
// digits, nine characters at the most. An exponent it would read only up to its letter.
static bool reader_reads(const char* t) {
  const size_t n = strlen(t);
  if (n == 0 || n > static_cast<size_t>(ReaderChars)) return false;
  size_t i = t[0] == '-' ? 1 : 0;
  if (i >= n || t[i] < '0' || t[i] > '9') return false;
  bool point = false;
  for (; i < n; i++) {
    if (t[i] == '.' && !point) {
      point = true;
    } else if (t[i] < '0' || t[i] > '9') {
      return false;
    }
  }
  return true;
}

// The locale's decimal point (the toolkit takes the user's locale at start-up) becomes the
// '.' the reader knows; the runtime's text otherwise holds only digits and a leading '-'.
static void point_as_reader(const char* raw, char* out, size_t size) {
  size_t o = 0;
  bool point = false;
  for (size_t i = 0; raw[i] != 0 && o + 1 < size; i++) {
    const char b = raw[i];
    if ((b >= '0' && b <= '9') || (b == '-' && i == 0) || b == 'e' || b == '+') {
      out[o++] = b;
    } else if (!point) {
      out[o++] = '.';
      point = true;
    }
  }
  out[o] = 0;
}

// A number the reader reads whole: with the wanted decimals where they fit, else with as
// many as nine characters hold, trailing zeros dropped and the point kept where it fits.
// False when not even the whole part fits.
static bool reader_text(double v, int decimals, char* out) {
  for (int d = decimals; d >= 0; d--) {
    char raw[400];  // the longest double in this form has 309 digits before the point
    snprintf(raw, sizeof raw, "%.*f", d, v);
    char text[400];
    point_as_reader(raw, text, sizeof text);
    if (!reader_reads(text)) continue;
    if (d < decimals) {
      char* end = text + strlen(text);
      if (d > 0) {
        while (end[-1] == '0') end--;
      } else if (end - text < ReaderChars) {
        *end++ = '.';  // a whole number keeps its point, as the five-digit form writes it
      }
      *end = 0;
    }
    strcpy(out, text);
    return true;
  }
  return false;
}

// The first phase's number: the five-digit form where the reader reads it (whole numbers
// keep their point, as in the worked example); in place of its exponent form, the value
// written out with as many decimals as fit.
static bool first_phase_text(double v, char* out) {
  char num[32];
  char text[32];
  point_as_reader(DoubleStr(v, num), text, sizeof text);
  if (reader_reads(text)) {
    strcpy(out, text);
    return true;
  }
  return reader_text(v, ReaderChars, out);
}

static void put_number(Out* o, double v, bool short_form) {
  if (o->refused != Vok_Written) return;
  char text[ReaderChars + 1];
  const bool fits = short_form ? first_phase_text(v, text) : reader_text(v, 3, text);
  if (!fits) {
    o->refused = Vok_Refused;
    o->bad = v;
    return;
  }
  fputs(text, o->f);
}

// One stroke line; the first phase writes its numbers in the five-digit form.
static void put_line(Out* o, double X, double Y, bool short_form) {
  if (o->refused != Vok_Written) return;
  fputs("N1 G01 X", o->f);
  put_number(o, X, short_form);
  fputs(" Y", o->f);
  put_number(o, Y, short_form);
  fputs(" \n", o->f);
}

// Writes one phase's meander. along_x: the strokes advance along X (they run parallel to
// Y). W is the value at the strokes' far ends. Only finite numbers go to the file: a
// phase with any position or end value that is not finite writes nothing.
static void write_phase(Out* o, const Ramp* r, bool along_x, double W, bool short_form) {
  if (o->refused != Vok_Written || r->n < 0) return;
  if (r->n > StrokeMax) {
    o->refused = Vok_Too_Many;
    return;
  }
  if (!std::isfinite(W)) return;
  for (long long k = 0; k <= static_cast<long long>(r->n) + 1; k++)
    if (!std::isfinite(static_cast<double>(stroke_pos(r, k)))) return;

  for (long long i = 0; i <= r->n && o->refused == Vok_Written; i++) {
    const double A = static_cast<double>(stroke_pos(r, i));
    const double B = static_cast<double>(stroke_pos(r, i + 1));
    // Even passes draw the stroke out to W and cross there; odd ones draw it back and
    // cross at 0.
    if (i % 2 == 0) {
      if (along_x) {
        put_line(o, A, 0.0, short_form);
        put_line(o, A, W, short_form);
        put_line(o, B, W, short_form);
      } else {
        put_line(o, 0.0, A, short_form);
        put_line(o, W, A, short_form);
        put_line(o, W, B, short_form);
      }
    } else {
      if (along_x) {
        put_line(o, A, 0.0, short_form);
        put_line(o, B, 0.0, short_form);
      } else {
        put_line(o, 0.0, A, short_form);
        put_line(o, 0.0, B, short_form);
      }
    }
  }
}

// The second half of an axis begins at the first half's last stroke.
static float end_offset(const Ramp* r) {
  return static_cast<float>(stroke_pos(r, static_cast<long long>(r->n) + 1));
}

int Vok_Proc(Vok* vok, double* refused) {
  // The program goes to a file beside "test.txt" and is renamed over it only when it is
  // whole, so a refused number or a full disk leaves the last program as it was. The rename
  // fails while the program reader holds "test.txt", as every other open of it does.
  FILE* f = _fsopen(kProgramTemp, "wb", _SH_DENYNO);
  if (f == nullptr) return Vok_Not_Written;
  Out out = {f, Vok_Written, 0.0};

  fputs("N1 G01 Z-1.5 F600. \n", f);

  const Ramp r1 = plan_ramp(vok->x, vok->xs, vok->xm, 0.0f, OffNone);
  write_phase(&out, &r1, true, vok->y, true);
  const Ramp r2 = plan_ramp(vok->x, vok->xm, vok->xe, end_offset(&r1), OffAfter);
  write_phase(&out, &r2, true, vok->y, false);

  const Ramp r3 = plan_ramp(vok->y, vok->ys, vok->ym, 0.0f, OffNone);
  write_phase(&out, &r3, false, vok->x, false);
  const Ramp r4 = plan_ramp(vok->y, vok->ym, vok->ye, end_offset(&r3), OffBefore);
  write_phase(&out, &r4, false, vok->x, false);

  fputs("N1 M02 \n", f);
  const bool flushed = fflush(f) == 0 && !ferror(f);
  const bool closed = fclose(f) == 0;
  if (out.refused != Vok_Written) {
    remove(kProgramTemp);
    if (out.refused == Vok_Refused && refused != nullptr) *refused = out.bad;
    return out.refused;
  }
  if (!flushed || !closed) {
    remove(kProgramTemp);
    return Vok_Not_Written;
  }
  if (!MoveFileExA(kProgramTemp, kProgramFile, MOVEFILE_REPLACE_EXISTING)) {
    const DWORD e = GetLastError();
    remove(kProgramTemp);
    return e == ERROR_SHARING_VIOLATION || e == ERROR_ACCESS_DENIED ? Vok_Held : Vok_Not_Written;
  }
  return Vok_Written;
}
