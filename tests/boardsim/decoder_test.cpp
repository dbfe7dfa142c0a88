// decoder_test.cpp — the board's stream decoder on the host's byte sequences.
#include "decoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using boardsim::Check;
using boardsim::Decoder;
using boardsim::FindField;
using boardsim::Item;
using boardsim::ItemKind;
using Bytes = std::vector<uint8_t>;

std::vector<Item> Decode(const Bytes& in, bool flush = true) {
  Decoder d;
  std::vector<Item> items;
  d.Feed(in.data(), in.size(), 0, &items);
  if (flush) d.Flush(&items);
  return items;
}

std::vector<Item> DecodeByteByByte(const Bytes& in) {
  Decoder d;
  std::vector<Item> items;
  long long t_us = 0;
  for (uint8_t b : in) d.Feed(&b, 1, t_us++, &items);
  d.Flush(&items);
  return items;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A text field of an axis group: the text, zero bytes up to its length.
Bytes TextField(const char* text, size_t len) {
  Bytes b(text, text + std::strlen(text));
  b.resize(len, 0);
  return b;
}

Bytes Group(const char* axis, const char* period, const char* dir, const char* steps) {
  return Concat(
      {TextField(axis, 4), TextField(period, 7), TextField(dir, 4), TextField(steps, 15)});
}

long long IntOf(const Item& item, const char* key) {
  const boardsim::Field* f = FindField(item, key);
  EXPECT_NE(f, nullptr) << key;
  return f != nullptr ? f->num : -999;
}

std::string TextOf(const Item& item, const char* key) {
  const boardsim::Field* f = FindField(item, key);
  EXPECT_NE(f, nullptr) << key;
  return f != nullptr ? f->text : std::string();
}

Bytes RawOf(const std::vector<Item>& items) {
  Bytes out;
  for (const Item& it : items) out.insert(out.end(), it.raw.begin(), it.raw.end());
  return out;
}

struct FrameCase {
  const char* label;
  Bytes bytes;
  const char* name;
  char letter;
  Check check;
  std::vector<std::pair<const char*, long long>> ints;     // numbers and flags
  std::vector<std::pair<const char*, const char*>> texts;  // text fields
};

const FrameCase kFrameCases[] = {
    {"direction up X and Z, down Y",
     {0x06, 0x64, 0x01, 0x00, 0x01, 0x05, 0x0A},
     "direction",
     'd',
     Check::Good,
     {{"dx", 1}, {"dy", 0}, {"dz", 1}, {"lf", 1}},
     {}},
    {"direction all up",
     {0x06, 0x64, 0x01, 0x01, 0x01, 0x04, 0x0A},
     "direction",
     'd',
     Check::Good,
     {{"dx", 1}, {"dy", 1}, {"dz", 1}, {"lf", 1}},
     {}},
    {"divisors 64 128 1",
     {0x0C, 0x62, 0x00, 0x40, 0x02, 0x00, 0x80, 0x04, 0x00, 0x01, 0x00, 0xC4, 0x0A},
     "divisor",
     'b',
     Check::Good,
     {{"x", 64}, {"x_div32", 2}, {"y", 128}, {"y_div32", 4}, {"z", 1}, {"z_div32", 0}, {"lf", 1}},
     {}},
    {"half-step X 200",
     {0x34, 0x73, 0xC8, 0x79, 0x0A},
     "half_step",
     's',
     Check::None,
     {{"n", 200}, {"lf", 1}},
     {{"axis", "X"}}},
    {"half-step X 300",
     {0x35, 0x73, 0x01, 0x2C, 0x79, 0x0A},
     "half_step",
     's',
     Check::None,
     {{"n", 300}, {"lf", 1}},
     {{"axis", "X"}}},
    {"half-step X 70000 keeps the low quotient byte",
     {0x35, 0x73, 0x11, 0x70, 0x79, 0x0A},
     "half_step",
     's',
     Check::None,
     {{"n", 0x1170}, {"lf", 1}},
     {{"axis", "X"}}},
    {"half-step Z 0",
     {0x33, 0x75, 0x61, 0x0A},
     "half_step",
     'u',
     Check::None,
     {{"n", 0}, {"lf", 1}},
     {{"axis", "Z"}}},
    {"timer value 256 sends its zero low byte",
     {0x34, 0x78, 0x00, 0x64, 0x0A},
     "timer_value",
     'x',
     Check::None,
     {{"value", 0}, {"lf", 1}},
     {{"axis", "X"}}},
    {"step counts 4000 2000 0",
     {0x09, 0x73, 0x0F, 0xA0, 0x07, 0xD0, 0x00, 0x00, 0x6A},
     "step_count",
     's',
     Check::Good,
     {{"x", 4000}, {"y", 2000}, {"z", 0}},
     {}},
    {"step count 80000 loses its high quotient bits",
     {0x09, 0x73, 0x38, 0x80, 0x00, 0x00, 0x00, 0x00, 0xAA},
     "step_count",
     's',
     Check::Good,
     {{"x", 0x3880}, {"y", 0}, {"z", 0}},
     {}},
    {"time constants",
     {0x09, 0x74, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x15},
     "time_constant",
     't',
     Check::Good,
     {{"x", 0}, {"y", 0}, {"z", 0}},
     {}},
    {"acceleration steps 27 14 0",
     {0x09, 0x61, 0x00, 0x1B, 0x00, 0x0E, 0x00, 0x00, 0x15},
     "accel_steps",
     'a',
     Check::Good,
     {{"x", 27}, {"y", 14}, {"z", 0}},
     {}},
    {"motor on",
     {0x05, 0x6D, 0x01, 0x64, 0x69},
     "motor_on",
     'm',
     Check::Good,
     {},
     {{"payload", "0164"}}},
    {"motor off", {0x04, 0x6D, 0x73, 0x7F}, "motor_off", 'm', Check::Good, {}, {{"payload", "73"}}},
    {"letter i", {0x03, 0x69, 0x08}, "letter_i", 'i', Check::Good, {}, {}},
    {"letter w", {0x03, 0x77, 0x16}, "letter_w", 'w', Check::Good, {}, {}},
    {"transfer end", {0x03, 0x70, 0x11, 0x0A}, "transfer_end", 'p', Check::Good, {{"lf", 1}}, {}},
    {"direction with a wrong check byte",
     {0x06, 0x64, 0x01, 0x00, 0x01, 0x07, 0x0A},
     "direction",
     'd',
     Check::Bad,
     {{"dx", 1}, {"lf", 1}},
     {}},
    {"step counts with a wrong check byte",
     {0x09, 0x73, 0x0F, 0xA0, 0x07, 0xD0, 0x00, 0x00, 0x6B},
     "step_count",
     's',
     Check::Bad,
     {{"x", 4000}},
     {}},
    {"half-step with a wrong fixed character",
     {0x34, 0x73, 0xC8, 0x61, 0x0A},
     "half_step",
     's',
     Check::Bad,
     {{"n", 200}},
     {}},
};

TEST(DecoderTest, FramesOfTheSystem) {
  for (const FrameCase& c : kFrameCases) {
    SCOPED_TRACE(c.label);
    for (const std::vector<Item>& items : {Decode(c.bytes), DecodeByteByByte(c.bytes)}) {
      ASSERT_EQ(items.size(), 1u);
      const Item& it = items[0];
      EXPECT_EQ(it.kind, ItemKind::Frame);
      EXPECT_EQ(it.name, c.name);
      EXPECT_EQ(it.letter, c.letter);
      EXPECT_EQ(it.check, c.check);
      EXPECT_EQ(it.raw, c.bytes);
      for (const auto& kv : c.ints) EXPECT_EQ(IntOf(it, kv.first), kv.second) << kv.first;
      for (const auto& kv : c.texts) EXPECT_EQ(TextOf(it, kv.first), kv.second) << kv.first;
    }
  }
}

TEST(DecoderTest, WrongCheckByteNamesTheExpectedOne) {
  std::vector<Item> items = Decode({0x06, 0x64, 0x01, 0x00, 0x01, 0x07, 0x0A});
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].expected, 0x05);
  EXPECT_NE(boardsim::FormatItemJson(items[0]).find("\"check\":\"bad\",\"expected\":\"05\""),
            std::string::npos);
}

