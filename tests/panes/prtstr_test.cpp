// prtstr_test.cpp — the message panes' appending and the number-to-text helpers.
#include "prtstr.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "sys/hooks.h"

namespace {

// Records the most recent call to the invalidate hook and how many calls there were. The rect
// pointer is kept only so it can be compared with null.
struct Repaint {
  int calls;
  HWND hWnd;
  const RECT* rect;
  BOOL erase;
};
// Reset to all zeros in PaneTest::SetUp, so the call count starts at 0 in each test.
Repaint g_repaint;

// Installed as the invalidate hook. It counts each call, keeps that call's arguments, and reports
// success.
BOOL record_repaint(HWND hWnd, const RECT* lpRect, BOOL bErase) {
  g_repaint.calls++;
  g_repaint.hWnd = hWnd;
  g_repaint.rect = lpRect;
  g_repaint.erase = bErase;
  return TRUE;
}

class PaneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    memset(&pane, 0x5A, sizeof pane);  // garbage everywhere: StrInit must be enough
    StrInit(&pane);
    g_repaint = Repaint{};
    // The hook is set after g_repaint is reset. TearDown sets the hook back to null, so later
    // tests never write into g_repaint.
    tvx_set_invalidate_hook(record_repaint);
  }
  void TearDown() override { tvx_set_invalidate_hook(nullptr); }
  STR pane;
};

TEST_F(PaneTest, StrInitEmptiesAndReturnsZero) {
  EXPECT_EQ(StrInit(&pane), 0);
  EXPECT_EQ(pane.head, 0);
  EXPECT_EQ(pane.tail, 0);
}

TEST_F(PaneTest, InsertKeepsTheFirst49Characters) {
  struct Case {
    size_t length;
    size_t kept;
  };
  // The lengths sit around the 49-character limit: 50 and 200 are cut to 49, and shorter texts are
  // kept whole. A length of 0 still adds a line, so head grows by one.
  const Case cases[] = {{0, 0}, {1, 1}, {48, 48}, {49, 49}, {50, 49}, {200, 49}};
  for (const Case& c : cases) {
    std::string text;
    // The text cycles through A to Z, so a cut at the wrong place shows up in the compared
    // substring.
    for (size_t i = 0; i < c.length; i++) text += (char)('A' + i % 26);
    // The new line lands at index before, the head value read just ahead of the insert.
    const int before = pane.head;
    EXPECT_EQ(PrtStrInsert(nullptr, &pane, text.c_str()), 0);
    ASSERT_EQ(pane.head, before + 1) << c.length;
    EXPECT_EQ(std::string(pane.Str[before]), text.substr(0, c.kept)) << c.length;
  }
}

TEST_F(PaneTest, InsertAsksForARepaintOfTheWholeWindowWithoutErasing) {
  // The handle is only compared, never used as a window, so any nonzero value serves.
  HWND window = reinterpret_cast<HWND>(0x1234);
  PrtStrInsert(window, &pane, "Initialize");
  EXPECT_EQ(g_repaint.calls, 1);
  EXPECT_EQ(g_repaint.hWnd, window);
  EXPECT_EQ(g_repaint.rect, nullptr);
  EXPECT_EQ(g_repaint.erase, FALSE);
}

TEST_F(PaneTest, ControlBytesAreStoredAsTheyCome) {
  PrtStrInsert(nullptr, &pane, "No such file or directory\r\n");
  EXPECT_STREQ(pane.Str[0], "No such file or directory\r\n");
  // The text is read as a C string up to its first zero byte, so only "ab" is stored.
  const char with_zero[] = "ab\0cd";
  PrtStrInsert(nullptr, &pane, with_zero);
  EXPECT_STREQ(pane.Str[1], "ab");
  // High bytes and control bytes must come back unchanged, byte for byte.
  const char high[] = "\xC8\xAD\xBC\xBA \x01\x7F";
  PrtStrInsert(nullptr, &pane, high);
  EXPECT_STREQ(pane.Str[2], high);
}

TEST_F(PaneTest, TheTwentyFirstLineDropsTheFirst) {
  char text[32];
  for (int i = 1; i <= 21; i++) {
    snprintf(text, sizeof text, "line %d", i);
    PrtStrInsert(nullptr, &pane, text);
    EXPECT_EQ(pane.head, i <= 20 ? i : 20);
  }
  for (int i = 0; i < 20; i++) {
    snprintf(text, sizeof text, "line %d", i + 2);
    EXPECT_STREQ(pane.Str[i], text) << i;
  }
  PrtStrInsert(nullptr, &pane, "line 22");
  EXPECT_EQ(pane.head, 20);
  EXPECT_STREQ(pane.Str[0], "line 3");
  EXPECT_STREQ(pane.Str[19], "line 22");
}

TEST_F(PaneTest, StrInitOnAFullPaneStartsAgainAtLineZero) {
  for (int i = 0; i < 25; i++) PrtStrInsert(nullptr, &pane, "old");
  ASSERT_EQ(pane.head, 20);
  StrInit(&pane);
  EXPECT_EQ(pane.head, 0);
  PrtStrInsert(nullptr, &pane, "new");
  EXPECT_EQ(pane.head, 1);
  EXPECT_STREQ(pane.Str[0], "new");
  EXPECT_STREQ(pane.Str[1], "old");  // the bytes stay, no longer shown
}

