// reply_test.cpp — the emulated board's reply model: modes, segment time, reply text.
#include "reply.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using boardsim::AxisGroup;
using boardsim::ConfirmQueue;
using boardsim::ReplyMode;

TEST(ReplyTest, ModeNames) {
  struct Case {
    const char* text;
    bool ok;
    ReplyMode mode;
  };
  const Case cases[] = {{"now", true, ReplyMode::Now},     {"timed", true, ReplyMode::Timed},
                        {"never", true, ReplyMode::Never}, {"NOW", false, ReplyMode::Now},
                        {"", false, ReplyMode::Now},       {"nowx", false, ReplyMode::Now}};
  for (const Case& c : cases) {
    ReplyMode m = ReplyMode::Now;
    EXPECT_EQ(boardsim::ParseReplyMode(c.text, &m), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(m, c.mode) << c.text;
    }
  }
}

TEST(ReplyTest, SegmentTime) {
  struct Case {
    long long steps, period, unit_us, cap_us, want_us;
  };
  const Case cases[] = {
      {1, 7, 100, 10000000, 3500},           // 5 steps of 700 µs
      {800, 7, 100, 10000000, 2800000},      // a 10-unit run segment on one axis
      {124000, 7, 100, 10000000, 10000000},  // a jog: capped
      {0, 7, 100, 10000000, 0},              // an axis stop
      {-5, 7, 100, 10000000, 0},             // negative steps count as none
      {10, -7, 100, 10000000, 0},            // so does a negative period
      {999999999999LL, 999999, 1000000, 3600000000LL, 3600000000LL},  // no overflow
      {10, 7, 0, 10000000, 0},                                        // unit 0: confirm at once
      {10, 7, 100, 0, 0},                                             // cap 0: confirm at once
  };
  for (const Case& c : cases) {
    AxisGroup g = {0, c.period, false, 0, c.steps};
    EXPECT_EQ(boardsim::SegmentTimeUs(g, c.unit_us, c.cap_us), c.want_us)
        << c.steps << " " << c.period;
  }
}

TEST(ReplyTest, ReplyTextEscapes) {
  struct Case {
    const char* in;
    bool ok;
    std::string out;
  };
  const Case cases[] = {
      {"c", true, "c"},
      {"c\\r\\n", true, "c\r\n"},
      {"confirm\\n", true, "confirm\n"},
      {"\\x63\\x0A", true, "c\n"},
      {"a\\\\b\\t", true, "a\\b\t"},
      {"\\x6", false, ""},
      {"\\xZZ", false, ""},
      {"\\q", false, ""},
      {"c\\", false, ""},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(boardsim::UnescapeReplyText(c.in, &out), c.ok) << c.in;
    if (c.ok) {
      EXPECT_EQ(out, c.out) << c.in;
    }
  }
}

TEST(ReplyTest, SegmentsRunOneAfterTheOther) {
  ConfirmQueue q;
  long long due = 0;
  ASSERT_TRUE(q.Add(0, 100, &due));
  EXPECT_EQ(due, 100);
  ASSERT_TRUE(q.Add(50, 100, &due));  // arrives while the first still runs
  EXPECT_EQ(due, 200);
  ASSERT_TRUE(q.Add(1000, 10, &due));  // arrives after both have finished
  EXPECT_EQ(due, 1010);
  EXPECT_EQ(q.NextDue(), 100);
  EXPECT_EQ(q.TakeDue(99), 0u);
  EXPECT_EQ(q.TakeDue(150), 1u);
  EXPECT_EQ(q.TakeDue(5000), 2u);
  EXPECT_TRUE(q.Empty());
}

TEST(ReplyTest, FullQueueDropsConfirmations) {
  ConfirmQueue q;
  long long due = 0;
  for (size_t i = 0; i < boardsim::kConfirmQueueMax; i++) ASSERT_TRUE(q.Add(0, 1, &due));
  EXPECT_FALSE(q.Add(0, 1, &due));
  EXPECT_EQ(q.TakeDue(due), boardsim::kConfirmQueueMax);
  EXPECT_TRUE(q.Add(0, 1, &due));
}

}  // namespace
