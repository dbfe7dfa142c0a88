// tracker_test.cpp — the motion profile tracker: set-up, the ramp ticks and their edge cases.
#include <climits>
#include <cmath>

#include <gtest/gtest.h>

#include "op_fixture.h"
#include "tracker.h"

namespace {

// Accel, Decel and Uniform all pass the fixture's shared Mode, Point, hWnd and OprStr, so whatever
// one tick leaves in Point is the input to the next. Tests that skip Segment set the Point fields
// they need by hand.
class TrackerTest : public OpTest {
 protected:
  // A segment from the position to the target at feed f, ready for its first tick.
  void Segment(double x0, double y0, double z0, double tx, double ty, double tz, double f,
               double dt) {
    Point.x0 = x0;
    Point.y0 = y0;
    Point.z0 = z0;
    Point.tx = tx;
    Point.ty = ty;
    Point.tz = tz;
    Point.F = f;
    Point.deltat = dt;
    // Every segment starts from Status_0. After the first four Accel calls WorkedExampleF230 finds
    // Status_1.
    Mode.bottom_status = Status_0;
  }
  void Accel() { Accel_Proc(&Mode, &Point, hWnd, &OprStr); }
  void Decel() { Decel_Proc(&Mode, &Point, hWnd, &OprStr); }
  void Uniform() { Uniform_Proc(&Mode, &Point, hWnd, &OprStr); }
};

// F 230 over 10 units on X at 10 ms ticks, tick by tick.
TEST_F(TrackerTest, WorkedExampleF230) {
  // X moves 10 units at F 230 with ticks of 0.01; X gets 4000 steps, i.e. 400 per unit.
  Segment(0, 0, 0, 10, 0, 0, 230, 0.01);
  struct Tick {
    double x0, ovx;
    int count;
  };
  // Each tick moves x0 by the mean of the old and new speed times dt: tick 1 gives (0 +
  // 2.72119342) / 2 × 0.01 = 0.0136059671. The first two ticks each add acc × dt = 2.72119342 to
  // the speed. Later ticks add axm × acc × dt = 0.347826 × 2.72119342 ≈ 0.946502, so 5.44238683
  // becomes 6.38888889.
  const Tick kAccel[] = {{0.0136059671, 2.72119342, 1},
                         {0.0544238683, 5.44238683, 2},
                         {0.113580247, 6.38888889, 3},
                         {0.182201646, 7.33539095, 4}};
  for (const Tick& t : kAccel) {
    Accel();
    EXPECT_NEAR(Point.x0, t.x0, 1e-9);
    EXPECT_NEAR(Point.ovx, t.ovx, 1e-8);
    EXPECT_EQ(Point.count, t.count);
    // On a single-axis move v is the absolute speed of that axis.
    EXPECT_NEAR(Point.v, std::fabs(Point.ovx), 1e-12);
  }
  EXPECT_EQ(Mode.bottom_status, Status_1);
  // The tick split comes from vx / (acc × dt) = 6.388889 / 2.72119342 ≈ 2.3478, which is ax_count
  // 2 whole ticks plus axm 0.347826.
  EXPECT_NEAR(Point.acc, 272.119342, 1e-6);
  EXPECT_NEAR(Point.ax, 272.119342, 1e-6);
  EXPECT_NEAR(Point.vx, 6.388889, 1e-6);
  EXPECT_EQ(Point.ax_count, 2);
  EXPECT_NEAR(Point.axm, 0.347826, 1e-6);
  EXPECT_EQ(Point.ox0, 0);
  EXPECT_EQ(Point.x_step, 4000);
  EXPECT_EQ(Point.y0, 0);
  EXPECT_EQ(Point.ovy, 0);

  // The sequencer enters the constant speed at the target speed and restarts the count.
  Point.ovx = Point.vx;
  // x0 is not reset here, so deceleration continues from 0.182201646.
  Point.count = 0;
  // The first deceleration tick removes a full acc × dt (6.388889 → 3.66769547) and later ticks
  // remove 0.946502 each. Position again grows by the mean speed: (6.388889 + 3.66769547) / 2 ×
  // 0.01 ≈ 0.0502833 is added to 0.182201646.
  const Tick kDecel[] = {{0.232484568, 3.66769547, 1},
                         {0.264429012, 2.72119342, 2},
                         {0.286908436, 1.77469136, 3},
                         {0.29992284, 0.8281893, 4},
                         {0.303472222, -0.118312757, 5}};
  for (const Tick& t : kDecel) {
    Decel();
    EXPECT_NEAR(Point.x0, t.x0, 1e-9);
    EXPECT_NEAR(Point.ovx, t.ovx, 1e-8);
    EXPECT_EQ(Point.count, t.count);
  }
}

TEST_F(TrackerTest, F600StartsWithAFractionalTick) {
  Segment(0, 0, 0, 10, 0, 0, 600, 0.01);
  // acc grows with the square of the feed, 272.119342 × (600/230)² ≈ 1851.85. The split 540 / 600
  // = 0.9 gives no whole tick, so the first tick already reaches vx: 0.9 × 1851.85185 × 0.01 =
  // 16.6667.
  Accel();
  EXPECT_NEAR(Point.acc, 1851.85185, 1e-4);
  EXPECT_EQ(Point.ax_count, 0);
  EXPECT_NEAR(Point.axm, 0.9, 1e-9);
  EXPECT_NEAR(Point.ovx, 16.6666667, 1e-6);
  EXPECT_NEAR(Point.ovx, Point.vx, 1e-9);
  // The fraction scales the position step once, not squared.
  EXPECT_NEAR(Point.x0, 0.9 * 0.5 * 1851.85185 * 0.0001, 1e-7);
}

TEST_F(TrackerTest, TicksToFullSpeedFollowTheFeed) {
  struct Case {
    double f;
    int whole;
    double fraction;
  };
  // Whole ticks plus fraction equal 540 / F in every row: 540/82 = 6.585366, 540/230 = 2.347826,
  // 540/400 = 1.35, 540/1000 = 0.54.
  const Case kCases[] = {
      {82, 6, 0.585366}, {230, 2, 0.347826}, {400, 1, 0.35}, {600, 0, 0.9}, {1000, 0, 0.54}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.f);
    Segment(0, 0, 0, 10, 0, 0, c.f, 0.01);
    Accel();
    EXPECT_EQ(Point.ax_count, c.whole);
    EXPECT_NEAR(Point.axm, c.fraction, 1e-6);
  }
}

