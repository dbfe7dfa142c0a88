// jog_end_test.cpp — the Windows program against the emulated board: the generator panel's
// Stop clicked during an X(+) jog stops the board with the axis stop's group, and
// "range.txt" holds where the jog had brought the board by the click.
#include <windows.h>

#include <sys/timeb.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "session.h"
#include "window_expect.h"

namespace {

#ifndef TARVEX_NO_PORT

constexpr double kJogRate = 2.0;  // units a second of a jogging axis

// The wall clock the machine tick reads, in ms.
long long Wall_Ms() {
  struct timeb now;
  ftime(&now);
  return static_cast<long long>(now.time) * 1000 + now.millitm;
}

// The machine tick's clock as it last read the wall clock (ms), with X as it stood then:
// the two are written together under the lock.
struct Reading {
  long long ms;
  double x;
  int xyz;
};
Reading Read() {
  Reading r{};
  ws::Locked([&] {
    r.ms = static_cast<long long>(Point.s0) * 1000 + static_cast<long long>(Point.t0);
    r.x = Point.x0;
    r.xyz = Mode.xyz;
  });
  return r;
}

// The window runs on a thread of its own, so the click's own reading of the clock is known
// only to lie between the moment before the click was sent and the first reading after it.
TEST(JogEnd, StopDuringAnXJogStopsTheBoardWhereTheWindowShowsIt) {
  ws::Board board;
  ASSERT_TRUE(board.ok()) << "the runner gives this suite a board on COM4";
  ws::TempDir dir;
  ws::Session s(dir.path());
  ASSERT_TRUE(s.ok());
  ws::Click(0);  // X(+)
  ASSERT_TRUE(board.WaitItems("axis_group", 1, 3000));
  EXPECT_TRUE(ws::WaitFor([] { return ws::EndsWith(&Sdata, {"c", "confirm"}); }, 3000));
  const Reading jog = Read();
  ASSERT_EQ(X_Mode, jog.xyz);
  ASSERT_TRUE(ws::WaitFor([&] { return Read().x > jog.x + 0.2; }, 3000));

  const long long sent = Wall_Ms();
  ws::Click(27);  // Stop
  const Reading after = Read();
  EXPECT_EQ(Status_3, after.xyz);
  EXPECT_GE(after.x, jog.x + kJogRate * (sent - jog.ms) / 1000.0 - 1e-9)
      << "the jog's travel up to the click is counted";
  EXPECT_LE(after.x, jog.x + kJogRate * (after.ms - jog.ms) / 1000.0 + 1e-9) << "and none after it";
  EXPECT_EQ("ca = (1)", ws::LastLine(&OprStr));

  ASSERT_TRUE(board.WaitItems("axis_group", 2, 3000));
  const std::vector<std::string> groups = board.Items("axis_group");
  EXPECT_EQ(2u, groups.size());
  EXPECT_EQ(tvx_test::JogStopGroup(), ws::Field(groups.back(), "raw"))
      << "the board's last group is X's with 0 steps";
  EXPECT_TRUE(board.Items("frame").empty());

  // Paused, the ticks keep the settings file saying where the machine stands, which stays the
  // position at the click: the jog has ended on the host as well.
  std::string range;
  ASSERT_TRUE(ws::WaitFor(
      [&] {
        range = ws::ReadFile(dir.file("range.txt"));
        return range.size() == 88;
      },
      3000));
  double saved = 0;
  std::memcpy(&saved, range.data(), sizeof saved);
  EXPECT_EQ(after.x, saved);
  EXPECT_EQ(after.x, Read().x);
  EXPECT_EQ(2u, board.Items("axis_group").size());
}

#endif  // TARVEX_NO_PORT

}  // namespace
