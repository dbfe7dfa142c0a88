// cp949_test.cpp — CP949 <-> UTF-8 conversion, its replacements and ASCII pass-through.
#include <gtest/gtest.h>

#include <string>

#include "cp949.h"

namespace {

TEST(Cp949, ToUtf8) {
  struct Case {
    std::string cp949, utf8;
  };
  const Case kCases[] = {
      {"PORT OPEN Success", "PORT OPEN Success"},
      {"\xc7\xd1\xb1\xdb", "\xed\x95\x9c\xea\xb8\x80"},  // 한글
      {"\xc6\xc4\xc0\xcf \xbf\xad\xb1\xe2",
       "\xed\x8c\x8c\xec\x9d\xbc \xec\x97\xb4\xea\xb8\xb0"},  // 파일 열기
      {"a\xff"
       "b",
       "a\xef\xbf\xbd"
       "b"},                         // not CP949: U+FFFD
      {"ab\xc7", "ab\xef\xbf\xbd"},  // cut short at the end
      {std::string("x\0y", 3), std::string("x\0y", 3)},
      {"", ""},
  };
  for (const Case& c : kCases) EXPECT_EQ(tvx_cp949_to_utf8(c.cp949.data(), c.cp949.size()), c.utf8);
  EXPECT_EQ(tvx_cp949_to_utf8(nullptr, 3), "");
}

TEST(Cp949, FromUtf8) {
  struct Case {
    std::string utf8, cp949;
  };
  const Case kCases[] = {
      {"range.txt", "range.txt"},
      {"\xed\x95\x9c\xea\xb8\x80", "\xc7\xd1\xb1\xdb"},
      {"a\xf0\x9f\x98\x80"
       "b",
       "a?b"},  // an emoji CP949 lacks
      {"a\xff"
       "b",
       "a?b"},            // not UTF-8
      {"\xe2\x82", "?"},  // cut short
      {"", ""},
  };
  for (const Case& c : kCases) EXPECT_EQ(tvx_utf8_to_cp949(c.utf8), c.cp949);
}

TEST(Cp949, RoundTripOfEveryHangulSyllable) {
  // All 11172 modern syllables U+AC00..U+D7A3 are in CP949.
  for (unsigned cp = 0xac00; cp <= 0xd7a3; cp++) {
    std::string u;
    u.push_back(static_cast<char>(0xe0 | (cp >> 12)));
    u.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3f)));
    u.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
    std::string c = tvx_utf8_to_cp949(u);
    ASSERT_EQ(c.size(), 2u) << std::hex << cp;
    ASSERT_EQ(tvx_cp949_to_utf8(c.data(), c.size()), u) << std::hex << cp;
  }
}

}  // namespace