TEST(IntStr, Decimal) {
  struct Case {
    int value;
    const char* text;
  };
  // INT_MIN is included because its magnitude has no positive int of its own.
  const Case cases[] = {{0, "0"},
                        {-7, "-7"},
                        {42, "42"},
                        {-100, "-100"},
                        {INT_MAX, "2147483647"},
                        {INT_MIN, "-2147483648"}};
  for (const Case& c : cases) {
    char buf[32];
    // IntStr returns the buffer it was given.
    EXPECT_EQ(IntStr(c.value, buf), buf);
    EXPECT_STREQ(buf, c.text) << c.value;
  }
}

struct DoubleCase {
  double value;
  const char* text;
};

// The runtime's five-digit form, its carries and its exact halves.
const DoubleCase kDoubleCases[] = {
    {0, "0."},
    {-0.0, "0."},
    {1, "1."},
    {0.5, "0.5"},
    {-2.5, "-2.5"},
    {3.14159, "3.1416"},
    {160, "160."},
    {12345.6, "12346"},
    {123456, "1.2346e+005"},
    {100000, "1.e+005"},
    {0.05, "5.e-002"},
    {0.00001, "1.e-005"},
    {-0.012345, "-1.2345e-002"},
    // carries
    {99999.5, "100000"},
    {99999.4, "99999"},
    {9.99996, "10."},
    {9999.95, "10000."},
    {0.999996, "1."},
    {0.0999996, "1.e-001"},
    {999995, "1.e+006"},
    // around the form boundaries
    {0.1, "0.1"},
    {0.09999999999999999, "1.e-001"},
    {10000, "10000"},
    {99999, "99999"},
    {-99999.9, "-100000"},
    {1234.5, "1234.5"},
    {0.123456, "0.12346"},
    // exact halves round away from zero, not to even
    {12344.5, "12345"},
    {1234.25, "1234.3"},
    {-1234.25, "-1234.3"},
    {3.03125, "3.0313"},
    {123445, "1.2345e+005"},
    {0.2, "0.2"},
    // extremes
    {-0.000012346, "-1.2346e-005"},
    {1e308, "1.e+308"},
    {DBL_MAX, "1.7977e+308"},
    {-DBL_MAX, "-1.7977e+308"},
    {DBL_MIN, "2.2251e-308"},
    {4.9406564584124654e-324, "4.9407e-324"},
    {-4.9406564584124654e-324, "-4.9407e-324"},
    {1e22, "1.e+022"},
    {-123456789, "-1.2346e+008"},
    {600, "600."},
    {-1550, "-1550."},
    {1.5, "1.5"},
};

TEST(DoubleStr, FiveSignificantDigits) {
  for (const DoubleCase& c : kDoubleCases) {
    char buf[32];
    // The buffer is filled with 'X' first, so a missing terminator shows up as trailing X
    // characters in the comparison.
    memset(buf, 'X', sizeof buf);
    EXPECT_EQ(DoubleStr(c.value, buf), buf);
    EXPECT_STREQ(buf, c.text) << "value " << c.value;
  }
}

TEST(DoubleStr, NotANumberAndInfinities) {
  // NaNs of either sign, and one with a payload, all print as "nan". Only the infinities keep
  // their sign.
  const DoubleCase cases[] = {{NAN, "nan"},
                              {-NAN, "nan"},
                              {std::nan("0x123"), "nan"},
                              {INFINITY, "inf"},
                              {-INFINITY, "-inf"}};
  for (const DoubleCase& c : cases) {
    char buf[32];
    DoubleStr(c.value, buf);
    EXPECT_STREQ(buf, c.text);
  }
}

// Over many finite doubles of every magnitude: at most 12 characters, the form chosen by
// magnitude, and the text within half a unit of the fifth digit of the value.
TEST(DoubleStr, EveryFiniteValueFitsAndReadsBack) {
  // The fixed seed gives the same 200000 bit patterns on every run.
  std::mt19937_64 random(20240611);
  for (int n = 0; n < 200000; n++) {
    uint64_t bits = random();
    double value;
    // Random bit patterns reach every exponent. Infinities and NaNs are skipped on the next line.
    memcpy(&value, &bits, sizeof value);
    if (!std::isfinite(value)) continue;
    char buf[32];
    memset(buf, 0, sizeof buf);
    DoubleStr(value, buf);
    const size_t length = strlen(buf);
    ASSERT_LE(length, 12u) << buf;
    const double a = std::fabs(value);
    // Nonzero magnitudes below 0.1 or from 100000 up use the exponent form. For example, 0.05
    // gives "5.e-002" while 12345.6 gives "12346".
    const bool exponent_form = a != 0 && (a < 0.1 || a >= 100000);
    ASSERT_EQ(strchr(buf, 'e') != nullptr, exponent_form) << buf;
    const double back = strtod(buf, nullptr);
    if (a != 0 && std::isfinite(back)) {  // a text just above DBL_MAX reads back as inf
      ASSERT_EQ(back < 0, value < 0) << buf;
      // With five significant digits, the error is at most half a unit in the fifth digit. The
      // worst case is a leading digit of 1: half of 1e-4 over about 1 gives 5e-5, and the extra
      // 1e-9 covers rounding in strtod and in the division.
      ASSERT_LE(std::fabs(back - value) / a, 5.0001e-5) << buf << " " << value;
    }
  }
}

}  // namespace
