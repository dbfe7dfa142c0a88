// debug_transfer_test.cpp — the debug transfer's frames, range check and debug target.
#include <climits>
#include <cmath>

#include "port_fixture.h"

namespace {

class DebugTransferTest : public PortTest {
 protected:
  // The five frames of one transfer: 9 + 9 + 9 + 7 + 4 bytes.
  std::string transfer() { return sent(38); }
};

const std::string kTransferEnd = bytes({0x03, 0x70, 0x11, 0x0A});

TEST_F(DebugTransferTest, WorkedExample) {
  co.tx = 10;
  co.ty = 5;
  co.F = 1000;
  co.xsign = co.ysign = co.zsign = -1;
  EXPECT_EQ(trcoord(&co, &ui, nullptr, &pane), 0);
  EXPECT_EQ(hex(transfer()), hex(bytes({0x09, 0x73, 0x0F, 0xA0, 0x07, 0xD0, 0x00, 0x00, 0x6A}) +
                                 bytes({0x09, 0x74, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x15}) +
                                 bytes({0x09, 0x61, 0x00, 0x1B, 0x00, 0x0E, 0x00, 0x00, 0x15}) +
                                 bytes({0x06, 0x64, 0x01, 0x01, 0x00, 0x05, 0x0A}) + kTransferEnd));
  EXPECT_EQ(lines(pane), std::vector<std::string>{"Trans Coord"});
  EXPECT_EQ(co.xt, 10);
  EXPECT_EQ(co.yt, 5);
  EXPECT_EQ(co.zt, 0);
  EXPECT_EQ(co.x_step, 4000);
  EXPECT_EQ(co.y_step, 2000);
  EXPECT_EQ(co.z_step, 0);
  EXPECT_EQ(co.xsign, 1);
  EXPECT_EQ(co.ysign, 1);
  EXPECT_EQ(co.zsign, 1);
  EXPECT_EQ(co.lx, 10);
  EXPECT_EQ(co.ly, 5);
  EXPECT_EQ(co.l, 11.180339887498949);
  EXPECT_EQ(co.ax_step, 27);
  EXPECT_EQ(co.ay_step, 14);
  EXPECT_EQ(co.az_step, 0);
  EXPECT_EQ(co.xtc, 0);
  EXPECT_EQ(co.ytc, 0);
  EXPECT_EQ(co.ztc, 0);
}

TEST_F(DebugTransferTest, TargetAtThePosition) {
  co.xsign = co.ysign = co.zsign = -1;
  co.F = 1000;
  trcoord(&co, &ui, nullptr, &pane);
  EXPECT_EQ(hex(transfer()), hex(bytes({0x09, 0x73, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x12}) +
                                 bytes({0x09, 0x74, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x15}) +
                                 bytes({0x09, 0x61, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}) +
                                 bytes({0x06, 0x64, 0x00, 0x00, 0x00, 0x05, 0x0A}) + kTransferEnd));
  EXPECT_EQ(lines(pane), std::vector<std::string>{"Trans Coord"});
  EXPECT_EQ(co.xsign, 1);
  EXPECT_EQ(co.ysign, 1);
  EXPECT_EQ(co.zsign, 1);
  EXPECT_EQ(co.xt, 0);
  EXPECT_EQ(co.yt, 0);
  EXPECT_EQ(co.zt, 0);
  EXPECT_EQ(co.l, 0);
}

TEST_F(DebugTransferTest, FarTargetIsPulledBackForTheDebugTargetOnly) {
  co.tx = 200;
  co.F = 1000;
  trcoord(&co, &ui, nullptr, &pane);
  const std::string t = transfer();
  EXPECT_EQ(hex(t.substr(0, 9)),
            hex(bytes({0x09, 0x73, 0x38, 0x80, 0x00, 0x00, 0x00, 0x00, 0xAA})));
  EXPECT_EQ(lines(pane), (std::vector<std::string>{"x coord error", "Trans Coord"}));
  EXPECT_EQ(co.xt, 160);
  EXPECT_EQ(co.yt, 0);
  EXPECT_EQ(co.zt, 0);
  EXPECT_EQ(co.x_step, 80000);
}

TEST_F(DebugTransferTest, DebugTarget) {
  struct Case {
    double x0, y0, z0, tx, ty, tz;
    double xt, yt, zt;
  };
  const Case cases[] = {
      {0, 0, 0, 160, 0, 0, 160, 0, 0},  // exactly 160 is not pulled back
      {0, 0, 0, 0, 0, -170, 0, 0, -160},
      {10, 10, 0, 10 + 300, 10 + 400, 0, 10 + 96, 10 + 128, 0},
      {0, 0, 0, 3, 4, 0, 3, 4, 0},
  };
  for (const Case& c : cases) {
    co.x0 = c.x0, co.y0 = c.y0, co.z0 = c.z0;
    co.tx = c.tx, co.ty = c.ty, co.tz = c.tz;
    trcoord(&co, &ui, nullptr, &pane);
    transfer();
    EXPECT_DOUBLE_EQ(co.xt, c.xt);
    EXPECT_DOUBLE_EQ(co.yt, c.yt);
    EXPECT_DOUBLE_EQ(co.zt, c.zt);
  }
}

TEST(DebugTransferNoPort, RangeCheck) {
  struct Case {
    double tx, ty, tz;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {50, 200, -10, {"Trans Coord"}},
      {0, 0, 150, {"Trans Coord"}},
      {50.5, 0, 0, {"x coord error", "Trans Coord"}},
      {-0.5, 0, 0, {"x coord error", "Trans Coord"}},
      {0, 200.5, 0, {"y coord error", "Trans Coord"}},
      {0, -1, 0, {"y coord error", "Trans Coord"}},
      {0, 0, -10.5, {"z coord error", "Trans Coord"}},
      {0, 0, 151, {"z coord error", "Trans Coord"}},
      {-1, 201, 151, {"x coord error", "y coord error", "z coord error", "Trans Coord"}},
  };
  for (const Case& c : cases) {
    Coord co;
    Ui ui;
    STR pane;
    memset(&co, 0, sizeof co);
    memset(&ui, 0, sizeof ui);  // no port: the frames are lost, the lines stand
    memset(&pane, 0, sizeof pane);
    co.tx = c.tx, co.ty = c.ty, co.tz = c.tz;
    co.F = 1000;
    EXPECT_EQ(trcoord(&co, &ui, nullptr, &pane), 0);
    EXPECT_EQ(lines(pane), c.lines) << c.tx << " " << c.ty << " " << c.tz;
    EXPECT_EQ(co.x_step, (int)(std::fabs(c.tx) * 400));
  }
}

TEST_F(DebugTransferTest, AccelerationStepsOfAPureMove) {
  struct Case {
    double F;
    int steps;
  };
  // ceil(30 x share); where 30 x share is whole, rounding may give one more
  const Case cases[] = {{1000, 30}, {600, 30}, {29, 31}, {232, 31},
                        {0, 0},     {-100, 0}, {NAN, 0}, {1e-200, 31}};
  co.tx = 10;
  for (const Case& c : cases) {
    co.F = c.F;
    trcoord(&co, &ui, nullptr, &pane);
    const std::string t = transfer();
    const char check = static_cast<char>(0x61 ^ 0x61 ^ c.steps);
    EXPECT_EQ(hex(t.substr(18, 9)),
              hex(bytes({0x09, 0x61, 0x00, c.steps, 0, 0, 0, 0}) + std::string(1, check)))
        << c.F;
    EXPECT_EQ(co.ax_step, c.steps) << c.F;
    EXPECT_EQ(hex(t.substr(9, 9)),
              hex(bytes({0x09, 0x74, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x15})));
  }
}

TEST_F(DebugTransferTest, NegativeMovesAndLargeCounts) {
  co.x0 = 10;
  co.tx = 5;
  co.y0 = 0;
  co.ty = 1550;  // 620000 steps: the quotient byte keeps its low 8 bits
  co.F = 1000;
  trcoord(&co, &ui, nullptr, &pane);
  const std::string t = transfer();
  EXPECT_EQ(co.xsign, -1);
  EXPECT_EQ(co.x_step, 2000);
  EXPECT_EQ(co.ysign, 1);
  EXPECT_EQ(co.y_step, 620000);
  const int check = 0x61 ^ 0x73 ^ 0x07 ^ 0xD0 ^ 0x75 ^ 0xE0;
  EXPECT_EQ(hex(t.substr(0, 9)),
            hex(bytes({0x09, 0x73, 0x07, 0xD0, 0x75, 0xE0, 0x00, 0x00, check})));
  EXPECT_EQ(hex(t.substr(27, 7)), hex(bytes({0x06, 0x64, 0x00, 0x01, 0x00, 0x04, 0x0A})));
  EXPECT_EQ(lines(pane), (std::vector<std::string>{"y coord error", "Trans Coord"}));
}

TEST_F(DebugTransferTest, NonFiniteTargetsStayDefined) {
  co.tx = NAN;
  co.ty = INFINITY;
  co.tz = -INFINITY;
  co.F = 1000;
  trcoord(&co, &ui, nullptr, &pane);
  transfer();
  EXPECT_EQ(co.x_step, 0);
  EXPECT_EQ(co.y_step, INT_MAX);
  EXPECT_EQ(co.z_step, INT_MAX);
  EXPECT_EQ(co.zsign, -1);
}

}  // namespace