TEST_F(TrackerTest, PureYSegmentMovesYOnly) {
  // Only Y changes between start and target, so X and Z must keep their position and zero speed.
  Segment(1, 2, 3, 1, 7, 3, 230, 0.01);
  for (int i = 0; i < 3; i++) Accel();
  EXPECT_EQ(Point.x0, 1);
  EXPECT_EQ(Point.z0, 3);
  EXPECT_EQ(Point.ovx, 0);
  EXPECT_EQ(Point.ovz, 0);
  EXPECT_GT(Point.y0, 2);
  EXPECT_GT(Point.ovy, 0);
}

TEST_F(TrackerTest, DiagonalKeepsTheRatioOfItsDistances) {
  // With X 10 and Y 5 both axes keep the 0.5 ratio on every tick and share the same tick split.
  Segment(0, 0, 0, 10, 5, 0, 230, 0.01);
  for (int i = 0; i < 4; i++) {
    Accel();
    EXPECT_NEAR(Point.ovy / Point.ovx, 0.5, 1e-12);
  }
  EXPECT_EQ(Point.ax_count, Point.ay_count);
  EXPECT_DOUBLE_EQ(Point.axm, Point.aym);
  EXPECT_NEAR(Point.vy / Point.vx, 0.5, 1e-12);
  // v is the vector length of the axis speeds, not the speed of one axis.
  EXPECT_NEAR(Point.v, std::sqrt(Point.ovx * Point.ovx + Point.ovy * Point.ovy), 1e-12);
}

TEST_F(TrackerTest, NegativeMoveMirrorsThePositiveOne) {
  Segment(0, 0, 0, 10, 0, 0, 230, 0.01);
  Accel();
  Accel();
  int whole = Point.ax_count;
  double fraction = Point.axm;
  double x_pos = Point.x0;
  double v_pos = Point.ovx;

  op_reset_instances();
  // The same move mirrored about the start must give the same tick split and magnitudes, with
  // every sign flipped.
  Segment(0, 0, 0, -10, 0, 0, 230, 0.01);
  Accel();
  Accel();
  EXPECT_LT(Point.ax, 0);
  EXPECT_LT(Point.vx, 0);
  EXPECT_EQ(Point.ax_count, whole);
  EXPECT_DOUBLE_EQ(Point.axm, fraction);
  EXPECT_DOUBLE_EQ(Point.x0, -x_pos);
  EXPECT_DOUBLE_EQ(Point.ovx, -v_pos);
}

