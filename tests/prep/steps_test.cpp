// steps_test.cpp — cuts along several axes as the board's single-axis steps: every corner of
// the path the written blocks make lies within the tolerance of the true path, measured here
// from the blocks themselves against a fine polyline of the program's own lines and arcs.
#include <array>
#include <cmath>
#include <cstdlib>

#include "prep_fixture.h"

namespace {

using Point = std::array<double, 3>;

const double kPi = 3.14159265358979323846;

// The true path, as points a hair apart along it.
class TruePath {
 public:
  explicit TruePath(Point start) { points_.push_back(start); }
  TruePath& Line(double x, double y, double z) {
    points_.push_back({x, y, z});
    return *this;
  }
  // An arc in the XY plane about (cx, cy), through sweep radians (below 0 clockwise), Z
  // going over to z.
  TruePath& Arc(double cx, double cy, double sweep, double z) {
    const Point s = points_.back();
    const double r = std::hypot(s[0] - cx, s[1] - cy), a0 = std::atan2(s[1] - cy, s[0] - cx);
    const int n = 4000;
    for (int k = 1; k <= n; k++) {
      const double f = static_cast<double>(k) / n;
      points_.push_back({cx + r * std::cos(a0 + sweep * f), cy + r * std::sin(a0 + sweep * f),
                         s[2] + (z - s[2]) * f});
    }
    return *this;
  }
  double Distance(const Point& p) const {
    double best = 1e300;
    for (size_t k = 1; k < points_.size(); k++) {
      const Point& a = points_[k - 1];
      const Point& b = points_[k];
      double ab2 = 0, dot = 0;
      for (int i = 0; i < 3; i++) {
        ab2 += (b[i] - a[i]) * (b[i] - a[i]);
        dot += (b[i] - a[i]) * (p[i] - a[i]);
      }
      double t = ab2 > 0 ? dot / ab2 : 0;
      t = t < 0 ? 0 : t > 1 ? 1 : t;
      double d2 = 0;
      for (int i = 0; i < 3; i++) {
        const double q = a[i] + (b[i] - a[i]) * t;
        d2 += (p[i] - q) * (p[i] - q);
      }
      best = std::min(best, d2);
    }
    return std::sqrt(best);
  }

 private:
  std::vector<Point> points_;
};

struct StepCase {
  const char* name;
  const char* input;  // a rapid to the path's start, then its cuts
  double tolerance;
  TruePath path;
};

std::vector<StepCase> Cases() {
  std::vector<StepCase> v;
  // A chain of shallow diagonals: each Y change is the board's shortest step or less.
  v.push_back({"ShallowChain", "G1 F100 X10 Y0.3\nX20 Y0.1\nX30 Y0.45\nX30.5 Y3\nX40 Y4.1\nM2\n",
               0.07, TruePath({0, 0, 0})});
  v.back()
      .path.Line(10, 0.3, 0)
      .Line(20, 0.1, 0)
      .Line(30, 0.45, 0)
      .Line(30.5, 3, 0)
      .Line(40, 4.1, 0);
  // A zigzag whose every Y change is too small to send alone.
  v.push_back({"Zigzag", "G1 F100 X1 Y0.08\nX2 Y0\nX3 Y0.08\nX4 Y0\nX5 Y0.08\nM2\n", 0.06,
               TruePath({0, 0, 0})});
  v.back().path.Line(1, 0.08, 0).Line(2, 0, 0).Line(3, 0.08, 0).Line(4, 0, 0).Line(5, 0.08, 0);
  // Steep: Y long, X a step or two.
  v.push_back({"Steep", "G1 F100 X0.02 Y5\nM2\n", 0.02, TruePath({0, 0, 0})});
  v.back().path.Line(0.02, 5, 0);
  // Small arcs of a profile's corners, the lines between.
  v.push_back({"SmallArcs",
               "G0 Y-2.5\nG1 F140\nG2 X-2.5 Y0 I0 J2.5\nG1 Y3\nG2 X0 Y5.5 I2.5 J0\nM2\n", 0.1,
               TruePath({0, -2.5, 0})});
  v.back().path.Arc(0, 0, -kPi / 2, 0).Line(-2.5, 3, 0).Arc(0, 3, -kPi / 2, 0);
  // A helix of three turns: three axes at once.
  v.push_back({"Helix", "G0 X5\nG1 F150\nG3 I-5 Z-2 P3\nM2\n", 0.1, TruePath({5, 0, 0})});
  v.back().path.Arc(0, 0, 6 * kPi, -2);
  // A whole circle off the grid, in inches.
  v.push_back({"InchCircle", "G20 G0 X0.3 Y0.11\nG1 F8\nG2 I-0.2 J0.07\nM2\n", 0.08,
               TruePath({7.62, 2.794, 0})});
  v.back().path.Arc(7.62 - 5.08, 2.794 + 1.778, -2 * kPi, 0);
  return v;
}

class StepsWithin : public PrepTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(StepsWithin, EveryCornerOfTheCut) {
  const StepCase& c = GetParam();
  ConvertOptions o;
  o.tolerance = c.tolerance;
  const PrepResult r = Convert(c.input, o);
  ASSERT_EQ(r.status, 0) << r.report;
  // The board's path from the blocks: each number a grid point, written a ten-thousandth
  // beyond it; the corners of the cutting blocks.
  Point board = {0, 0, 0};
  double worst = 0;
  int cuts = 0;
  for (const std::string& line : prep_lines(r.out)) {
    const bool cut = line.find(" G01 ") != std::string::npos;
    for (int i = 0; i < 3; i++) {
      const size_t at = line.find(std::string(" ") + "XYZ"[i]);
      if (at == std::string::npos) continue;
      board[i] = std::round(std::atof(line.c_str() + at + 2) / 0.0125) * 0.0125;
    }
    if (!cut) continue;
    cuts++;
    worst = std::max(worst, c.path.Distance(board));
    EXPECT_LE(c.path.Distance(board), c.tolerance + 1e-9) << line;
  }
  EXPECT_GT(cuts, 1);
  std::printf("%s: %d cutting blocks, farthest corner %.4f at --tolerance %.4f\n", c.name, cuts,
              worst, c.tolerance);
  // The tool's own figure is the same bound.
  for (const std::string& l : Report(r)) {
    const size_t at = l.find("largest distance from the true path: ");
    if (at != std::string::npos) {
      EXPECT_LE(std::atof(l.c_str() + at + 37), c.tolerance) << l;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Prep, StepsWithin, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<StepCase>& i) { return i.param.name; });

}  // namespace
