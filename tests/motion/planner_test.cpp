// planner_test.cpp — the move planner's figures, to the last one, and its bounded edges.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>

#include "trcoord.h"

namespace {

struct Axis {
  int tc, divide, time, ramp;
};

struct Plan {
  int x_step, y_step, z_step;
  double lx, ly, lz, l;
  Axis x, y, z;
};

Coord plan(double F, double tx, double ty, double tz, double x0 = 0, double y0 = 0, double z0 = 0) {
  Coord co;
  memset(&co, 0, sizeof co);
  co.x0 = x0;
  co.y0 = y0;
  co.z0 = z0;
  co.tx = tx;
  co.ty = ty;
  co.tz = tz;
  co.F = F;
  STR pane;
  memset(&pane, 0, sizeof pane);
  EXPECT_EQ(Count_astep(&co, nullptr, &pane), 0);
  EXPECT_EQ(pane.head, 0);  // the planner reports nothing
  return co;
}

void expect_plan(const Coord& co, const Plan& p) {
  EXPECT_EQ(co.x_step, p.x_step);
  EXPECT_EQ(co.y_step, p.y_step);
  EXPECT_EQ(co.z_step, p.z_step);
  EXPECT_EQ(co.lx, p.lx);
  EXPECT_EQ(co.ly, p.ly);
  EXPECT_EQ(co.lz, p.lz);
  EXPECT_EQ(co.l, p.l);
  EXPECT_EQ(co.xtc, p.x.tc);
  EXPECT_EQ(co.x_divide, p.x.divide);
  EXPECT_EQ(co.x_time[0], p.x.time);
  EXPECT_EQ(co.ax_step, p.x.ramp);
  EXPECT_EQ(co.ytc, p.y.tc);
  EXPECT_EQ(co.y_divide, p.y.divide);
  EXPECT_EQ(co.y_time[0], p.y.time);
  EXPECT_EQ(co.ay_step, p.y.ramp);
  EXPECT_EQ(co.ztc, p.z.tc);
  EXPECT_EQ(co.z_divide, p.z.divide);
  EXPECT_EQ(co.z_time[0], p.z.time);
  EXPECT_EQ(co.az_step, p.z.ramp);
}

const Axis kStillY = {0, 0, 0, 0};
const Axis kStillXZ = {0, 1, 0, 0};

TEST(Planner, WorkedExamples) {
  struct Case {
    double F, tx, ty;
    Plan p;
  };
  const Case cases[] = {
      {1000, 10, 0, {4000, 0, 0, 10, 0, 0, 10, {9, 64, 9, 30}, kStillY, kStillXZ}},
      {82, 1550, 0, {620000, 0, 0, 1550, 0, 0, 1550, {120, 512, 15, 30}, kStillY, kStillXZ}},
      {600, 10, 0, {4000, 0, 0, 10, 0, 0, 10, {16, 128, 8, 30}, kStillY, kStillXZ}},
      // the run's rapid feed: the search stops at 128
      {230, 10, 0, {4000, 0, 0, 10, 0, 0, 10, {42, 256, 10, 30}, kStillY, kStillXZ}},
      // the diagonal move
      {1000,
       10,
       5,
       {4000,
        2000,
        0,
        10,
        5,
        0,
        11.180339887498949,
        {11, 64, 11, 30},
        {22, 128, 11, 30},
        kStillXZ}},
      // the top of the search range: divide 1
      {37810.79, 10, 0, {4000, 0, 0, 10, 0, 0, 10, {0, 2, 0, 30}, kStillY, kStillXZ}},
      // truncation, not rounding: 5.1 x 400 is 2039.9999999999998
      {1000, 5.1, 0, {2039, 0, 0, 5.0975, 0, 0, 5.0975, {9, 64, 9, 30}, kStillY, kStillXZ}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.F);
    SCOPED_TRACE(c.tx);
    Coord co = plan(c.F, c.tx, c.ty, 0);
    expect_plan(co, c.p);
    EXPECT_EQ(co.xsign, 1);
  }
}

TEST(Planner, ANegativeJogHasTheSameFigures) {
  Coord co = plan(82, -1550, 0, 0);
  EXPECT_EQ(co.xsign, -1);
  expect_plan(co, {620000, 0, 0, 1550, 0, 0, 1550, {120, 512, 15, 30}, kStillY, kStillXZ});
}

TEST(Planner, TargetAtThePositionKeepsTheSigns) {
  Coord co;
  memset(&co, 0, sizeof co);
  co.x0 = co.tx = 12.5;
  co.y0 = co.ty = -7;
  co.z0 = co.tz = 3;
  co.F = 1000;
  co.xsign = -1;
  co.ysign = 1;
  co.zsign = -1;
  Count_astep(&co, nullptr, nullptr);
  expect_plan(co, {0, 0, 0, 0, 0, 0, 0, kStillXZ, kStillY, kStillXZ});
  EXPECT_EQ(co.xsign, -1);
  EXPECT_EQ(co.ysign, 1);
  EXPECT_EQ(co.zsign, -1);
}

TEST(Planner, LessThanAStepSetsTheSignOnly) {
  Coord co;
  memset(&co, 0, sizeof co);
  co.ty = -0.001;
  co.F = 1000;
  co.ysign = 1;
  Count_astep(&co, nullptr, nullptr);
  EXPECT_EQ(co.ysign, -1);
  expect_plan(co, {0, 0, 0, 0, 0, 0, 0, kStillXZ, kStillY, kStillXZ});
}

TEST(Planner, PlanningTwiceGivesTheSameRecord) {
  Coord a = plan(1000, 10, 5, -2.5, 1, 1, 1);
  Coord b = a;
  Count_astep(&b, nullptr, nullptr);
  EXPECT_EQ(memcmp(&a, &b, sizeof a), 0);
}

TEST(Planner, OnlyItsOwnFieldsChange) {
  Coord co;
  memset(&co, 0x11, sizeof co);
  co.x0 = co.y0 = co.z0 = 0;
  co.tx = 10;
  co.ty = co.tz = 0;
  co.F = 1000;
  Coord before = co;
  Count_astep(&co, nullptr, nullptr);
  // Put the planner's fields back and the rest must be untouched.
  Coord back = co;
  back.xsign = before.xsign, back.ysign = before.ysign, back.zsign = before.zsign;
  back.x_step = before.x_step, back.y_step = before.y_step, back.z_step = before.z_step;
  back.lx = before.lx, back.ly = before.ly, back.lz = before.lz, back.l = before.l;
  back.xtc = before.xtc, back.ytc = before.ytc, back.ztc = before.ztc;
  back.x_divide = before.x_divide, back.y_divide = before.y_divide;
  back.z_divide = before.z_divide;
  back.x_time[0] = before.x_time[0], back.y_time[0] = before.y_time[0];
  back.z_time[0] = before.z_time[0];
  back.ax_step = before.ax_step, back.ay_step = before.ay_step, back.az_step = before.az_step;
  EXPECT_EQ(memcmp(&back, &before, sizeof back), 0);
}

// Feeds the divisor search cannot time still give defined figures at once: the steps are
// kept, a timer figure of a moving axis never has divisor 0.
TEST(Planner, FeedsOutsideTheSearchRange) {
  struct Case {
    double F;
    Axis x;
  };
  const Case cases[] =
      {
          {0, {0, 1, 0, 0}},
          {-0.0, {0, 1, 0, 0}},
          {-82, {0, 1, 0, 0}},
          {NAN, {0, 1, 0, 0}},
          {-INFINITY, {0, 1, 0, 0}},
          {0.00001, {0, 1, 0, 30}},  // at or below 0.000014443 the spread passes 2^31 counts
          {37811, {0, 2, 0, 30}},    // above 37,810.79: held at divide 1
          {1e6, {0, 2, 0, 30}},
          {1e300, {0, 2, 0, 1}},  // the acceleration overflows: the ramp ends at its first step
          {INFINITY, {0, 2, 0, 1}},
      };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.F);
    Coord co = plan(c.F, 10, 0, 0);
    expect_plan(co, {4000, 0, 0, 10, 0, 0, 10, c.x, kStillY, kStillXZ});
  }
}

