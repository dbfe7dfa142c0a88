// cncinfo_test.cpp — the information panel: what it tidies in the machine record and the
// texts of its rows (the drawing itself is checked with pixels by the window's tests).
#include <climits>
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "cncinfo.h"
#include "cncinfo_rows.h"
#include "op_fixture.h"

namespace {

// The shared fixture plus two helpers: one runs the panel without drawing, and one renders the row
// texts.
class CncInfoTest : public OpTest {
 protected:
  // The panel with no device context: TextOutA fails, the record writes still happen.
  void Show() { EXPECT_EQ(CncInfo_Display(nullptr, &GD, &Point, hWnd, &CncStr), 0); }
  // Builds all CncRowCount rows afresh and checks the count on every call. This lets each test
  // read any row after changing the records.
  std::string RowText(int i) {
    CncRow rows[CncRowCount];
    EXPECT_EQ(CncInfo_Rows(&GD, &Point, rows), CncRowCount);
    return rows[i].text;
  }
};

TEST_F(CncInfoTest, PathSpeedBelowAThousandthIsCleared) {
  struct Case {
    double v, want;
  };
  const Case kCases[] = {{0.0005, 0}, {-0.0009, 0}, {0.001, 0.001}, {0.002, 0.002}, {-3, -3}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.v);
    Point.v = c.v;
    Show();
    EXPECT_EQ(Point.v, c.want);
  }
}

// A speed is cleared only where the axis's step count is exactly 0, so 12 and -1 both keep 2.5.
TEST_F(CncInfoTest, SpeedOfAnAxisWithoutStepsIsCleared) {
  Point.ovx = Point.ovy = Point.ovz = 2.5;
  Point.x_step = 0;
  Point.y_step = 12;
  Point.z_step = -1;  // only a count of 0 counts as still
  Show();
  EXPECT_EQ(Point.ovx, 0);
  EXPECT_EQ(Point.ovy, 2.5);
  EXPECT_EQ(Point.ovz, 2.5);
}

// A divisor of 0 or below becomes 1, and a positive one such as 64 is kept.
TEST_F(CncInfoTest, DivisorsOfZeroOrBelowAreRaisedToOne) {
  Point.x_divide = 0;
  Point.y_divide = -4;
  Point.z_divide = 64;
  Show();
  EXPECT_EQ(Point.x_divide, 1);
  EXPECT_EQ(Point.y_divide, 1);
  EXPECT_EQ(Point.z_divide, 64);
}

// With every value already inside the rules above, the panel changes no byte of either record and
// adds nothing to CncStr.
TEST_F(CncInfoTest, NothingElseOfTheRecordsChanges) {
  Point.x0 = 1;
  Point.v = 5;
  Point.x_step = Point.y_step = Point.z_step = 1;
  Point.x_divide = Point.y_divide = Point.z_divide = 2;
  GD.Time = 12;
  Coord point = Point;
  GcodeData gd = GD;
  Show();
  EXPECT_EQ(std::memcmp(&point, &Point, sizeof Point), 0);
  EXPECT_EQ(std::memcmp(&gd, &GD, sizeof GD), 0);
  EXPECT_EQ(CncStr.head, 0);
}

// With all-zero records, each row's position and text is fixed. The first four rows are padded by
// 31 blanks, and the divisor rows show 1 even though the records hold 0.
TEST_F(CncInfoTest, RowsOfZeroRecords) {
  CncRow rows[CncRowCount];
  ASSERT_EQ(CncInfo_Rows(&GD, &Point, rows), CncRowCount);
  const std::string pad(31, ' ');
  struct Want {
    int x, y;
    std::string text;
  };
  const Want kWant[CncRowCount] = {
      {20, 270, pad + "Line Number = (0)"},
      {20, 290, pad + "F = (0)"},
      {20, 310, pad + "S = (0)"},
      {20, 330, pad + "Time = (0)min,(0)sec"},
      {20, 350, "Velocity = 0."},
      {20, 370, "vx = 0."},
      {20, 390, "vy = 0."},
      {20, 410, "vz = 0."},
      {20, 430, "G0, G0, G0, G0, G0"},
      {20, 450, "T0, M0, P0, H0, D0"},
      {20, 470, "X = 0."},
      {20, 490, "Y = 0."},
      {20, 510, "Z = 0."},
      {20, 550, "0."},
      {170, 550, "0."},
      {20, 530, "xtime =(0),ytime = (0),ztime = (0)"},
      {270, 510, "xtime255 =(256),ytime255 = (256),ztime65535 = (256)"},
      {270, 530, "xax =(0),yay = (0),zaz = (0)"},
      {270, 550, "ax_divide =(1),ay_divide = (1),az_divide = (1)"},
      {270, 570, "x_step =(0),y_step = (0),z_step = (0)"},
      {270, 590, "lx =(0),ly = (0),lz = (0)"},
      {270, 610, "0."},
      {320, 610, "0."},
      {370, 610, "0."},
      {270, 630, "x_div =(1),y_div = (1),z_div = (1)"},
  };
  // SCOPED_TRACE labels any failure with the row index.
  for (int i = 0; i < CncRowCount; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i].x, kWant[i].x);
    EXPECT_EQ(rows[i].y, kWant[i].y);
    EXPECT_EQ(rows[i].text, kWant[i].text);
  }
}

