// arc_test.cpp — arcs in each plane from I, J, K and from R, full circles, helices and turns:
// their circles, and the steps they become within the tolerance.
#include <cmath>

#include "arcs.h"
#include "prep_fixture.h"

namespace {

const double kPi = 3.14159265358979323846;

struct ArcCase {
  const char* name;
  bool clockwise;
  int plane;
  double start[3], end[3];
  bool end_in_plane;
  bool offset_given[3];
  double offset[3];
  bool radius_given;
  double radius;
  int turns;
  double centre[2];  // in the plane's first and second axes
  double sweep;      // radians, below 0 clockwise
};

class ArcGeometry : public ::testing::TestWithParam<ArcCase> {};

TEST_P(ArcGeometry, CentreAndSweep) {
  const ArcCase& c = GetParam();
  ArcWords w;
  w.clockwise = c.clockwise;
  w.plane = c.plane;
  for (int i = 0; i < 3; i++) {
    w.start[i] = c.start[i];
    w.end[i] = c.end[i];
    w.offset_given[i] = c.offset_given[i];
    w.offset[i] = c.offset[i];
  }
  w.end_in_plane = c.end_in_plane;
  w.radius_given = c.radius_given;
  w.radius = c.radius;
  w.turns = c.turns;
  ArcPath a;
  std::string why;
  ASSERT_TRUE(Make_Arc(w, &a, &why)) << why;
  EXPECT_NEAR(a.centre[0], c.centre[0], 1e-9);
  EXPECT_NEAR(a.centre[1], c.centre[1], 1e-9);
  EXPECT_NEAR(a.sweep, c.sweep, 1e-9);
  double end[3];
  Arc_Point(a, 8, 8, end);
  for (int i = 0; i < 3; i++) EXPECT_NEAR(end[i], c.end[i], 1e-12);
}

// clang-format off
const ArcCase kArcs[] = {
    // XY: a half circle each way round, from the centre offset.
    {"XyG3Ij", false, 17, {0, 0, 0}, {2, 0, 0}, true, {true, true, false}, {1, 0, 0}, false, 0, 1, {1, 0}, kPi},
    {"XyG2Ij", true, 17, {0, 0, 0}, {2, 0, 0}, true, {true, false, false}, {1, 0, 0}, false, 0, 1, {1, 0}, -kPi},
    // A quarter: R positive the short way, negative the long way.
    {"XyG2RShort", true, 17, {0, 0, 0}, {1, 1, 0}, true, {false, false, false}, {0, 0, 0}, true, 1, 1, {1, 0}, -kPi / 2},
    {"XyG2RLong", true, 17, {0, 0, 0}, {1, 1, 0}, true, {false, false, false}, {0, 0, 0}, true, -1, 1, {0, 1}, -3 * kPi / 2},
    {"XyG3RShort", false, 17, {0, 0, 0}, {1, 1, 0}, true, {false, false, false}, {0, 0, 0}, true, 1, 1, {0, 1}, kPi / 2},
    // A full circle: offsets and no axis word; two turns with P2; a helix with Z.
    {"XyFullCircle", false, 17, {0, 0, 0}, {0, 0, 0}, false, {true, false, false}, {1, 0, 0}, false, 0, 1, {1, 0}, 2 * kPi},
    {"XyTwoTurns", true, 17, {0, 0, 0}, {0, 0, 0}, false, {true, false, false}, {1, 0, 0}, false, 0, 2, {1, 0}, -4 * kPi},
    {"XyHelix", false, 17, {0, 0, 0}, {2, 0, -1}, true, {true, false, false}, {1, 0, 0}, false, 0, 1, {1, 0}, kPi},
    // ZX (G18): the plane's axes are Z, then X; I and K.
    {"ZxG2Ik", true, 18, {0, 0, 0}, {2, 0, 0}, true, {true, false, false}, {1, 0, 0}, false, 0, 1, {0, 1}, -kPi},
    {"ZxG3Helix", false, 18, {0, 0, 0}, {0, 3, 2}, true, {false, false, true}, {0, 0, 1}, false, 0, 1, {1, 0}, kPi},
    // YZ (G19): Y, then Z; J and K.
    {"YzG3Jk", false, 19, {0, 0, 0}, {0, 2, 0}, true, {false, true, false}, {0, 1, 0}, false, 0, 1, {1, 0}, kPi},
    {"YzG2R", true, 19, {0, 0, 0}, {0, 1, 1}, true, {false, false, false}, {0, 0, 0}, true, 1, 1, {1, 0}, -kPi / 2},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Prep, ArcGeometry, ::testing::ValuesIn(kArcs),
                         [](const ::testing::TestParamInfo<ArcCase>& i) { return i.param.name; });

// Chords hold the sag they are given, and an arc without one goes as quarter turns.
TEST(ArcChords, SagHolds) {
  ArcWords w;
  w.end[0] = 20;
  w.offset_given[0] = true;
  w.offset[0] = 10;
  w.end_in_plane = true;
  ArcPath a;
  std::string why;
  ASSERT_TRUE(Make_Arc(w, &a, &why));
  for (double sag : {0.001, 0.01, 0.1, 1.0}) {
    const long n = Chord_Count(a, sag, 1000000);
    ASSERT_GT(n, 0);
    EXPECT_LE(Chord_Sag(a, n), sag + 1e-12);
    EXPECT_GT(Chord_Sag(a, n - 1 > 0 ? n - 1 : 1), n > 1 ? sag : -1);
  }
  EXPECT_EQ(Chord_Count(a, 0, 1000000), 2);  // a half circle: two quarter turns
  EXPECT_EQ(Chord_Count(a, 1e-12, 100), 0);  // more than it may take
}

// Arcs in every plane become steps every corner of which lies within the tolerance, proved
// and checked clean.
struct ArcProgram {
  const char* name;
  const char* input;
  double tolerance;
};

class ArcConversion : public PrepTest, public ::testing::WithParamInterface<ArcProgram> {};

TEST_P(ArcConversion, WithinTheTolerance) {
  ConvertOptions o;
  o.tolerance = GetParam().tolerance;
  const PrepResult r = Convert(GetParam().input, o, "out.nc");
  ASSERT_EQ(r.status, 0) << r.report;
  double distance = -1;
  for (const std::string& l : Report(r)) {
    const size_t at = l.find("largest distance from the true path: ");
    if (at != std::string::npos) distance = std::atof(l.c_str() + at + 37);
  }
  // Within the tolerance: the grid's rounding of the ends is far less than any of these.
  EXPECT_GE(distance, 0) << r.report;
  EXPECT_LE(distance, GetParam().tolerance) << r.report;
  const PrepResult c = Check("out.nc");
  EXPECT_EQ(c.status, 0) << c.report;
}

const ArcProgram kArcPrograms[] = {
    {"XyIj", "G1 Z-1 F300\nG2 X20 Y0 I10 J0\nG3 X0 Y0 I-10\nM2\n", 0.1},
    {"XyRBothWays", "G1 F300\nG2 X10 Y10 R10\nG2 X0 Y0 R-10\nM2\n", 0.1},
    {"XyFullCircle", "G0 X10\nG1 F300 Z-1\nG3 I-10\nM2\n", 0.12},
    {"XyHelix", "G0 X10\nG1 F300\nG3 I-10 Z-3 P2\nM2\n", 0.15},
    {"ZxPlane", "G18 G1 F300\nG2 X10 Z0 I5 K0\nM2\n", 0.1},
    {"YzPlane", "G19 G1 F300\nG3 Y10 Z0 J5 K0\nM2\n", 0.15},
    {"AbsoluteCentre", "G90.1 G0 X10 Y5\nG1 F200\nG3 X0 Y5 I5 J5\nM2\n", 0.1},
    {"InchArc", "G20 G1 F10\nG2 X1 Y0 I0.5 J0\nM2\n", 0.1},
};

INSTANTIATE_TEST_SUITE_P(Prep, ArcConversion, ::testing::ValuesIn(kArcPrograms),
                         [](const ::testing::TestParamInfo<ArcProgram>& i) {
                           return i.param.name;
                         });

// Too small a tolerance for the board's shortest Y and Z steps: refused, with the one needed.
TEST_F(PrepTest, ToleranceTooSmallForTheSteps) {
  ConvertOptions o;
  o.tolerance = 0.01;
  const PrepResult r = Convert("G1 X10 Y3 F100\nM2\n", o);
  EXPECT_EQ(r.status, 1);
  const std::vector<std::string> rep = Report(r);
  ASSERT_FALSE(rep.empty());
  EXPECT_EQ(
      rep[0].rfind(":1: the move cannot be cut within --tolerance 0.0100 (the board's Y and Z "
                   "steps are above 0.1): this move alone needs --tolerance ",
                   0),
      0u)
      << r.report;
}

}  // namespace
