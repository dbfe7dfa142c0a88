// vok_test.cpp — the hatch program "test.txt": whole files for known panels, the count
// bound, finite numbers only, and the open that fails while the program holds the file.
#include "vok.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "gpas.h"

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// The file of the given lines, each closed by a blank and a line feed.
std::string Lines(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + " \n";
  return s;
}

class GeneratorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vok_test.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }
  static std::string Contents() {
    std::ifstream in("test.txt", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  std::string dir_;
  std::filesystem::path old_;
};

const std::string kHeader = "N1 G01 Z-1.5 F600.";
const std::string kEnd = "N1 M02";

// ---------------------------------------------------------------------------------------
struct FileCase {
  const char* name;
  Vok vok;  // x, xs, xm, xe, y, ys, ym, ye
  std::vector<std::string> lines;
};

const FileCase kFileCases[] = {
    {"WorkedExample",
     {10, 1, 2, 1, 6, 1, 1.5f, 1},
     {kHeader,
      "N1 G01 X0. Y0.",
      "N1 G01 X0. Y6.",
      "N1 G01 X1.3333 Y6.",
      "N1 G01 X1.3333 Y0.",
      "N1 G01 X3. Y0.",
      "N1 G01 X3. Y0.",
      "N1 G01 X3. Y6.",
      "N1 G01 X5. Y6.",
      "N1 G01 X5. Y0.",
      "N1 G01 X7.3333 Y0.",
      "N1 G01 X7.333 Y0.000",
      "N1 G01 X7.333 Y6.000",
      "N1 G01 X9.000 Y6.000",
      "N1 G01 X9.000 Y0.000",
      "N1 G01 X10.333 Y0.000",
      "N1 G01 X10.333 Y0.000",
      "N1 G01 X10.333 Y6.000",
      "N1 G01 X11.333 Y6.000",
      "N1 G01 X11.333 Y0.000",
      "N1 G01 X12.000 Y0.000",
      "N1 G01 X0.000 Y0.000",
      "N1 G01 X10.000 Y0.000",
      "N1 G01 X10.000 Y1.250",
      "N1 G01 X0.000 Y1.250",
      "N1 G01 X0.000 Y2.750",
      "N1 G01 X0.000 Y2.750",
      "N1 G01 X10.000 Y2.750",
      "N1 G01 X10.000 Y4.500",
      "N1 G01 X0.000 Y4.500",
      "N1 G01 X10.000 Y4.500",
      "N1 G01 X10.000 Y5.750",
      "N1 G01 X0.000 Y5.750",
      "N1 G01 X0.000 Y6.750",
      "N1 G01 X0.000 Y6.750",
      "N1 G01 X10.000 Y6.750",
      "N1 G01 X10.000 Y7.500",
      kEnd}},
    // Empty boxes: every quotient is 0/0.
    {"AllZeros", {0, 0, 0, 0, 0, 0, 0, 0}, {kHeader, kEnd}},
    // Equal pitches: no ramp, strokes on whole pitches 0..6 and 6..12. A zero mean pitch
    // along Y gives no count there.
    {"EqualPitches",
     {10, 1, 1, 1, 2, 0, 0, 0},
     {kHeader,
      "N1 G01 X0. Y0.",
      "N1 G01 X0. Y2.",
      "N1 G01 X1. Y2.",
      "N1 G01 X1. Y0.",
      "N1 G01 X2. Y0.",
      "N1 G01 X2. Y0.",
      "N1 G01 X2. Y2.",
      "N1 G01 X3. Y2.",
      "N1 G01 X3. Y0.",
      "N1 G01 X4. Y0.",
      "N1 G01 X4. Y0.",
      "N1 G01 X4. Y2.",
      "N1 G01 X5. Y2.",
      "N1 G01 X5. Y0.",
      "N1 G01 X6. Y0.",
      "N1 G01 X6.000 Y0.000",
      "N1 G01 X6.000 Y2.000",
      "N1 G01 X7.000 Y2.000",
      "N1 G01 X7.000 Y0.000",
      "N1 G01 X8.000 Y0.000",
      "N1 G01 X8.000 Y0.000",
      "N1 G01 X8.000 Y2.000",
      "N1 G01 X9.000 Y2.000",
      "N1 G01 X9.000 Y0.000",
      "N1 G01 X10.000 Y0.000",
      "N1 G01 X10.000 Y0.000",
      "N1 G01 X10.000 Y2.000",
      "N1 G01 X11.000 Y2.000",
      "N1 G01 X11.000 Y0.000",
      "N1 G01 X12.000 Y0.000",
      kEnd}},
    // Phase 1 counts -1 (no lines, offset P(0) = 0); phase 2 counts 0: one pass on the
    // start pitch.
    {"NegativeThenZeroCount",
     {0, 0, 2, 2, 3, 0, 0, 0},
     {kHeader, "N1 G01 X0.000 Y0.000", "N1 G01 X0.000 Y3.000", "N1 G01 X2.000 Y3.000", kEnd}},
    // Count 0 with unequal pitches: the one gap is the start pitch, not the difference.
    {"ZeroCountRamp",
     {2, 1, 3, 3, 0, 0, 0, 0},
     {kHeader, "N1 G01 X0. Y0.", "N1 G01 X0. Y0.", "N1 G01 X1. Y0.", "N1 G01 X1.000 Y0.000",
      "N1 G01 X1.000 Y0.000", "N1 G01 X4.000 Y0.000", kEnd}},
    // Count 0 in both halves; the first half's small value takes the exponent form.
    {"SmallFirstPhaseValue",
     {0, 0.05f, 0.05f, 0.05f, 0, 0, 0, 0},
     {kHeader, "N1 G01 X0. Y0.", "N1 G01 X0. Y0.", "N1 G01 X5.e-002 Y0.", "N1 G01 X0.050 Y0.000",
      "N1 G01 X0.050 Y0.000", "N1 G01 X0.100 Y0.000", kEnd}},
    // A start pitch that is not a number leaves no count and an offset that is not a number,
    // so the second half, with a count of its own, writes nothing either.
    {"NaNPitch", {10, kNaN, 1, 1, 2, 0, 0, 0}, {kHeader, kEnd}},
    // Infinite far ends: no stroke along X can end; no count along Y.
    {"InfiniteLength", {10, 1, 1, 1, kInf, 1, 1, 1}, {kHeader, kEnd}},
    // More strokes than the bound: the phase writes none.
    {"BeyondTheBound", {200002, 1, 1, kNaN, 0, 0, 0, 0}, {kHeader, kEnd}},
};

class FileTest : public GeneratorTest, public ::testing::WithParamInterface<FileCase> {};

TEST_P(FileTest, WholeFile) {
  Vok vok = GetParam().vok;
  EXPECT_EQ(Vok_Proc(&vok), 1);
  EXPECT_EQ(Contents(), Lines(GetParam().lines));
}

INSTANTIATE_TEST_SUITE_P(Panels, FileTest, ::testing::ValuesIn(kFileCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
TEST_F(GeneratorTest, SecondGenerateReplacesTheFile) {
  Vok big = {10, 1, 2, 1, 6, 1, 1.5f, 1};
  ASSERT_EQ(Vok_Proc(&big), 1);
  Vok empty = {0, 0, 0, 0, 0, 0, 0, 0};
  ASSERT_EQ(Vok_Proc(&empty), 1);
  EXPECT_EQ(Contents(), Lines({kHeader, kEnd}));
}

// At the bound itself every stroke is written: 100001 passes, three lines on even ones and
// two on odd ones.
TEST_F(GeneratorTest, CountAtTheBoundIsWritten) {
  Vok vok = {200000, 1, 1, kNaN, 0, 0, 0, 0};
  ASSERT_EQ(Vok_Proc(&vok), 1);
  const std::string s = Contents();
  size_t lines = 0;
  for (char c : s) lines += c == '\n';
  EXPECT_EQ(lines, 2u + 50001u * 3u + 50000u * 2u);
  const std::string start = Lines({kHeader, "N1 G01 X0. Y0."});
  EXPECT_EQ(s.compare(0, start.size(), start), 0);
  EXPECT_EQ(s.substr(s.size() - 8), "N1 M02 \n");
}

// Whatever the panel holds, the file is well formed: header, stroke lines with two finite
// numbers each, end line.
TEST_F(GeneratorTest, OnlyFiniteNumbers) {
  const float values[] = {0,      1,    2.5f,  -1,   1e-30f, 1e38f, 3.4e38f,
                          -3e38f, kInf, -kInf, kNaN, 1e-3f,  0.4f};
  const int nv = sizeof values / sizeof values[0];
  uint32_t seed = 12345;
  auto pick = [&]() {
    seed = seed * 1664525u + 1013904223u;
    return values[(seed >> 16) % nv];
  };
  for (int trial = 0; trial < 300; trial++) {
    Vok vok = {pick(), pick(), pick(), pick(), pick(), pick(), pick(), pick()};
    ASSERT_EQ(Vok_Proc(&vok), 1);
    std::istringstream in(Contents());
    std::string line;
    std::vector<std::string> all;
    while (std::getline(in, line)) all.push_back(line);
    ASSERT_GE(all.size(), 2u);
    ASSERT_EQ(all.front(), kHeader + " ");
    ASSERT_EQ(all.back(), kEnd + " ");
    for (size_t i = 1; i + 1 < all.size(); i++) {
      const std::string& l = all[i];
      SCOPED_TRACE(l);
      ASSERT_EQ(l.compare(0, 8, "N1 G01 X"), 0);
      const size_t y = l.find(" Y");
      ASSERT_NE(y, std::string::npos);
      ASSERT_EQ(l.back(), ' ');
      const double X = strtod(l.substr(8, y - 8).c_str(), nullptr);
      const double Y = strtod(l.substr(y + 2).c_str(), nullptr);
      EXPECT_TRUE(std::isfinite(X) && std::isfinite(Y));
      EXPECT_EQ(l.find_first_not_of("0123456789.-+eNGXY "), std::string::npos);
    }
  }
}

// The generator's file is one the reader runs from start to end.
TEST_F(GeneratorTest, ReaderRunsTheGeneratedFile) {
  Vok vok = {10, 1, 2, 1, 6, 1, 1.5f, 1};
  ASSERT_EQ(Vok_Proc(&vok), 1);
  GcodeData gd{};
  STR pane{};
  ASSERT_NE(GcFileOpenCom(&gd, nullptr, &pane), INVALID_HANDLE_VALUE);
  Coord co{};
  int moves = 0;
  for (int reads = 0; gd.close == 0 && reads < 2000; reads++) {
    const double tx = co.tx, ty = co.ty;
    Gcode_Parcing(&gd, &co, nullptr, &pane);
    if (gd.M == 2) break;
    moves += co.tx != tx || co.ty != ty;
  }
  CloseHandle(gd.hFile);
  EXPECT_EQ(gd.M, 2);
  EXPECT_DOUBLE_EQ(co.tx, 10.0);
  EXPECT_DOUBLE_EQ(co.ty, 7.5);
  EXPECT_DOUBLE_EQ(co.F, 600.0);
  EXPECT_GT(moves, 20);
}

// While "test.txt" is the open program, the generator cannot rewrite it: nothing is
// written and the result says so.
TEST_F(GeneratorTest, HeldProgramIsNotRewritten) {
#ifdef _WIN32
  GTEST_SKIP() << "reads the held file to check it; Windows refuses every open of it";
#endif
  Vok first = {10, 1, 2, 1, 6, 1, 1.5f, 1};
  ASSERT_EQ(Vok_Proc(&first), 1);
  const std::string before = Contents();

  GcodeData gd{};
  STR pane{};
  ASSERT_NE(GcFileOpenCom(&gd, nullptr, &pane), INVALID_HANDLE_VALUE);
  Vok other = {0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(Vok_Proc(&other), 0);
  EXPECT_EQ(Contents(), before);

  CloseHandle(gd.hFile);
  EXPECT_EQ(Vok_Proc(&other), 1);
  EXPECT_EQ(Contents(), Lines({kHeader, kEnd}));
}

}  // namespace
