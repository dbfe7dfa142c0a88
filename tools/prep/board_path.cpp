// board_path.cpp — rapids in their safe order and cuts as steps within the tolerance.
#include "board_path.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

static const char kAxis[] = "XYZ";

static double distance(const double p[3], const double q[3]) {
  const double dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// From p to the segment a-b.
static double to_segment(const double p[3], const double a[3], const double b[3]) {
  double ab[3], ap[3], len2 = 0, dot = 0;
  for (int i = 0; i < 3; i++) {
    ab[i] = b[i] - a[i];
    ap[i] = p[i] - a[i];
    len2 += ab[i] * ab[i];
    dot += ab[i] * ap[i];
  }
  double t = len2 > 0 ? dot / len2 : 0;
  t = t < 0 ? 0 : t > 1 ? 1 : t;
  double q[3];
  for (int i = 0; i < 3; i++) q[i] = a[i] + ab[i] * t;
  return distance(p, q);
}

static void grid_point(const long long g[3], double out[3]) {
  for (int i = 0; i < 3; i++) out[i] = Grid_Value(g[i]);
}

static std::string units_text(double v) {
  char t[48];
  std::snprintf(t, sizeof t, "%.4f", v);
  return t;
}

BoardPath::BoardPath(double tolerance, StepSink* sink, Diagnostics* d)
    : tolerance_(tolerance), sink_(sink), diag_(d) {}

void BoardPath::Start(const long long g[3], const double true_at[3]) {
  for (int i = 0; i < 3; i++) {
    g_[i] = g[i];
    t_[i] = true_at[i];
  }
}

bool BoardPath::Writable(const long long g[3], long line, const double* at) {
  for (int i = 0; i < 3; i++) {
    if (!Grid_Writable(g[i])) {
      const double v = at != nullptr ? at[i] : Grid_Value(g[i]);
      diag_->Refuse(line, std::string(1, kAxis[i]) + " " + units_text(v) +
                              " lies beyond the numbers a block holds (-999.9875 to 9999.9875)");
      return false;
    }
  }
  return true;
}

void BoardPath::Send(int axis, long long to, const PathMove& m) {
  if (g_[axis] == to) return;
  BoardStep s;
  s.axis = axis;
  s.to = to;
  s.rapid = m.rapid;
  s.feed = m.feed;
  s.line = m.line;
  const bool onward = held_ && !s.rapid && hold_.axis == axis && hold_.feed == s.feed &&
                      (hold_.to > hold_from_) == (to > g_[axis]);
  if (onward) {
    hold_.to = to;
  } else {
    Flush();
    if (s.rapid) {
      sink_->Step(s);
    } else {
      held_ = true;
      hold_ = s;
      hold_from_ = g_[axis];
    }
  }
  g_[axis] = to;
}

void BoardPath::Flush() {
  if (held_) sink_->Step(hold_);
  held_ = false;
}

void BoardPath::Move(const PathMove& m) {
  if (m.rapid) {
    Rapid(m);
  } else {
    Cut(m);
  }
  for (int i = 0; i < 3; i++) t_[i] = m.to[i];
}

void BoardPath::Rapid(const PathMove& m) {
  long long e[3];
  for (int i = 0; i < 3; i++) e[i] = Grid_Of(m.to[i]);
  if (!Writable(e, m.line, m.to)) return;
  const long long dz = e[2] - g_[2], dy = e[1] - g_[1];
  // A change too small to send goes past its target and back: Z upwards, beyond both ends.
  const bool z_detour = dz != 0 && std::llabs(dz) < kShortestYZ;
  const bool y_detour = dy != 0 && std::llabs(dy) < kShortestYZ;
  const long long z_high = std::max(e[2], g_[2]) + kShortestYZ;
  const long long y_past = e[1] + (dy > 0 ? kShortestYZ : -kShortestYZ);
  const long long via[3] = {e[0], y_detour ? y_past : e[1], z_detour ? z_high : e[2]};
  if (!Writable(via, m.line)) return;
  // Retract before the traverse, plunge last: X and Y never move lower than both ends.
  if (dz >= kShortestYZ) Send(2, e[2], m);
  if (z_detour) Send(2, z_high, m);
  Send(0, e[0], m);
  if (y_detour) Send(1, y_past, m);
  Send(1, e[1], m);
  Send(2, e[2], m);
}

void BoardPath::Cut(const PathMove& m) {
  long long e[3];
  for (int i = 0; i < 3; i++) e[i] = Grid_Of(m.to[i]);
  if (!Writable(e, m.line, m.to)) return;
  double a_grid[3], b_grid[3];
  long long a_round[3];
  for (int i = 0; i < 3; i++) a_round[i] = Grid_Of(t_[i]);
  grid_point(a_round, a_grid);
  grid_point(e, b_grid);
  const double rho_a = distance(a_grid, t_), rho_b = distance(b_grid, m.to);
  const double rounding = std::max(rho_a, rho_b);
  // The steps may stray what the chords of an arc leave of the tolerance; where the grid
  // itself puts the ends farther from the true path, that far.
  const double share = std::max(0.0, tolerance_ - m.sag);
  const double limit = std::max(share, rounding) + 1e-9;

  // A Y or Z change too small to send waits and joins a later step, or goes the shortest
  // step the board takes and runs that far ahead: whichever leaves the move's end nearer
  // its true point. Either must lie within the tolerance of it.
  long long goal[3] = {e[0], e[1], e[2]};
  long long wait[3] = {e[0], e[1], e[2]}, ahead[3] = {e[0], e[1], e[2]};
  bool small[3] = {false, false, false};
  for (int i = 1; i < 3; i++) {
    const long long d = e[i] - g_[i];
    if (d != 0 && std::llabs(d) < kShortestYZ) {
      small[i] = true;
      wait[i] = g_[i];
      ahead[i] = g_[i] + (d > 0 ? kShortestYZ : -kShortestYZ);
    }
  }
  bool small_held = true;  // every small change waits or runs ahead within the tolerance
  if (small[1] || small[2]) {
    double best = -1;
    for (int y = 0; y < 2; y++) {
      for (int z = 0; z < 2; z++) {
        if ((y == 1 && !small[1]) || (z == 1 && !small[2])) continue;
        const long long c[3] = {e[0], y == 1 ? ahead[1] : wait[1], z == 1 ? ahead[2] : wait[2]};
        double end[3];
        grid_point(c, end);
        const double dist = distance(end, m.to);
        if (best < 0 || dist < best) {
          best = dist;
          for (int i = 0; i < 3; i++) goal[i] = c[i];
        }
      }
    }
    small_held = best <= std::max(tolerance_, rho_b) + 1e-9;
    for (int i = 0; i < 3; i++) small_held = small_held && Grid_Writable(goal[i]);
  }
  int moving = 0;
  std::string names;
  for (int i = 0; i < 3; i++) {
    if (goal[i] != g_[i]) {
      if (moving > 0) names += " and ";
      names += kAxis[i];
      moving++;
    }
  }
  auto too_small = [&] {
    const int axis = small[1] ? 1 : 2;
    const double change = Grid_Value(e[axis]) - Grid_Value(g_[axis]);
    return std::string("moves ") + kAxis[axis] + " by " + units_text(change) +
           ", too little for the board (it gets only changes above 0.1), and --tolerance " +
           units_text(tolerance_) + " cannot hold it back or ahead for a later step";
  };
  if (!(tolerance_ > 0)) {
    if (!small_held) {
      diag_->Refuse(m.line, too_small());
    } else if (moving >= 2) {
      diag_->Refuse(m.line, std::string(m.arc ? "the arc moves " : "moves ") + names +
                                " at once; the board moves one axis a segment: give --tolerance "
                                "to cut it as steps");
    } else {
      double worst = 0;
      Staircase(goal, t_, m.to, limit, m, &worst);  // one step, or none
    }
    return;
  }
  // The staircase that ends on the move's own end; where the board's shortest Y and Z steps
  // keep it from that end within the tolerance, steps that follow the true path and leave
  // what they could not send to the moves after (see Walk).
  double stair_worst = -1, walk_worst = -1;
  if (small_held && Staircase(goal, t_, m.to, limit, m, &stair_worst)) return;
  if (Walk(e, t_, m.to, limit, m, &walk_worst)) return;
  if (!small_held) {
    diag_->Refuse(m.line, too_small());
    return;
  }
  const double worst = stair_worst < 0  ? walk_worst
                       : walk_worst < 0 ? stair_worst
                                        : std::min(stair_worst, walk_worst);
  const double need = worst + m.sag;
  diag_->Refuse(m.line, std::string(m.arc ? "the arc " : "the move ") +
                            "cannot be cut within --tolerance " + units_text(tolerance_) +
                            " (the board's Y and Z steps are above 0.1): this move alone needs "
                            "--tolerance " +
                            units_text(std::ceil(need * 10000) / 10000) + "; try more");
}

bool BoardPath::Walk(const long long e[3], const double a[3], const double b[3], double limit,
                     const PathMove& m, double* worst_out) {
  // Each axis may lag or lead its true coordinate by at most band[i] board steps: half its
  // shortest step at least, and together no farther from the true point than the limit
  // where the limit allows. An axis steps when it reaches its band, by the band's width.
  static const double kHalfStep[3] = {0.5, kShortestYZ / 2.0, kShortestYZ / 2.0};
  static const long long kStep[3] = {1, kShortestYZ, kShortestYZ};
  static const size_t kEventsMax = 4000000;  // a move of 10,000 units in single steps and more
  double run[3], band[3];
  bool moves[3], fixed[3];
  double budget = (limit / kGridStep) * (limit / kGridStep);
  int free_axes = 0;
  for (int i = 0; i < 3; i++) {
    run[i] = b[i] - a[i];
    moves[i] = std::fabs(run[i]) > 1e-12;
    band[i] = kHalfStep[i];
    fixed[i] = !moves[i];
    if (moves[i]) {
      free_axes++;
    } else {
      // A still axis keeps the lag it has, at most its band once it has stepped.
      const double lag =
          std::min(std::fabs(a[i] / kGridStep - static_cast<double>(g_[i])), kHalfStep[i]);
      budget -= lag * lag;
    }
  }
  for (int round = 0; round < 3 && free_axes > 0 && budget > 0; round++) {
    const double share = budget / free_axes;
    bool changed = false;
    for (int i = 0; i < 3; i++) {
      if (!fixed[i] && kHalfStep[i] * kHalfStep[i] > share) {
        fixed[i] = true;
        budget -= kHalfStep[i] * kHalfStep[i];
        free_axes--;
        changed = true;
      }
    }
    if (changed) continue;
    for (int i = 0; i < 3; i++)
      if (!fixed[i]) band[i] = std::sqrt(share);
    break;
  }
  long long jump[3];
  for (int i = 0; i < 3; i++)
    jump[i] = std::max(kStep[i], static_cast<long long>(std::floor(2 * band[i] + 1e-9)));

  struct Event {
    int axis;
    long long to;
  };
  std::vector<Event> events;
  long long g[3] = {g_[0], g_[1], g_[2]};
  double worst = 0;
  double t = 0;
  auto lag_at = [&](int i, double when) {
    return (a[i] + when * run[i]) / kGridStep - static_cast<double>(g[i]);
  };
  auto corner = [&]() {
    double p[3];
    grid_point(g, p);
    return to_segment(p, a, b);
  };
  for (;;) {
    int pick = -1;
    double when = 2;
    for (int i = 0; i < 3; i++) {
      const double lag = lag_at(i, t);
      double at;
      if (std::fabs(lag) > band[i] + 1e-9) {
        at = t;
      } else if (!moves[i]) {
        continue;
      } else {
        const double edge = static_cast<double>(g[i]) + (run[i] > 0 ? band[i] : -band[i]);
        at = std::max(t, (edge * kGridStep - a[i]) / run[i]);
      }
      if (at <= 1 && at < when) {
        when = at;
        pick = i;
      }
    }
    if (pick < 0) break;
    t = when;
    const double lag = lag_at(pick, t);
    const int dir =
        std::fabs(lag) > band[pick] + 1e-9 ? (lag > 0 ? 1 : -1) : (run[pick] > 0 ? 1 : -1);
    g[pick] += dir * jump[pick];
    if (!Grid_Writable(g[pick]) || events.size() == kEventsMax) {
      *worst_out = -1;
      return false;
    }
    events.push_back({pick, g[pick]});
    worst = std::max(worst, corner());
  }
  // The end: each axis onto the end's grid point where the board can send that change and
  // the corner stays within the limit; what it cannot send waits for the moves after.
  for (int i = 0; i < 3; i++) {
    if (std::llabs(e[i] - g[i]) < kStep[i]) continue;
    const long long was = g[i];
    g[i] = e[i];
    const double c = corner();
    if (c > limit) {
      g[i] = was;
      continue;
    }
    events.push_back({i, g[i]});
    worst = std::max(worst, c);
  }
  *worst_out = worst;
  if (worst > limit) return false;
  for (const Event& ev : events) Send(ev.axis, ev.to, m);
  if (worst + m.sag > largest_) {
    largest_ = worst + m.sag;
    largest_line_ = m.line;
  }
  return true;
}

bool BoardPath::Staircase(const long long goal[3], const double a[3], const double b[3],
                          double limit, const PathMove& m, double* worst_at_finest) {
  long long d[3], cap[3], n[3];
  double len2 = 0;
  for (int i = 0; i < 3; i++) {
    d[i] = goal[i] - g_[i];
    const long long shortest = i == 0 ? 1 : kShortestYZ;
    cap[i] = std::llabs(d[i]) / shortest;
    len2 += static_cast<double>(d[i]) * static_cast<double>(d[i]);
  }
  // First guess: steps whose lag across the path is half the limit.
  for (int i = 0; i < 3; i++) {
    n[i] = 0;
    if (d[i] == 0) continue;
    const double share = static_cast<double>(d[i]) * d[i] / len2;
    const double across = std::sqrt(std::max(0.0, 1 - share)) * std::llabs(d[i]) * kGridStep;
    const double want = std::ceil(across / std::max(limit, 1e-9));
    n[i] = std::max(1LL, std::min(cap[i], static_cast<long long>(std::min(want, 1e12))));
  }
  struct Event {
    double when;
    int axis;
    long long to;
  };
  std::vector<Event> events;
  for (int round = 0; round < 200; round++) {
    events.clear();
    for (int i = 0; i < 3; i++) {
      long long from = 0;
      const double run = b[i] - a[i];
      for (long long k = 1; k <= n[i]; k++) {
        const long long to = std::llround(static_cast<double>(k) * d[i] / n[i]);
        // Each step comes as the true path passes the middle of the step; where the true path
        // does not move that way (a change that waited or ran ahead), halfway.
        const double middle = Grid_Value(g_[i]) + (from + to) / 2.0 * kGridStep;
        double when = std::fabs(run) > 1e-12 ? (middle - a[i]) / run : 0.5;
        when = when < 0 ? 0 : when > 1 ? 1 : when;
        events.push_back({when, i, g_[i] + to});
        from = to;
      }
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const Event& x, const Event& y) { return x.when < y.when; });
    // The first corner, where the board stands, belongs to the move before and was held to
    // its limit: only the corners this move makes are held to this one.
    long long c[3] = {g_[0], g_[1], g_[2]};
    double p[3];
    double worst = 0;
    size_t worst_at = events.size();
    long long worst_c[3] = {c[0], c[1], c[2]};
    for (size_t k = 0; k < events.size(); k++) {
      c[events[k].axis] = events[k].to;
      grid_point(c, p);
      const double dist = to_segment(p, a, b);
      if (dist > worst) {
        worst = dist;
        worst_at = k;
        for (int i = 0; i < 3; i++) worst_c[i] = c[i];
      }
    }
    if (worst <= limit) {
      for (const Event& e : events) Send(e.axis, e.to, m);
      if (worst + m.sag > largest_) {
        largest_ = worst + m.sag;
        largest_line_ = m.line;
      }
      return true;
    }
    // Finer steps on the axis that lags most at the worst corner.
    (void)worst_at;
    double ideal[3], corner[3];
    grid_point(worst_c, corner);
    double dot = 0;
    for (int i = 0; i < 3; i++) dot += (worst_c[i] - g_[i]) * static_cast<double>(d[i]);
    const double t = std::min(1.0, std::max(0.0, dot / len2));
    int pick = -1;
    double lag_most = -1;
    for (int i = 0; i < 3; i++) {
      ideal[i] = Grid_Value(g_[i]) + t * d[i] * kGridStep;
      const double lag = std::fabs(corner[i] - ideal[i]);
      if (n[i] > 0 && n[i] < cap[i] && lag > lag_most) {
        lag_most = lag;
        pick = i;
      }
    }
    if (pick < 0) {
      // Every axis already at its finest: no step counts hold the limit.
      *worst_at_finest = worst;
      return false;
    }
    n[pick] = std::min(cap[pick], std::max(n[pick] + 1, n[pick] * 3 / 2));
  }
  *worst_at_finest = limit;
  return false;
}