TEST(DecoderTest, ZeroMoveBurstIsNineFrames) {
  const Bytes burst = {0x33, 0x73, 0x79, 0x0A, 0x33, 0x74, 0x79, 0x0A, 0x33, 0x75, 0x61, 0x0A,
                       0x33, 0x78, 0x64, 0x0A, 0x33, 0x79, 0x64, 0x0A, 0x33, 0x7A, 0x64, 0x0A,
                       0x0C, 0x62, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x03,
                       0x0A, 0x06, 0x64, 0x00, 0x00, 0x00, 0x05, 0x0A, 0x03, 0x70, 0x11, 0x0A};
  ASSERT_EQ(burst.size(), 48u);
  struct Want {
    const char* name;
    char letter;
    Check check;
    size_t size;
  };
  const Want want[] = {
      {"half_step", 's', Check::None, 4},    {"half_step", 't', Check::None, 4},
      {"half_step", 'u', Check::None, 4},    {"timer_value", 'x', Check::None, 4},
      {"timer_value", 'y', Check::None, 4},  {"timer_value", 'z', Check::None, 4},
      {"divisor", 'b', Check::Good, 13},     {"direction", 'd', Check::Good, 7},
      {"transfer_end", 'p', Check::Good, 4},
  };
  for (const std::vector<Item>& items : {Decode(burst, false), DecodeByteByByte(burst)}) {
    ASSERT_EQ(items.size(), 9u);
    for (size_t i = 0; i < 9; i++) {
      SCOPED_TRACE(i);
      EXPECT_EQ(items[i].kind, ItemKind::Frame);
      EXPECT_EQ(items[i].name, want[i].name);
      EXPECT_EQ(items[i].letter, want[i].letter);
      EXPECT_EQ(items[i].check, want[i].check);
      EXPECT_EQ(items[i].raw.size(), want[i].size);
      EXPECT_EQ(IntOf(items[i], "lf"), 1);
    }
    EXPECT_EQ(IntOf(items[6], "x"), 1);
    EXPECT_EQ(IntOf(items[6], "y"), 0);
    EXPECT_EQ(IntOf(items[6], "z"), 1);
    EXPECT_EQ(RawOf(items), burst);
  }
}

