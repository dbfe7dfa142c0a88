// axis_commands_test.cpp — the axis command group of one axis, read on a pseudo-terminal.
#include <climits>
#include <cmath>

#include "port_fixture.h"

namespace {

class AxisCommandsTest : public PortTest {};

// A text command as its fixed-length field: the text, then zero bytes.
std::string field(const char* text, size_t length) {
  std::string f(text);
  f.resize(length, '\0');
  return f;
}

// The four fields are 4, 7, 4 and 15 bytes, 30 in all, the length each test reads back; the period
// starts at byte 4, the direction at 11 and the step count at 15, the offsets the tests below cut
// out with substr.
std::string group(const char* axis, const char* period, const char* direction, const char* steps) {
  return field(axis, 4) + field(period, 7) + field(direction, 4) + field(steps, 15);
}

// The step field s124000 is a fifth of 620000, the rule StepCommandIsAFifth checks; the pane holds
// one report, for the X axis.
TEST_F(AxisCommandsTest, JogFromRest) {
  co.tx = 1550;
  co.F = 82;
  Count_astep(&co, nullptr, &pane);
  EXPECT_EQ(trcoord6(&co, &ui, nullptr, &pane), 0);
  EXPECT_EQ(hex(sent(30)), hex(group("i0/n", "t7/n", "r0/n", "s124000/n")));
  EXPECT_EQ(lines(pane), std::vector<std::string>{"ca = (1)"});
}

TEST_F(AxisCommandsTest, AxisStopSendsTheXGroup) {
  struct Case {
    double x, y, z;
  };
  const Case cases[] = {{0, 0, 0}, {12, 40, -3}};
  // Target and start are equal, so there is no displacement; a zero displacement gives direction
  // r1, as in DirectionHasNoThreshold. The pane is cleared each round so that it holds one report.
  for (const Case& c : cases) {
    memset(&pane, 0, sizeof pane);
    co.x0 = co.tx = c.x;
    co.y0 = co.ty = c.y;
    co.z0 = co.tz = c.z;
    Count_astep(&co, nullptr, &pane);
    trcoord6(&co, &ui, nullptr, &pane);
    const std::string g = sent(30);
    EXPECT_EQ(hex(g), hex(group("i0/n", "t7/n", "r1/n", "s0/n")));
    EXPECT_EQ(g.substr(15), std::string("s0/n") + std::string(11, '\0'));
    EXPECT_EQ(lines(pane), std::vector<std::string>{"ca = (1)"});
  }
}

// A Z displacement of 0.05 is within the 0.1 that AxisChoice allows, so Y is chosen and only its
// group is sent.
TEST_F(AxisCommandsTest, RunSegmentSendsOnlyTheChosenAxis) {
  co.tx = 2;
  co.ty = 3;
  co.tz = 0.05;
  co.F = 600;
  Count_astep(&co, nullptr, &pane);
  trcoord6(&co, &ui, nullptr, &pane);
  EXPECT_EQ(hex(sent(30)), hex(group("i1/n", "t7/n", "r0/n", "s240/n")));
  EXPECT_EQ(lines(pane), std::vector<std::string>{"ca = (3)"});
}

TEST_F(AxisCommandsTest, AxisChoice) {
  struct Case {
    double dx, dy, dz;
    int ca;
  };
  // Z is chosen once |dz| passes 0.1, even with a Y displacement. Otherwise Y is chosen once |dy|
  // passes 0.1, and X when neither does. dz 0.1 still gives 1 and 0.11 gives 5. A NaN fails every
  // comparison, so it leaves X; an infinite dy passes, so it gives 3.
  const Case cases[] = {
      {0, 0, 0, 1},   {5, 0, 0, 1},    {5, 0.1, 0, 1},       {5, -0.1, 0, 1},
      {0, 0, 0.1, 1}, {0, 0, -0.1, 1}, {5, 0.1000001, 0, 3}, {5, -0.2, 0, 3},
      {5, 5, 0, 3},   {5, 5, 5, 5},    {0, 0.5, -0.5, 5},    {0, 0, 0.11, 5},
      {0, NAN, 0, 1}, {0, 0, NAN, 1},  {0, INFINITY, 0, 3},
  };
  // Indexed by the report number, so 1, 3 and 5 name axes i0, i1 and i2; the empty entries are
  // never read.
  const char* axis_text[] = {"", "i0/n", "", "i1/n", "", "i2/n"};
  for (const Case& c : cases) {
    memset(&pane, 0, sizeof pane);
    co.tx = c.dx;
    co.ty = c.dy;
    co.tz = c.dz;
    trcoord6(&co, &ui, nullptr, &pane);
    const std::string g = sent(30);
    char report[16];
    snprintf(report, sizeof report, "ca = (%d)", c.ca);
    EXPECT_EQ(lines(pane), std::vector<std::string>{report}) << c.dx << " " << c.dy << " " << c.dz;
    EXPECT_EQ(g.substr(0, 4), axis_text[c.ca]);
  }
}

TEST_F(AxisCommandsTest, PeriodCommand) {
  struct Case {
    double v;
    const char* field;  // the 7 bytes of the period field, zeros aside
  };
  // The expected periods follow 4000 divided by v, truncated, with 7 as the least: 0.5 gives 8000
  // and 500 gives 8. Text longer than seven bytes is cut, so 0.01 gives "t400000".
  const Case cases[] = {
      {0, "t7/n"},
      {-0.0, "t7/n"},
      {-5, "t7/n"},
      {NAN, "t7/n"},
      {INFINITY, "t7/n"},
      {-INFINITY, "t7/n"},
      {1000, "t7/n"},
      {571.5, "t7/n"},  // 6.99: truncated to 6, then raised to 7
      {500, "t8/n"},
      {600 / 36.0, "t239/n"},
      {1, "t4000/n"},
      {0.5, "t8000/n"},
      {0.4, "t10000/"},  // a period of five digits loses its closing 'n' to
                         // the field
      {0.3333, "t12001/"},
      {0.01, "t400000"},
      {2e-6, "t200000"},  // 2,000,000,000
      {1e-6, "t7/n"},     // 4,000,000,000 does not fit an int
      {1e-300, "t7/n"},
  };
  for (const Case& c : cases) {
    co.vx = c.v;
    trcoord6(&co, &ui, nullptr, &pane);
    const std::string g = sent(30);
    EXPECT_EQ(hex(g.substr(4, 7)), hex(field(c.field, 7))) << c.v;
    // The next field starts right after the period's seven bytes.
    EXPECT_EQ(g.substr(11, 4), "r1/n") << c.v;
  }
}

// 4000 over vy 20 gives t200, and over vz 40 gives t100. Both step counts of 400 give s80.
TEST_F(AxisCommandsTest, PeriodOfTheChosenAxis) {
  co.vx = 10;
  co.vy = 20;
  co.vz = 40;
  co.ty = 1;
  co.y_step = 400;
  trcoord6(&co, &ui, nullptr, &pane);
  EXPECT_EQ(hex(sent(30)), hex(group("i1/n", "t200/n", "r0/n", "s80/n")));
  // ty is still 1, but a Z displacement past 0.1 takes precedence, so the second group is for Z.
  co.tz = -1;
  co.z_step = 400;
  trcoord6(&co, &ui, nullptr, &pane);
  EXPECT_EQ(hex(sent(30)), hex(group("i2/n", "t100/n", "r1/n", "s80/n")));
}

TEST_F(AxisCommandsTest, DirectionHasNoThreshold) {
  struct Case {
    double d;
    const char* text;
  };
  const Case cases[] = {{1e-9, "r0/n"}, {0, "r1/n"}, {-1e-9, "r1/n"}, {-3, "r1/n"}, {3, "r0/n"}};
  // Direction depends on tx minus x0, not on tx alone: only a strictly positive difference gives
  // r0.
  co.x0 = 5;
  for (const Case& c : cases) {
    co.tx = co.x0 + c.d;
    trcoord6(&co, &ui, nullptr, &pane);
    EXPECT_EQ(sent(30).substr(11, 4), c.text) << c.d;
  }
}

TEST_F(AxisCommandsTest, StepCommandIsAFifth) {
  struct Case {
    int steps;
    const char* text;
  };
  // The count is divided by five with C integer division, truncating toward zero: -7 gives -1, and
  // INT_MIN gives -429496729, which still fits the 15-byte field.
  const Case cases[] = {{0, "s0/n"},           {4, "s0/n"},
                        {5, "s1/n"},           {1234, "s246/n"},
                        {620000, "s124000/n"}, {INT_MAX, "s429496729/n"},
                        {-7, "s-1/n"},         {INT_MIN, "s-429496729/n"}};
  for (const Case& c : cases) {
    co.x_step = c.steps;
    trcoord6(&co, &ui, nullptr, &pane);
    EXPECT_EQ(hex(sent(30).substr(15)), hex(field(c.text, 15))) << c.steps;
  }
}

TEST_F(AxisCommandsTest, RecordIsLeftAsItWas) {
  co.tx = 3;
  co.ty = 4;
  co.F = 1000;
  Count_astep(&co, nullptr, &pane);
  // The snapshot is taken after Count_astep, so only trcoord6 is checked. memcmp compares every
  // byte of the record.
  Coord before = co;
  trcoord6(&co, &ui, nullptr, &pane);
  sent(30);
  EXPECT_EQ(memcmp(&before, &co, sizeof co), 0);
}

// Without the fixture the records are zeroed by hand. With tz 7 the report is ca = (5) whether
// hComm is zero or INVALID_HANDLE_VALUE, and the result is 0 both times.
TEST(AxisCommandsNoPort, ReportsAllTheSame) {
  Coord co;
  Ui ui;
  STR pane;
  memset(&co, 0, sizeof co);
  memset(&ui, 0, sizeof ui);
  memset(&pane, 0, sizeof pane);
  co.tz = 7;
  EXPECT_EQ(trcoord6(&co, &ui, nullptr, &pane), 0);
  ui.hComm = INVALID_HANDLE_VALUE;
  EXPECT_EQ(trcoord6(&co, &ui, nullptr, &pane), 0);
  EXPECT_EQ(lines(pane), (std::vector<std::string>{"ca = (5)", "ca = (5)"}));
}

}  // namespace
