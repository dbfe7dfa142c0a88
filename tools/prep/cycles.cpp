// cycles.cpp — canned cycles, after LinuxCNC's preliminary and in-between motion, retract
// modes, repeats and pecks.
#include "cycles.h"

#include <cmath>

namespace {

// Moves one at a time from a running position.
struct Mover {
  PathSink* sink;
  double p[3];
  double feed;
  long line;
  void To(bool rapid, double x, double y, double z) {
    if (x == p[0] && y == p[1] && z == p[2]) return;
    PathMove m;
    m.rapid = rapid;
    m.to[0] = x, m.to[1] = y, m.to[2] = z;
    m.feed = feed;
    m.line = line;
    sink->Move(m);
    p[0] = x, p[1] = y, p[2] = z;
  }
  void Z(bool rapid, double z) { To(rapid, p[0], p[1], z); }
};

}  // namespace

bool Expand_Cycle(const CycleBlock& c, PathSink* sink, double end[3], std::string* why) {
  const bool pecks = c.code == 83 || c.code == 73;
  const double r_level = c.incremental ? c.at[2] + c.r : c.r;
  const double bottom = c.incremental ? r_level + c.z : c.z;
  if (r_level < bottom) {
    *why = "the cycle's R lies below its Z";
    return false;
  }
  if (c.repeats < 1) {
    *why = "the cycle's L must be a whole number, 1 or more";
    return false;
  }
  if (pecks && !(c.q > 0)) {
    *why = "the peck Q of G83 and G73 must be above 0";
    return false;
  }
  if (pecks && (r_level - bottom) / c.q > kPecksMax) {
    *why = "the peck Q is so small that a hole takes more than 100000 pecks";
    return false;
  }
  const double pecks_a_hole = pecks ? std::ceil((r_level - bottom) / c.q) + 1 : 1;
  if (pecks_a_hole * static_cast<double>(c.repeats) > kCycleMovesMax / 3) {
    *why = "the cycle's repeats and pecks come to more than 10000000 moves";
    return false;
  }
  if (!(c.feed > 0)) {
    *why = "the cycle has no feed rate: give F";
    return false;
  }
  // Retract to the Z before the series when that is above R and the mode is G98.
  const double clear = c.old_z_retract && c.old_z > r_level ? c.old_z : r_level;

  Mover m{sink, {c.at[0], c.at[1], c.at[2]}, c.feed, c.line};
  // Preliminary motion, once however many repeats: up to R when below it.
  if (m.p[2] < r_level) m.Z(true, r_level);
  for (long k = 0; k < c.repeats; k++) {
    double x, y;
    if (c.incremental) {
      x = m.p[0] + (c.x_given ? c.x : 0);
      y = m.p[1] + (c.y_given ? c.y : 0);
    } else {
      x = c.x_given ? c.x : m.p[0];
      y = c.y_given ? c.y : m.p[1];
    }
    m.To(true, x, y, m.p[2]);  // parallel to the XY plane
    m.Z(true, r_level);
    switch (c.code) {
      case 81:
      case 82:  // the dwell at the bottom is dropped with the block's note
        m.Z(false, bottom);
        m.Z(true, clear);
        break;
      case 85:
        m.Z(false, bottom);
        m.Z(false, r_level);
        m.Z(true, clear);
        break;
      case 89:
        m.Z(false, bottom);
        m.Z(false, clear);
        break;
      case 83:
      case 73: {
        double depth = r_level;
        while (true) {
          const double next = depth - c.q > bottom ? depth - c.q : bottom;
          m.Z(false, next);
          if (next <= bottom) break;
          if (c.code == 83) {
            // Out to the retract plane, then back down to just above the last bottom.
            m.Z(true, r_level);
            const double again = next + c.clearance;
            m.Z(true, again < r_level ? again : r_level);
          } else {
            // A chip break: up by the clearance only.
            const double up = next + c.clearance;
            m.Z(true, up < r_level ? up : r_level);
          }
          depth = next;
        }
        m.Z(true, clear);
        break;
      }
      default:
        *why = "unknown cycle";
        return false;
    }
  }
  for (int i = 0; i < 3; i++) end[i] = m.p[i];
  return true;
}