struct GroupCase {
  const char* label;
  Bytes bytes;
  int axis;
  long long period;
  bool truncated;
  int dir;
  long long steps;
};

const GroupCase kGroupCases[] = {
    {"X(+) jog from rest", Group("i0/n", "t7/n", "r0/n", "s124000/n"), 0, 7, false, 0, 124000},
    {"axis stop", Group("i0/n", "t7/n", "r1/n", "s0/n"), 0, 7, false, 1, 0},
    {"Y with a period of 239", Group("i1/n", "t239/n", "r1/n", "s246/n"), 1, 239, false, 1, 246},
    {"four-digit period fills its field", Group("i2/n", "t9999/n", "r0/n", "s1/n"), 2, 9999, false,
     0, 1},
    {"five-digit period loses its final n", Group("i2/n", "t12000/", "r0/n", "s10/n"), 2, 12000,
     true, 0, 10},
    {"six-digit period loses its terminator", Group("i0/n", "t123456", "r0/n", "s10/n"), 0, 123456,
     true, 0, 10},
    {"largest step value", Group("i0/n", "t7/n", "r0/n", "s429496729/n"), 0, 7, false, 0,
     429496729},
    {"negative step value", Group("i0/n", "t7/n", "r0/n", "s-5/n"), 0, 7, false, 0, -5},
};

TEST(DecoderTest, AxisGroups) {
  for (const GroupCase& c : kGroupCases) {
    SCOPED_TRACE(c.label);
    ASSERT_EQ(c.bytes.size(), 30u);
    for (const std::vector<Item>& items : {Decode(c.bytes, false), DecodeByteByByte(c.bytes)}) {
      ASSERT_EQ(items.size(), 1u);
      const Item& it = items[0];
      EXPECT_EQ(it.kind, ItemKind::AxisGroup);
      EXPECT_EQ(it.check, Check::None);
      EXPECT_EQ(it.group.axis, c.axis);
      EXPECT_EQ(it.group.period, c.period);
      EXPECT_EQ(it.group.period_truncated, c.truncated);
      EXPECT_EQ(it.group.dir, c.dir);
      EXPECT_EQ(it.group.steps, c.steps);
      EXPECT_EQ(IntOf(it, "steps"), c.steps);
      EXPECT_EQ(it.raw, c.bytes);
    }
  }
}

