// frames_test.cpp — the command frames and the zero-move burst, read on a pseudo-terminal.
#include <climits>

#include "port_fixture.h"

namespace {

class FramesTest : public PortTest {};

const std::string kBurst =
    bytes({0x33, 0x73, 0x79, 0x0A}) + bytes({0x33, 0x74, 0x79, 0x0A}) +
    bytes({0x33, 0x75, 0x61, 0x0A}) + bytes({0x33, 0x78, 0x64, 0x0A}) +
    bytes({0x33, 0x79, 0x64, 0x0A}) + bytes({0x33, 0x7A, 0x64, 0x0A}) +
    bytes({0x0C, 0x62, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x03, 0x0A}) +
    bytes({0x06, 0x64, 0x00, 0x00, 0x00, 0x05, 0x0A}) + bytes({0x03, 0x70, 0x11, 0x0A});

const std::vector<std::string> kBurstLines = {"tc = (100)(10)(0)", "di = (1)(0)(1)",
                                              "di = (0)(1)(0)(0)(0)(0)(0)(1)(0)", "Trans Coord"};

// Origin, Origin(Z) and Wait all plan a move of length 0 at the position and send the burst.
TEST_F(FramesTest, ZeroMoveBurstIsAlwaysTheSame48Bytes) {
  struct Case {
    double x, y, z, F;
  };
  const Case cases[] = {{0, 0, 0, 0}, {12.5, -3, 7, 82}, {-1550, 200.25, 0.0025, 1000}};
  ASSERT_EQ(kBurst.size(), 48u);
  for (const Case& c : cases) {
    memset(&pane, 0, sizeof pane);
    co.x0 = co.tx = c.x;
    co.y0 = co.ty = c.y;
    co.z0 = co.tz = c.z;
    co.F = c.F;
    Count_astep(&co, nullptr, &pane);
    EXPECT_EQ(trcoord5(&co, &ui, nullptr, &pane), 0);
    EXPECT_EQ(hex(sent(48)), hex(kBurst)) << c.x;
    EXPECT_EQ(lines(pane), kBurstLines);
    EXPECT_EQ(co.x_step, 0);
    EXPECT_EQ(co.y_step, 0);
    EXPECT_EQ(co.z_step, 0);
  }
}

TEST_F(FramesTest, DirectionFrame) {
  struct Case {
    double dx, dy, dz;
    std::string frame;
  };
  const Case cases[] = {
      {0, 0, 0, bytes({0x06, 0x64, 0x00, 0x00, 0x00, 0x05, 0x0A})},
      {1, 1, 1, bytes({0x06, 0x64, 0x01, 0x01, 0x01, 0x04, 0x0A})},
      {5, -2, 0.5, bytes({0x06, 0x64, 0x01, 0x00, 0x01, 0x05, 0x0A})},
      {-1, -1, -1, bytes({0x06, 0x64, 0x00, 0x00, 0x00, 0x05, 0x0A})},
      {1e-9, 0, 0, bytes({0x06, 0x64, 0x01, 0x00, 0x00, 0x04, 0x0A})},
      {0, 0, 3, bytes({0x06, 0x64, 0x00, 0x00, 0x01, 0x04, 0x0A})},
  };
  co.x0 = 10;
  co.y0 = 20;
  co.z0 = 30;
  for (const Case& c : cases) {
    co.tx = co.x0 + c.dx;
    co.ty = co.y0 + c.dy;
    co.tz = co.z0 + c.dz;
    EXPECT_EQ(trdir(&co, &ui, nullptr, &pane), 0);
    EXPECT_EQ(hex(sent(7)), hex(c.frame)) << c.dx << " " << c.dy << " " << c.dz;
  }
  EXPECT_EQ(pane.head, 0);
}

TEST_F(FramesTest, TransferEndFrame) {
  EXPECT_EQ(trp(&ui, nullptr, &pane), 0);
  EXPECT_EQ(hex(sent(4)), hex(bytes({0x03, 0x70, 0x11, 0x0A})));
  EXPECT_EQ(pane.head, 0);
}

TEST_F(FramesTest, HalfStepFramesHalveTheRecord) {
  struct Case {
    int steps;   // X step count before the call
    int halved;  // what the record keeps
    std::string frame;
  };
  const Case cases[] = {
      {0, 0, bytes({0x33, 0x73, 0x79, 0x0A})},
      {1, 0, bytes({0x33, 0x73, 0x79, 0x0A})},
      {2, 1, bytes({0x34, 0x73, 0x01, 0x79, 0x0A})},
      {400, 200, bytes({0x34, 0x73, 0xC8, 0x79, 0x0A})},
      {511, 255, bytes({0x34, 0x73, 0xFF, 0x79, 0x0A})},
      {512, 256, bytes({0x35, 0x73, 0x01, 0x00, 0x79, 0x0A})},
      {600, 300, bytes({0x35, 0x73, 0x01, 0x2C, 0x79, 0x0A})},
      {140000, 70000, bytes({0x35, 0x73, 0x11, 0x70, 0x79, 0x0A})},
      {620000, 310000, bytes({0x35, 0x73, 0xBA, 0xF0, 0x79, 0x0A})},
      {INT_MAX, INT_MAX / 2, bytes({0x35, 0x73, 0xFF, 0xFF, 0x79, 0x0A})},
  };
  const std::string still_y_z = bytes({0x33, 0x74, 0x79, 0x0A}) + bytes({0x33, 0x75, 0x61, 0x0A});
  for (const Case& c : cases) {
    co.x_step = c.steps;
    co.y_step = 0;
    co.z_step = 0;
    EXPECT_EQ(trstep2(&co, &ui, nullptr, &pane), 0);
    EXPECT_EQ(hex(sent(c.frame.size() + 8)), hex(c.frame + still_y_z)) << c.steps;
    EXPECT_EQ(co.x_step, c.halved);
  }
  EXPECT_EQ(pane.head, 0);
}

TEST_F(FramesTest, HalfStepFramesPerAxisLetters) {
  co.x_step = 3;
  co.y_step = 400;
  co.z_step = 1024;
  trstep2(&co, &ui, nullptr, &pane);
  EXPECT_EQ(hex(sent(15)),
            hex(bytes({0x34, 0x73, 0x01, 0x79, 0x0A}) + bytes({0x34, 0x74, 0xC8, 0x79, 0x0A}) +
                bytes({0x35, 0x75, 0x02, 0x00, 0x61, 0x0A})));
  EXPECT_EQ(co.x_step, 1);
  EXPECT_EQ(co.y_step, 200);
  EXPECT_EQ(co.z_step, 512);
}

TEST_F(FramesTest, TimerValueFramesAndTheirReport) {
  struct Case {
    int x, y, z;
    std::string frames;
    const char* report;
  };
  const Case cases[] = {
      {0, 0, 0,
       bytes({0x33, 0x78, 0x64, 0x0A}) + bytes({0x33, 0x79, 0x64, 0x0A}) +
           bytes({0x33, 0x7A, 0x64, 0x0A}),
       "tc = (100)(10)(0)"},
      {256, 0, 0,
       bytes({0x34, 0x78, 0x00, 0x64, 0x0A}) + bytes({0x33, 0x79, 0x64, 0x0A}) +
           bytes({0x33, 0x7A, 0x64, 0x0A}),
       "tc = (100)(10)(10)"},
      {0, 15, 0,
       bytes({0x33, 0x78, 0x64, 0x0A}) + bytes({0x34, 0x79, 0x0F, 0x64, 0x0A}) +
           bytes({0x33, 0x7A, 0x64, 0x0A}),
       "tc = (100)(10)(10)"},
      {9, 0, 200,
       bytes({0x34, 0x78, 0x09, 0x64, 0x0A}) + bytes({0x33, 0x79, 0x64, 0x0A}) +
           bytes({0x34, 0x7A, 0xC8, 0x64, 0x0A}),
       "tc = (-56)(100)(10)"},
      {0, 0, 127,
       bytes({0x33, 0x78, 0x64, 0x0A}) + bytes({0x33, 0x79, 0x64, 0x0A}) +
           bytes({0x34, 0x7A, 0x7F, 0x64, 0x0A}),
       "tc = (127)(100)(10)"},
      {0, 0, 384,  // only the remainder goes: 384 = 256 + 128
       bytes({0x33, 0x78, 0x64, 0x0A}) + bytes({0x33, 0x79, 0x64, 0x0A}) +
           bytes({0x34, 0x7A, 0x80, 0x64, 0x0A}),
       "tc = (-128)(100)(10)"},
  };
  for (const Case& c : cases) {
    memset(&pane, 0, sizeof pane);
    co.x_time[0] = c.x;
    co.y_time[0] = c.y;
    co.z_time[0] = c.z;
    EXPECT_EQ(trx_time4(&co, &ui, nullptr, &pane), 0);
    EXPECT_EQ(hex(sent(c.frames.size())), hex(c.frames)) << c.x << " " << c.y << " " << c.z;
    EXPECT_EQ(lines(pane), std::vector<std::string>{c.report});
  }
}

TEST_F(FramesTest, DivisorFrameAndItsReport) {
  struct Case {
    int x, y, z;
    std::string frame;
    const char* whole;
    const char* sent_bytes;
  };
  const Case cases[] = {
      {64, 128, 1,
       bytes({0x0C, 0x62, 0x00, 0x40, 0x02, 0x00, 0x80, 0x04, 0x00, 0x01, 0x00, 0xC4, 0x0A}),
       "di = (64)(128)(1)", "di = (0)(64)(2)(0)(128)(4)(0)(1)(0)"},
      {1, 0, 1,
       bytes({0x0C, 0x62, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x03, 0x0A}),
       "di = (1)(0)(1)", "di = (0)(1)(0)(0)(0)(0)(0)(1)(0)"},
      {0, 0, 0,
       bytes({0x0C, 0x62, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x0A}),
       "di = (0)(0)(0)", "di = (0)(0)(0)(0)(0)(0)(0)(0)(0)"},
      // the /32 byte wraps from 8192 on, the quotient byte from 65536 on
      {8192, 65536, 256,
       bytes({0x0C, 0x62, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x08, 0x2A, 0x0A}),
       "di = (8192)(65536)(256)", "di = (32)(0)(0)(0)(0)(0)(1)(0)(8)"},
      {4096, 512, 1 << 30,
       bytes({0x0C, 0x62, 0x10, 0x00, 0x80, 0x02, 0x00, 0x10, 0x00, 0x00, 0x00, 0x81, 0x0A}),
       "di = (4096)(512)(1073741824)", "di = (16)(0)(128)(2)(0)(16)(0)(0)(0)"},
  };
  for (const Case& c : cases) {
    memset(&pane, 0, sizeof pane);
    co.x_divide = c.x;
    co.y_divide = c.y;
    co.z_divide = c.z;
    EXPECT_EQ(trdivide2(&co, &ui, nullptr, &pane), 0);
    EXPECT_EQ(hex(sent(13)), hex(c.frame)) << c.x << " " << c.y << " " << c.z;
    EXPECT_EQ(lines(pane), (std::vector<std::string>{c.whole, c.sent_bytes}));
  }
}

// With no port the frames go nowhere, the record still changes and every line is reported.
TEST(FramesNoPort, SendersStillReport) {
  Coord co;
  Ui ui;
  STR pane;
  memset(&co, 0, sizeof co);
  memset(&ui, 0, sizeof ui);
  memset(&pane, 0, sizeof pane);
  co.x_step = 400;
  co.x_divide = 1;
  co.z_divide = 1;
  EXPECT_EQ(trcoord5(&co, &ui, nullptr, &pane), 0);
  EXPECT_EQ(co.x_step, 200);
  EXPECT_EQ(lines(pane), kBurstLines);
  ui.hComm = INVALID_HANDLE_VALUE;
  EXPECT_EQ(trdir(&co, &ui, nullptr, &pane), 0);
  EXPECT_EQ(trp(&ui, nullptr, &pane), 0);
  EXPECT_EQ(trx_time4(&co, &ui, nullptr, &pane), 0);
  EXPECT_EQ(pane.head, 5);
}

}  // namespace