// Inside the search range but below the 32-bit widths: no overflow, a power-of-two divisor.
TEST(Planner, CrawlingFeedsStayInsideInt) {
  struct Case {
    double F;
    int tc, divide, time;
  };
  const Case cases[] = {
      {0.0011753, 8388501, 1 << 26, 7},  // about the last feed whose time constant x 256 fits
      {0.0001, 98590060, 1 << 29, 11},
      {0.00002, 492950301, 1 << 30, 29},  // the divisor is held at 2^30
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.F);
    Coord co = plan(c.F, 10, 0, 0);
    EXPECT_EQ(co.x_step, 4000);
    EXPECT_EQ(co.xtc, c.tc);
    EXPECT_EQ(co.x_divide, c.divide);
    EXPECT_EQ(co.x_time[0], c.time);
    EXPECT_EQ(co.ax_step, 30);
  }
}

TEST(Planner, HugeAndNonFiniteTargets) {
  // A move past 5,368,709.12 units is held at the largest step count.
  Coord co = plan(1000, 1e7, 0, 0);
  EXPECT_EQ(co.x_step, INT_MAX);
  EXPECT_EQ(co.lx, INT_MAX / 400.0);
  EXPECT_EQ(co.x_divide, 64);
  co = plan(1000, -INFINITY, 0, 0);
  EXPECT_EQ(co.xsign, -1);
  EXPECT_EQ(co.x_step, INT_MAX);
  co = plan(1000, 5368709.12, 0, 0);
  EXPECT_EQ(co.x_step, INT_MAX);
  co = plan(1000, 5368709.1175, 0, 0);
  EXPECT_EQ(co.x_step, INT_MAX);
  // A target that is not a number does not move its axis.
  co = plan(1000, NAN, 10, 0);
  EXPECT_EQ(co.xsign, 0);
  expect_plan(co, {0, 4000, 0, 0, 10, 0, 10, kStillXZ, {9, 64, 9, 30}, kStillXZ});
}

}  // namespace