TEST(DecoderTest, JsonLines) {
  std::vector<Item> jog = Decode(Group("i0/n", "t7/n", "r0/n", "s124000/n"));
  ASSERT_EQ(jog.size(), 1u);
  jog[0].t_us = 1234;
  EXPECT_EQ(boardsim::FormatItemJson(jog[0]),
            "{\"t_us\":1234,\"kind\":\"axis_group\",\"axis\":0,\"axis_name\":\"X\",\"period\":7,"
            "\"period_truncated\":false,\"dir\":0,\"steps\":124000,"
            "\"raw\":\"69302f6e74372f6e00000072302f6e733132343030302f6e000000000000\","
            "\"check\":\"none\"}");
  std::vector<Item> dir = Decode({0x06, 0x64, 0x01, 0x00, 0x01, 0x05, 0x0A});
  ASSERT_EQ(dir.size(), 1u);
  dir[0].t_us = 7;
  EXPECT_EQ(boardsim::FormatItemJson(dir[0]),
            "{\"t_us\":7,\"kind\":\"frame\",\"name\":\"direction\",\"letter\":\"d\",\"dx\":1,"
            "\"dy\":0,\"dz\":1,\"lf\":true,\"raw\":\"0664010001050a\",\"check\":\"good\"}");
  std::vector<Item> t = Decode({0x74});
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(
      boardsim::FormatItemJson(t[0]),
      "{\"t_us\":0,\"kind\":\"debug_byte\",\"letter\":\"t\",\"raw\":\"74\",\"check\":\"none\"}");
}

struct StreamCase {
  const char* label;
  Bytes bytes;
  std::vector<std::pair<ItemKind, const char*>> items;  // kind and name ("" for none)
};

const std::vector<StreamCase>& StreamCases() {
  static const std::vector<StreamCase> cases = {
      {"the debug byte alone", {0x74}, {{ItemKind::DebugByte, ""}}},
      {"the debug byte, then a half-step frame",
       {0x74, 0x33, 0x73, 0x79, 0x0A},
       {{ItemKind::DebugByte, ""}, {ItemKind::Frame, "half_step"}}},
      {"two debug bytes", {0x74, 0x74}, {{ItemKind::DebugByte, ""}, {ItemKind::DebugByte, ""}}},
      {"the debug byte, then an axis group",
       Concat({{0x74}, Group("i0/n", "t7/n", "r1/n", "s0/n")}),
       {{ItemKind::DebugByte, ""}, {ItemKind::AxisGroup, ""}}},
      {"the debug byte, then a zero",
       {0x74, 0x00},
       {{ItemKind::DebugByte, ""}, {ItemKind::Garbage, ""}}},
      {"a period field without its axis field is no debug byte",
       Concat({TextField("t7/n", 7), TextField("r0/n", 4), TextField("s0/n", 15)}),
       {{ItemKind::Garbage, ""}}},
      {"garbage, then the motor-on frame",
       {0xFF, 0x00, 0x42, 0x5A, 0x0D, 0x05, 0x6D, 0x01, 0x64, 0x69},
       {{ItemKind::Garbage, ""}, {ItemKind::Frame, "motor_on"}}},
      {"a lone axis field, then letter frame i",
       Concat({TextField("i0/n", 4), {0x03, 0x69, 0x08}}),
       {{ItemKind::Garbage, ""}, {ItemKind::Frame, "letter_i"}}},
      {"an axis group with a broken zero fill, then a good group",
       Concat({TextField("i0/n", 4),
               {'t', '7', '/', 'n', 0, 'X', 0},
               TextField("r0/n", 4),
               TextField("s0/n", 15),
               Group("i1/n", "t7/n", "r0/n", "s2/n")}),
       {{ItemKind::Garbage, ""}, {ItemKind::AxisGroup, ""}}},
      {"an axis digit out of range",
       Concat({TextField("i7/n", 4), {0x03, 0x77, 0x16}}),
       {{ItemKind::Garbage, ""}, {ItemKind::Frame, "letter_w"}}},
      {"a length byte with a letter it never carries",
       {0x09, 0x7A, 0x03, 0x69, 0x08},
       {{ItemKind::Garbage, ""}, {ItemKind::Frame, "letter_i"}}},
      {"a stray line feed between frames",
       {0x03, 0x69, 0x08, 0x0A, 0x03, 0x77, 0x16},
       {{ItemKind::Frame, "letter_i"}, {ItemKind::Garbage, ""}, {ItemKind::Frame, "letter_w"}}},
      {"a transfer-end frame missing its line feed",
       {0x03, 0x70, 0x11, 0x03, 0x69, 0x08},
       {{ItemKind::Frame, "transfer_end"}, {ItemKind::Frame, "letter_i"}}},
      {"a wrong check byte, then a good frame",
       {0x06, 0x64, 0x01, 0x00, 0x01, 0x07, 0x0A, 0x03, 0x70, 0x11, 0x0A},
       {{ItemKind::Frame, "direction"}, {ItemKind::Frame, "transfer_end"}}},
      {"an unfinished axis group",
       Concat({TextField("i0/n", 4), TextField("t7/n", 7), {'r', '0'}}),
       {{ItemKind::Truncated, "axis_group"}}},
      {"an unfinished period field",
       Concat({TextField("i0/n", 4), {'t', '1', '2'}}),
       {{ItemKind::Truncated, "axis_group"}}},
      {"an unfinished step-count frame", {0x09, 0x73, 0x0F}, {{ItemKind::Truncated, "step_count"}}},
      {"a lone length byte", {0x09}, {{ItemKind::Truncated, "frame"}}},
      {"a half-step frame cut before its line feed",
       {0x34, 0x73, 0xC8, 0x79},
       {{ItemKind::Frame, "half_step"}}},
      {"garbage before an unfinished frame",
       {0xEE, 0x05, 0x6D},
       {{ItemKind::Garbage, ""}, {ItemKind::Truncated, "motor_on"}}},
  };
  return cases;
}

