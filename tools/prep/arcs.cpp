// arcs.cpp — arc geometry after LinuxCNC's G2/G3: centre format, radius format, full circles,
// helices and P turns.
#include "arcs.h"

#include <cmath>
#include <cstdio>

static const double kPi = 3.14159265358979323846;

static void plane_axes(int plane, int* u, int* v, int* w) {
  // Each plane's two axes in the order that makes G3 counter-clockwise seen from the positive
  // end of the third.
  if (plane == 18) {
    *u = 2, *v = 0, *w = 1;
  } else if (plane == 19) {
    *u = 1, *v = 2, *w = 0;
  } else {
    *u = 0, *v = 1, *w = 2;
  }
}

static std::string mm_text(double mm) {
  char t[48];
  std::snprintf(t, sizeof t, "%.4f mm", mm);
  return t;
}

bool Make_Arc(const ArcWords& wd, ArcPath* a, std::string* why) {
  plane_axes(wd.plane, &a->u, &a->v, &a->w);
  for (int i = 0; i < 3; i++) {
    a->start[i] = wd.start[i];
    a->end[i] = wd.end[i];
  }
  const char* letters = "IJK";
  const int u = a->u, v = a->v, w = a->w;
  if (wd.offset_given[w]) {
    *why = std::string("G2/G3 in this plane takes no ") + letters[w] + " word";
    return false;
  }
  if (!(wd.turns >= 1)) {
    *why = "the P word of an arc must be a whole number of turns, 1 or more";
    return false;
  }
  const double su = wd.start[u], sv = wd.start[v];
  const double eu = wd.end[u], ev = wd.end[v];
  double cu, cv;
  bool full = false;
  if (wd.radius_given) {
    if (wd.offset_given[u] || wd.offset_given[v]) {
      *why = "an arc has either a radius R or a centre I, J, K, not both";
      return false;
    }
    if (!wd.end_in_plane) {
      *why = "an R arc needs an end point in its plane";
      return false;
    }
    const double du = eu - su, dv = ev - sv;
    const double d = std::sqrt(du * du + dv * dv);
    if (d == 0) {
      *why = "an R arc cannot end where it starts (give I, J, K for a full circle)";
      return false;
    }
    const double r = std::fabs(wd.radius);
    double h2 = r * r - d * d / 4;
    // An end a hair beyond the diameter: the half circle it was meant as.
    if (h2 < 0) {
      const double slack_mm = wd.inch_program ? 0.0005 * 25.4 : 0.005;
      if (d / 2 - r > slack_mm / wd.mm_per_unit) {
        *why = "the R arc's radius is too small to reach its end point";
        return false;
      }
      h2 = 0;
    }
    const double h = std::sqrt(h2);
    // Left of the chord for a short counter-clockwise arc, right for a short clockwise one;
    // a negative R takes the other side, the long way round.
    double side = wd.clockwise ? -1 : 1;
    if (wd.radius < 0) side = -side;
    cu = su + du / 2 - dv / d * h * side;
    cv = sv + dv / 2 + du / d * h * side;
  } else {
    if (!wd.offset_given[u] && !wd.offset_given[v]) {
      *why = "G2/G3 needs a centre (I, J, K) or a radius (R)";
      return false;
    }
    if (wd.absolute_centre) {
      if (!wd.offset_given[u] || !wd.offset_given[v]) {
        *why = std::string("under G90.1 an arc needs both ") + letters[u] + " and " + letters[v];
        return false;
      }
      cu = wd.offset[u];
      cv = wd.offset[v];
    } else {
      cu = su + (wd.offset_given[u] ? wd.offset[u] : 0);
      cv = sv + (wd.offset_given[v] ? wd.offset[v] : 0);
    }
    full = !wd.end_in_plane || (eu == su && ev == sv);
  }
  a->centre[0] = cu;
  a->centre[1] = cv;
  a->r0 = std::hypot(su - cu, sv - cv);
  a->r1 = std::hypot(eu - cu, ev - cv);
  if (a->r0 == 0) {
    *why = "the arc's centre is its start point";
    return false;
  }
  // LinuxCNC's limits on how far the end may lie off the circle.
  const double diff_mm = std::fabs(a->r0 - a->r1) * wd.mm_per_unit;
  const double big = wd.inch_program ? 0.05 * 25.4 : 0.5;
  const double small = wd.inch_program ? 0.0005 * 25.4 : 0.005;
  if (diff_mm > big || (diff_mm > small && diff_mm > 0.001 * a->r0 * wd.mm_per_unit)) {
    *why =
        "the arc's end is not on its circle: the radius to the end differs by " + mm_text(diff_mm);
    return false;
  }
  a->a0 = std::atan2(sv - cv, su - cu);
  double sweep;
  if (full) {
    sweep = 2 * kPi;
  } else {
    const double a1 = std::atan2(ev - cv, eu - cu);
    sweep = a1 - a->a0;
    if (wd.clockwise) {
      while (sweep >= 0) sweep -= 2 * kPi;
      while (sweep < -2 * kPi) sweep += 2 * kPi;
      sweep = -sweep;
    } else {
      while (sweep <= 0) sweep += 2 * kPi;
      while (sweep > 2 * kPi) sweep -= 2 * kPi;
    }
  }
  sweep += 2 * kPi * (wd.turns - 1);
  a->sweep = wd.clockwise ? -sweep : sweep;
  if (full) {
    a->end[u] = su;
    a->end[v] = sv;
    a->r1 = a->r0;
  }
  return true;
}

long Chord_Count(const ArcPath& a, double max_sag, long max_chords) {
  const double r = a.r0 > a.r1 ? a.r0 : a.r1;
  const double sweep = std::fabs(a.sweep);
  // A chord over angle t strays r (1 - cos(t / 2)) from its arc. Without a tolerance the arc
  // still goes as quarter turns, so that no circle becomes a move of length 0.
  double t = !(max_sag > 0) ? kPi / 2 : max_sag >= r ? kPi : 2 * std::acos(1 - max_sag / r);
  if (t > kPi) t = kPi;
  const double n = std::ceil(sweep / t);
  if (!(n <= static_cast<double>(max_chords))) return 0;
  return n < 1 ? 1 : static_cast<long>(n);
}

void Arc_Point(const ArcPath& a, long k, long n, double out[3]) {
  if (k >= n) {
    for (int i = 0; i < 3; i++) out[i] = a.end[i];
    return;
  }
  const double f = static_cast<double>(k) / static_cast<double>(n);
  const double angle = a.a0 + a.sweep * f;
  // The radius goes over from the start's to the end's, as the end may lie a hair off.
  const double r = a.r0 + (a.r1 - a.r0) * f;
  out[a.u] = a.centre[0] + r * std::cos(angle);
  out[a.v] = a.centre[1] + r * std::sin(angle);
  out[a.w] = a.start[a.w] + (a.end[a.w] - a.start[a.w]) * f;
}

double Chord_Sag(const ArcPath& a, long n) {
  const double r = a.r0 > a.r1 ? a.r0 : a.r1;
  const double t = std::fabs(a.sweep) / static_cast<double>(n);
  return r * (1 - std::cos(t / 2)) + std::fabs(a.r0 - a.r1);
}