// Minutes are the whole minutes of GD.Time and seconds the truncated remainder, so 125.7 gives 2
// and 5. A clock of 1e300 saturates the minutes at INT_MAX.
TEST_F(CncInfoTest, RunTimeInWholeMinutesAndSeconds) {
  struct Case {
    double t;
    const char* text;
  };
  const Case kCases[] = {{59.99, "Time = (0)min,(59)sec"},
                         {60.0, "Time = (1)min,(0)sec"},
                         {125.7, "Time = (2)min,(5)sec"},
                         {1e300, "Time = (2147483647)min,"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.t);
    GD.Time = c.t;
    // Position 31 is where the text begins after the padding blanks.
    EXPECT_EQ(RowText(3).find(c.text), 31u);
  }
}

// Non-integral values shown in brackets are truncated: an F of 82.9 shows 82, and lx 5.0975 shows
// 5 in row 20 but in full in row 21. A Y divisor of 0 shows as 1.
TEST_F(CncInfoTest, FigureRows) {
  GD.F = 82.9;
  GD.Np = 17;
  GD.G[0] = 1;
  GD.G[4] = 43;
  GD.M = 2;
  Point.v = 0.5;
  Point.x_step = 4000;
  Point.ovx = 6.388889;
  Point.xtc = 16;
  Point.x_divide = 128;
  Point.y_divide = 0;  // a still Y axis as the planner leaves it
  Point.z_divide = 1;
  Point.x_time[0] = 9;
  Point.lx = 5.0975;
  Point.x0 = -2.5;
  EXPECT_EQ(RowText(0), std::string(31, ' ') + "Line Number = (17)");
  EXPECT_EQ(RowText(1), std::string(31, ' ') + "F = (82)");
  EXPECT_EQ(RowText(4), "Velocity = 18.");
  EXPECT_EQ(RowText(5), "vx = 230.");
  EXPECT_EQ(RowText(8), "G1, G0, G0, G0, G43");
  EXPECT_EQ(RowText(9), "T0, M2, P0, H0, D0");
  EXPECT_EQ(RowText(10), "X = -2.5");
  EXPECT_EQ(RowText(15), "xtime =(4),ytime = (0),ztime = (0)");
  EXPECT_EQ(RowText(16), "xtime255 =(247),ytime255 = (256),ztime65535 = (256)");
  EXPECT_EQ(RowText(18), "ax_divide =(128),ay_divide = (1),az_divide = (1)");
  EXPECT_EQ(RowText(20), "lx =(5),ly = (0),lz = (0)");
  EXPECT_EQ(RowText(21), "5.0975");
}

// Huge values saturate when converted to whole numbers: lx 1e300 gives INT_MAX, F -1e300 gives
// INT_MIN, and a NaN gives 0.
TEST_F(CncInfoTest, ExtremeFiguresStayInRange) {
  Point.xtc = INT_MAX;
  Point.x_divide = 1;
  Point.lx = 1e300;
  Point.ly = NAN;
  GD.F = -1e300;
  EXPECT_EQ(RowText(16).rfind("xtime255 =(-", 0), 0u);
  EXPECT_EQ(RowText(20), "lx =(2147483647),ly = (0),lz = (0)");
  EXPECT_EQ(RowText(1), std::string(31, ' ') + "F = (-2147483648)");
}

}  // namespace