TEST(DecoderTest, StreamsWithResynchronisation) {
  for (const StreamCase& c : StreamCases()) {
    SCOPED_TRACE(c.label);
    for (const std::vector<Item>& items : {Decode(c.bytes), DecodeByteByByte(c.bytes)}) {
      ASSERT_EQ(items.size(), c.items.size());
      for (size_t i = 0; i < items.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(items[i].kind, c.items[i].first);
        EXPECT_EQ(items[i].name, c.items[i].second);
      }
      EXPECT_EQ(RawOf(items), c.bytes);
    }
  }
}

TEST(DecoderTest, MissingLineFeedIsReported) {
  std::vector<Item> items = Decode({0x03, 0x70, 0x11, 0x03, 0x69, 0x08});
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(IntOf(items[0], "lf"), 0);
  EXPECT_EQ(items[0].check, Check::Good);
}

TEST(DecoderTest, UnfinishedItemsWaitForMoreOrTheFlush) {
  Decoder d;
  std::vector<Item> items;
  const Bytes half = {0x34, 0x73, 0xC8, 0x79};  // a frame waiting for its line feed
  d.Feed(half.data(), half.size(), 0, &items);
  EXPECT_TRUE(items.empty());
  EXPECT_TRUE(d.Pending());
  const uint8_t lf = 0x0A;
  d.Feed(&lf, 1, 0, &items);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(IntOf(items[0], "lf"), 1);
  EXPECT_FALSE(d.Pending());

  // The debug byte waits for the next byte: it could begin a period field.
  items.clear();
  const uint8_t t = 0x74;
  d.Feed(&t, 1, 0, &items);
  EXPECT_TRUE(items.empty());
  d.Flush(&items);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].kind, ItemKind::DebugByte);
  EXPECT_FALSE(d.Pending());
}

// Items held back for a decision carry the time their bytes came, not the time of the
// byte that decided them.
TEST(DecoderTest, ItemsCarryTheArrivalOfTheirLastByte) {
  Decoder d;
  std::vector<Item> items;
  const Bytes first = {0xFF, 0x74};  // garbage, then the debug byte waiting for more
  d.Feed(first.data(), first.size(), 100, &items);
  const Bytes frame = {0x03, 0x69};
  d.Feed(frame.data(), frame.size(), 200, &items);
  const uint8_t check = 0x08;
  d.Feed(&check, 1, 300, &items);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].kind, ItemKind::Garbage);
  EXPECT_EQ(items[0].t_us, 100);
  EXPECT_EQ(items[1].kind, ItemKind::DebugByte);
  EXPECT_EQ(items[1].t_us, 100);
  EXPECT_EQ(items[2].name, "letter_i");
  EXPECT_EQ(items[2].t_us, 300);
}

