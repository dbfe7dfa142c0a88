// jog_end_test.cpp — the real window against the emulated board: the generator panel's Stop
// clicked during an X(+) jog stops the board with the axis stop's group, and "range.txt"
// holds where the jog had brought the board by the click.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "session.h"
#include "window_expect.h"

namespace {

constexpr double kJogRate = 2.0;  // units a second of a jogging axis

// The machine tick's clock as it last read the wall clock, in ms.
long long Clock_Reading() {
  return static_cast<long long>(Point.s0) * 1000 + static_cast<long long>(Point.t0);
}

TEST(JogEnd, StopDuringAnXJogStopsTheBoardWhereTheWindowShowsIt) {
  wt::TempDir dir;
  wt::Board board(dir.path(), "board");
  ASSERT_TRUE(board.ok());
  wt::RunSession({dir.path(), {{"TARVEX_COM4", board.pty()}}}, [&] {
    ASSERT_TRUE(wt::WaitFor([] { return Mode.time_status == Status_1; }, 2000));
    // The script runs on the window thread: what a click leaves is read before any tick.
    const double x_start = Point.x0;
    ASSERT_TRUE(wt::Click(0));  // X(+)
    const long long jog_read = Clock_Reading();
    ASSERT_EQ(X_Mode, Mode.xyz);
    ASSERT_TRUE(board.WaitItems("axis_group", 1, 3000));
    EXPECT_TRUE(wt::WaitFor([] { return wt::EndsWith(&Sdata, {"c", "confirm"}); }, 3000));
    ASSERT_TRUE(wt::WaitFor([&] { return Point.x0 > x_start + 0.2; }, 3000));

    ASSERT_TRUE(wt::Click(27));  // Stop
    const long long stop_read = Clock_Reading();
    const double x_click = Point.x0;
    EXPECT_NEAR(x_start + kJogRate * (stop_read - jog_read) / 1000.0, x_click, 1e-9)
        << "the jog's travel up to the click, by the clock's own readings";
    EXPECT_EQ(Status_3, Mode.xyz);
    EXPECT_EQ(Wait_Status, Mode.high_status);
    EXPECT_EQ("ca = (1)", wt::LastLine(&OprStr));

    ASSERT_TRUE(board.WaitItems("axis_group", 2, 3000));
    const std::vector<std::string> groups = board.Items("axis_group");
    EXPECT_EQ(2u, groups.size());
    EXPECT_EQ(tvx_test::JogStopGroup(), wt::Field(groups.back(), "raw"))
        << "the board's last group is X's with 0 steps";
    EXPECT_TRUE(board.Items("frame").empty());

    // Paused, the ticks keep the settings file saying where the machine stands, which stays the
    // position at the click: the jog has ended on the host as well.
    EXPECT_TRUE(wt::WaitMachineTicks(5)) << "the paused machine tick";
    EXPECT_EQ(x_click, Point.x0);
    const std::string range = wt::ReadFile(dir.file("range.txt"));
    ASSERT_EQ(88u, range.size());
    double saved = 0;
    std::memcpy(&saved, range.data(), sizeof saved);
    EXPECT_EQ(x_click, saved);
    EXPECT_EQ(2u, board.Items("axis_group").size());
  });
}

}  // namespace