TEST_F(TrackerTest, UniformStepMovesAtTheSpeedAndKeepsTheCount) {
  // Uniform moves x0 by ovx × dt on each call, 6.388889 × 0.01 = 0.06388889, and changes neither
  // count, ovx nor v.
  Point.x_step = 4000;
  Point.ovx = 6.388889;
  Point.deltat = 0.01;
  Point.count = 3;
  Point.v = 1.5;
  Uniform();
  EXPECT_NEAR(Point.x0, 0.06388889, 1e-12);
  Uniform();
  EXPECT_NEAR(Point.x0, 0.12777778, 1e-12);
  EXPECT_EQ(Point.count, 3);
  EXPECT_EQ(Point.ovx, 6.388889);
  EXPECT_EQ(Point.v, 1.5);
}

TEST_F(TrackerTest, AxisWithoutStepsIsNotMovedAndKeepsItsSpeed) {
  // x_step 0 keeps all three tick kinds away from X, so x0 and ovx stay as set, while Y with 400
  // steps does move.
  Point.x_step = 0;
  Point.y_step = 400;
  Point.ovx = 3;
  Point.ovy = 2;
  Point.ay = 10;
  Point.ay_count = 5;
  Point.deltat = 0.01;
  Uniform();
  Accel();
  Decel();
  EXPECT_EQ(Point.x0, 0);
  EXPECT_EQ(Point.ovx, 3);
  EXPECT_NE(Point.y0, 0);
}

TEST_F(TrackerTest, DecelerationWithNoWholeTicksUsesTheFractionAtOnce) {
  // With ax_count 0 the first deceleration tick applies the fraction at once: 10 − 0.5 × 100 ×
  // 0.01 = 9.5, and count becomes 1.
  Point.x_step = 400;
  Point.ax = 100;
  Point.ax_count = 0;
  Point.axm = 0.5;
  Point.ovx = 10;
  Point.deltat = 0.01;
  Decel();
  EXPECT_DOUBLE_EQ(Point.ovx, 10 - 0.5 * 100 * 0.01);
  EXPECT_EQ(Point.count, 1);
}

TEST_F(TrackerTest, AxesWithoutStepsKeepTheirOldCounts) {
  // Counts set before Segment survive because this segment gives Y no steps.
  Point.ay_count = 77;
  Point.aym = 0.25;
  Segment(0, 0, 0, 10, 0, 0, 230, 0.01);
  Accel();
  EXPECT_EQ(Point.ay_count, 77);
  EXPECT_EQ(Point.aym, 0.25);
}

// A feed of 0 or below, or one that is not a number, and a distance of 0 give no motion:
// every moving axis gets a count of at least 0, a fraction in [0, 1) and zero speeds.
TEST_F(TrackerTest, UnusableFeedOrDistanceGivesNoMotion) {
  struct Case {
    const char* name;
    double tx, f;
  };
  const Case kCases[] = {{"zero feed", 10, 0},
                         {"negative feed", 10, -230},
                         {"NaN feed", 10, NAN},
                         {"infinite feed", 10, INFINITY},
                         {"distance 0", 0, 230}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    op_reset_instances();
    Segment(0, 0, 0, c.tx, 0, 0, c.f, 0.01);
    Accel();
    // Rows where the set-up gives X no steps have no counts to check; the speed and position
    // checks still apply to every row.
    if (Point.x_step > 0) {
      EXPECT_GE(Point.ax_count, 0);
      EXPECT_GE(Point.axm, 0);
      EXPECT_LT(Point.axm, 1);
    }
    EXPECT_EQ(Point.ax, 0);
    EXPECT_EQ(Point.vx, 0);
    EXPECT_EQ(Point.ovx, 0);
    EXPECT_EQ(Point.x0, 0);
    EXPECT_EQ(Point.v, 0);
    EXPECT_FALSE(std::isnan(Point.acc));
    // The tick is still counted even though nothing moved.
    EXPECT_EQ(Point.count, 1);
  }
}

// A tiny feed puts the ticks to full speed far beyond int's range: held at INT_MAX.
TEST_F(TrackerTest, HugeTickCountIsHeldInRange) {
  // 540 / 1e-8 = 5.4e10 whole ticks, far above INT_MAX ≈ 2.1e9.
  Segment(0, 0, 0, 1, 0, 0, 1e-8, 0.01);
  Accel();
  if (Point.x_step > 0) {
    EXPECT_EQ(Point.ax_count, INT_MAX);
    EXPECT_GE(Point.axm, 0);
    EXPECT_LT(Point.axm, 1);
  }
  // A count already at INT_MAX must stay there through further ticks rather than wrap.
  Point.count = INT_MAX;
  Accel();
  Decel();
  EXPECT_EQ(Point.count, INT_MAX);
}

}  // namespace