TEST(DecoderTest, LongGarbageComesOutInBoundedRuns) {
  Bytes junk(200, 0xFF);
  Decoder d;
  std::vector<Item> items;
  d.Feed(junk.data(), junk.size(), 0, &items);
  for (const Item& it : items) {
    EXPECT_EQ(it.kind, ItemKind::Garbage);
    EXPECT_EQ(it.raw.size(), boardsim::kGarbageRunMax);
  }
  EXPECT_EQ(items.size(), 200 / boardsim::kGarbageRunMax);
  d.Flush(&items);
  EXPECT_EQ(RawOf(items), junk);
}

// Random bytes mixed with pieces of real traffic: every byte comes out exactly once and
// in order, chunking does not change the result, and the decoder is ready for more.
TEST(DecoderTest, RandomBytesAreAllAccountedFor) {
  const Bytes pieces[] = {
      Group("i0/n", "t7/n", "r0/n", "s124000/n"),
      {0x06, 0x64, 0x01, 0x00, 0x01, 0x05, 0x0A},
      {0x09, 0x73, 0x0F, 0xA0, 0x07, 0xD0, 0x00, 0x00, 0x6A},
      {0x35, 0x73, 0x01, 0x2C, 0x79, 0x0A},
      {0x74},
      {0x03, 0x70, 0x11, 0x0A},
  };
  std::mt19937 rng(12345);
  for (int round = 0; round < 20; round++) {
    SCOPED_TRACE(round);
    Bytes in;
    while (in.size() < 4000) {
      unsigned r = rng() % 4;
      if (r == 0) {
        const Bytes& p = pieces[rng() % (sizeof pieces / sizeof pieces[0])];
        size_t cut = rng() % (p.size() + 1);  // sometimes only the beginning of a piece
        if (rng() % 2 == 0) cut = p.size();
        in.insert(in.end(), p.begin(), p.begin() + static_cast<std::ptrdiff_t>(cut));
      } else {
        in.push_back(static_cast<uint8_t>(rng()));
      }
    }
    Decoder d;
    std::vector<Item> chunked;
    size_t at = 0;
    while (at < in.size()) {
      size_t n = 1 + rng() % 40;
      if (n > in.size() - at) n = in.size() - at;
      d.Feed(in.data() + at, n, 0, &chunked);
      at += n;
    }
    d.Flush(&chunked);
    EXPECT_FALSE(d.Pending());
    EXPECT_EQ(RawOf(chunked), in);

    std::vector<Item> whole = Decode(in);
    ASSERT_EQ(whole.size(), chunked.size());
    for (size_t i = 0; i < whole.size(); i++) {
      EXPECT_EQ(whole[i].kind, chunked[i].kind);
      EXPECT_EQ(whole[i].raw, chunked[i].raw);
    }

    const Bytes good = {0x03, 0x77, 0x16};
    std::vector<Item> after;
    d.Feed(good.data(), good.size(), 0, &after);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].name, "letter_w");
    EXPECT_EQ(after[0].check, Check::Good);
  }
}

// Bytes that start nothing the host sends, between real frames: each frame is found.
TEST(DecoderTest, ResynchronisesOnTheNextGoodFrame) {
  std::mt19937 rng(777);
  Bytes in;
  int frames = 0;
  for (int i = 0; i < 200; i++) {
    size_t junk = rng() % 12;
    for (size_t j = 0; j < junk; j++) in.push_back(static_cast<uint8_t>(0x80 | (rng() & 0x7F)));
    const Bytes motor = {0x05, 0x6D, 0x01, 0x64, 0x69};
    in.insert(in.end(), motor.begin(), motor.end());
    frames++;
  }
  int found = 0;
  for (const Item& it : Decode(in)) {
    if (it.kind == ItemKind::Frame) {
      EXPECT_EQ(it.name, "motor_on");
      EXPECT_EQ(it.check, Check::Good);
      found++;
    } else {
      EXPECT_EQ(it.kind, ItemKind::Garbage);
    }
  }
  EXPECT_EQ(found, frames);
}

}  // namespace
