// startup_position_test.cpp — start-up's settings file: a position loaded is also the target
// (jogs and axis stops send their own axis's group, and a run's first segment starts where the
// machine stands), and a file that is there but cannot be read is kept, never saved over.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "session.h"

namespace {

// Client positions of the buttons, as the operator clicks them.
struct Button {
  const char* name;
  int x, y;
};
constexpr Button kJogs[] = {{"X(+)", 770, 32}, {"Y(+)", 870, 32}, {"Z(+)", 970, 32},
                            {"X(-)", 770, 62}, {"Y(-)", 870, 62}, {"Z(-)", 970, 62}};
constexpr Button kStops[] = {{"X(stop)", 770, 92}, {"Y(stop)", 870, 92}, {"Z(stop)", 970, 92}};
constexpr int kGenOpen[] = {870, 382};
constexpr int kGenRun[] = {970, 382};

// A settings file whose position is x, y, z; limits, feed 600 and acceleration as a user
// leaves them.
void WriteRange(const wt::TempDir& dir, double x, double y, double z) {
  const double range[11] = {x, y, z, -100, 100, -100, 100, -100, 100, 600, 0};
  wt::WriteFile(dir.file("range.txt"), wt::RangeBytes(range));
}

struct Position {
  const char* name;
  double x, y, z;
};
// Off zero on each axis alone and on all three; -1.5 is where the hatch program leaves Z.
constexpr Position kPositions[] = {
    {"X", 5, 0, 0}, {"Y", 0, -2, 0}, {"Z", 0, 0, -1.5}, {"all", 5, -2, -1.5}};

class StartUpPosition : public ::testing::TestWithParam<Position> {};

TEST_P(StartUpPosition, JogsAndStopsSendTheirOwnAxis) {
  const Position p = GetParam();
  wt::TempDir dir;
  WriteRange(dir, p.x, p.y, p.z);
  wt::Board board(dir.path(), "board");
  ASSERT_TRUE(board.ok());
  wt::RunSession({dir.path(), {{"TARVEX_COM4", board.pty()}}}, [&] {
    // The loaded position is the target and the previous target from the start.
    EXPECT_DOUBLE_EQ(p.x, Point.tx);
    EXPECT_DOUBLE_EQ(p.y, Point.ty);
    EXPECT_DOUBLE_EQ(p.z, Point.tz);
    EXPECT_DOUBLE_EQ(p.x, Point.otx);
    EXPECT_DOUBLE_EQ(p.y, Point.oty);
    EXPECT_DOUBLE_EQ(p.z, Point.otz);

    size_t sent = 0;
    for (int i = 0; i < 6; i++) {
      const Button& jog = kJogs[i];
      const int axis = i % 3;
      SCOPED_TRACE(std::string(jog.name) + " from the position off zero on " + p.name);
      ASSERT_TRUE(wt::ClickAt(jog.x, jog.y));
      ASSERT_TRUE(board.WaitItems("axis_group", ++sent, 3000));
      const std::string g = board.Items("axis_group")[sent - 1];
      EXPECT_EQ(std::to_string(axis), wt::Field(g, "axis")) << g;
      EXPECT_EQ(i < 3 ? "0" : "1", wt::Field(g, "dir")) << g;
      EXPECT_EQ("124000", wt::Field(g, "steps")) << "1550 units: 620000 steps, sent as / 5";

      // The stop of the same axis stops everything where it is: the zero-step X group.
      const Button& stop = kStops[axis];
      ASSERT_TRUE(wt::ClickAt(stop.x, stop.y));
      ASSERT_TRUE(board.WaitItems("axis_group", ++sent, 3000));
      const std::string s = board.Items("axis_group")[sent - 1];
      EXPECT_EQ("0", wt::Field(s, "axis")) << s;
      EXPECT_EQ("0", wt::Field(s, "steps")) << s;
    }
  });
}

INSTANTIATE_TEST_SUITE_P(Positions, StartUpPosition, ::testing::ValuesIn(kPositions),
                         [](const ::testing::TestParamInfo<Position>& info) {
                           return std::string(info.param.name);
                         });

// A run's first block goes to the zero point; it is a real move from the loaded position.
TEST(StartUpPositionRun, FirstSegmentStartsAtTheLoadedPosition) {
  wt::TempDir dir;
  WriteRange(dir, 5, -2, -1.5);
  wt::WriteFile(dir.file("test.txt"), "N1 G01 X0. Y0. Z0. F600. \nN1 M02 \n");
  wt::Board board(dir.path(), "board");
  ASSERT_TRUE(board.ok());
  wt::RunSession({dir.path(), {{"TARVEX_COM4", board.pty()}}}, [&] {
    ASSERT_TRUE(wt::ClickAt(kGenOpen[0], kGenOpen[1]));
    ASSERT_EQ(Ready_Mode, Mode.mode);
    ASSERT_TRUE(wt::ClickAt(kGenRun[0], kGenRun[1]));
    // The segment's steps, as planned: taken while the block runs, since the next block
    // plans again (a slow build may be past this one by the time the board's log is read).
    int x_step = 0, y_step = 0, z_step = 0;
    EXPECT_TRUE(wt::WaitFor(
        [&] {
          if (Point.x_step == 0 && Point.y_step == 0 && Point.z_step == 0) return false;
          x_step = Point.x_step, y_step = Point.y_step, z_step = Point.z_step;
          return true;
        },
        5000))
        << "the block moved nothing";
    EXPECT_EQ(2000, x_step);  // 5 units
    EXPECT_EQ(800, y_step);   // 2 units
    EXPECT_EQ(600, z_step);   // 1.5 units
    ASSERT_TRUE(board.WaitItems("axis_group", 1, 5000));
    const std::string g = board.Items("axis_group")[0];
    EXPECT_EQ("2", wt::Field(g, "axis")) << "Z first: " << g;
    EXPECT_EQ("0", wt::Field(g, "dir")) << g;
    EXPECT_EQ("120", wt::Field(g, "steps")) << g;
    EXPECT_TRUE(wt::WaitFor(
        [] { return Mode.low_status == Complete_Status && Mode.high_status == Stop_Status; },
        60000));
    EXPECT_NEAR(0, Point.x0, 1.0 / 400);
    EXPECT_NEAR(0, Point.y0, 1.0 / 400);
    EXPECT_NEAR(0, Point.z0, 1.0 / 400);
  });
}

// A "range.txt" that cannot be read whole goes aside before the first save, and the pane says
// so; one that cannot be moved either stays as it is, and nothing is saved over it. Unreadable
// here: a directory in its place, and a file the test holds without sharing (the session's
// process inherits the hold); the tests run as root, who reads any file whatever its mode.
TEST(StartUpRange, AFileThatCannotBeReadIsNeverLost) {
  const double values[11] = {1.5, -2, 3, -10, 10, -20, 20, -30, 30, 600, 0.25};
  const std::string whole = wt::RangeBytes(values);
  enum Kind { Short, Directory, Held };
  const struct {
    const char* name;
    Kind kind;
    const char* line;  // the pane's line after "Range File Open Error"
  } cases[] = {
      {"one byte short", Short, "range.txt unread, kept as range.txt.bad"},
      {"a directory", Directory, "range.txt unread, kept as range.txt.bad"},
      {"held by another", Held, "range.txt unread and kept: nothing saved"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    wt::TempDir dir;
    const std::string file = dir.file("range.txt");
    HANDLE held = INVALID_HANDLE_VALUE;
    if (c.kind == Directory) {
      ASSERT_EQ(0, mkdir(file.c_str(), 0755));
      wt::WriteFile(dir.file("range.txt/inside"), "settings");
    } else {
      wt::WriteFile(file, c.kind == Short ? whole.substr(0, 87) : whole);
    }
    if (c.kind == Held) {
      held = CreateFileA(file.c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
      ASSERT_NE(INVALID_HANDLE_VALUE, held);
    }
    wt::RunSession({dir.path(), {{"TARVEX_COM4", dir.file("none")}}}, [&] {
      EXPECT_TRUE(wt::EndsWith(&OprStr, {"Range File Open Error", c.line, "PORT OPEN FAILED"}));
      EXPECT_EQ(0, Point.x0);
      // X(stop) saves the settings, and the paused machine tick goes on saving them.
      ASSERT_TRUE(wt::ClickAt(kStops[0].x, kStops[0].y));
      EXPECT_TRUE(wt::WaitMachineTicks(5)) << "the paused machine tick";
    });
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    if (c.kind == Held) {
      EXPECT_EQ(whole, wt::ReadFile(file)) << "not saved over";
      EXPECT_FALSE(wt::FileExists(dir.file("range.txt.bad")));
      continue;
    }
    if (c.kind == Short) {
      EXPECT_EQ(whole.substr(0, 87), wt::ReadFile(dir.file("range.txt.bad")));
    }
    if (c.kind == Directory) {
      EXPECT_EQ("settings", wt::ReadFile(dir.file("range.txt.bad/inside")));
    }
    EXPECT_EQ(88u, wt::ReadFile(file).size()) << "the new settings are saved beside it";
  }
}

}  // namespace
