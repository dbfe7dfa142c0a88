// vok_test.cpp — the hatch program "test.txt": whole files for known panels, the count
// bound, every number in a form the program reader reads back, the program refused for a
// number with no such form, and the program held by the reader left as it is.
#include "vok.h"

#include <gtest/gtest.h>

#include <charconv>
#include <algorithm>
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
    // Count 0 in both halves; the first half's small value is written out, where its
    // five-digit form would take the exponent (5.e-002, which the reader reads as 5).
    {"SmallFirstPhaseValue",
     {0, 0.05f, 0.05f, 0.05f, 0, 0, 0, 0},
     {kHeader, "N1 G01 X0. Y0.", "N1 G01 X0. Y0.", "N1 G01 X0.05 Y0.", "N1 G01 X0.050 Y0.000",
      "N1 G01 X0.050 Y0.000", "N1 G01 X0.100 Y0.000", kEnd}},
    // A start pitch that is not a number leaves no count and an offset that is not a number,
    // so the second half, with a count of its own, writes nothing either.
    {"NaNPitch", {10, kNaN, 1, 1, 2, 0, 0, 0}, {kHeader, kEnd}},
    // Infinite far ends: no stroke along X can end; no count along Y.
    {"InfiniteLength", {10, 1, 1, 1, kInf, 1, 1, 1}, {kHeader, kEnd}},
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

// The value of a number's text as written, read in the "C" form.
double TextValue(const std::string& t) {
  double d = std::numeric_limits<double>::quiet_NaN();
  std::from_chars(t.data(), t.data() + t.size(), d);
  return d;
}

// Reads "test.txt" with the program reader, block by block, and checks each stroke line: the
// reader's X and Y are the values of the line's own texts, and each text is one the reader
// takes whole (a sign, digits, one point, at most nine characters). The count of stroke
// lines read.
size_t ExpectReaderReadsEveryNumber() {
  std::ifstream in("test.txt", std::ios::binary);
  std::string line;
  std::vector<std::string> lines;
  while (std::getline(in, line)) lines.push_back(line);
  in.close();
  GcodeData gd{};
  STR pane{};
  EXPECT_NE(GcFileOpenCom(&gd, nullptr, &pane), INVALID_HANDLE_VALUE);
  Coord co{};
  size_t strokes = 0;
  for (size_t i = 0; i < lines.size(); i++) {
    Gcode_Parcing(&gd, &co, nullptr, &pane);
    const std::string& l = lines[i];
    if (l.compare(0, 8, "N1 G01 X") != 0) continue;
    SCOPED_TRACE(l);
    const size_t y = l.find(" Y");
    EXPECT_NE(y, std::string::npos);
    if (y == std::string::npos) break;
    const std::string xt = l.substr(8, y - 8);
    const std::string yt = l.substr(y + 2, l.size() - 1 - (y + 2));
    for (const std::string& t : {xt, yt}) {
      EXPECT_LE(t.size(), 9u);
      EXPECT_EQ(t.find_first_not_of("0123456789.-"), std::string::npos);
      EXPECT_LE(std::count(t.begin(), t.end(), '.'), 1);
      EXPECT_EQ(t.rfind('-'), t[0] == '-' ? 0u : std::string::npos);
    }
    EXPECT_EQ(gd.X, TextValue(xt));
    EXPECT_EQ(gd.Y, TextValue(yt));
    strokes++;
  }
  CloseHandle(gd.hFile);
  return strokes;
}

// Whatever the panel holds, either the program is written, header, stroke lines and end line,
// with every number one the reader reads back as written; or it is refused for a number
// that has no such form, and the last program stays as it was.
TEST_F(GeneratorTest, EveryNumberReadsBackOrTheProgramIsRefused) {
  const float values[] = {0,      1,    2.5f,  -1,   1e-30f, 1e38f, 3.4e38f,
                          -3e38f, kInf, -kInf, kNaN, 1e-3f,  0.4f};
  const int nv = sizeof values / sizeof values[0];
  uint32_t seed = 12345;
  auto pick = [&]() {
    seed = seed * 1664525u + 1013904223u;
    return values[(seed >> 16) % nv];
  };
  int written = 0, refused = 0;
  for (int trial = 0; trial < 300; trial++) {
    const std::string before = Contents();
    Vok vok = {pick(), pick(), pick(), pick(), pick(), pick(), pick(), pick()};
    double bad = 0;
    const int result = Vok_Proc(&vok, &bad);
    ASSERT_TRUE(result == Vok_Written || result == Vok_Refused) << result;
    if (result == Vok_Refused) {
      refused++;
      EXPECT_EQ(Contents(), before);
      EXPECT_GE(std::fabs(bad), 1e8);
      continue;
    }
    written++;
    const std::string s = Contents();
    ASSERT_EQ(s.compare(0, kHeader.size() + 2, kHeader + " \n"), 0);
    ASSERT_EQ(s.substr(s.size() - 8), kEnd + " \n");
    ExpectReaderReadsEveryNumber();
    if (HasFailure()) return;
  }
  EXPECT_GT(written, 0);
  EXPECT_GT(refused, 0);
}

// Small and large values, each written in the reader's own form and read back by it as
// written: the first phase writes out what its five-digit form would put in the exponent
// form (which the reader misreads), the other phases keep three decimals where nine
// characters hold them and as many as fit where not; a number whose whole part does not
// fit refuses the program, and the last program stays.
struct ReadBackCase {
  const char* name;
  Vok vok;
  int result;
  std::vector<std::string> lines;  // lines the file holds, among others
  double refused;                  // the number refused, for Vok_Refused
};

const ReadBackCase kReadBackCases[] = {
    {"SmallFirstPhase",
     {0.2f, 0.05f, 0.05f, 0.05f, 0.08f, 0.02f, 0.02f, 0.02f},
     Vok_Written,
     {"N1 G01 X0. Y0.08", "N1 G01 X0.05 Y0.08", "N1 G01 X0.05 Y0.", "N1 G01 X0.1 Y0.",
      "N1 G01 X0.000 Y0.020"},
     0},
    {"TinyFirstPhase",
     {0.0002f, 0.00001234f, 0.00001234f, 0.00001234f, -0.0012345f, 0, 0, 0},
     Vok_Written,
     {"N1 G01 X0. Y-0.001234", "N1 G01 X0.0000123 Y-0.001234", "N1 G01 X0.0000123 Y0.",
      "N1 G01 X0.000 Y-0.001"},
     0},
    {"LargeValues",
     {400000, 100000, 100000, 100000, 123456.789f, 50000, 50000, 50000},
     Vok_Written,
     {"N1 G01 X0. Y123456.79", "N1 G01 X100000. Y123456.79", "N1 G01 X200000. Y0.",
      "N1 G01 X300000. Y0.000", "N1 G01 X0.000 Y50000.000", "N1 G01 X0.000 Y150000."},
     0},
    {"LargeNegativeValues",
     {-30000, -10000, -10000, -10000, 2, 1, 1, 1},
     Vok_Written,
     {"N1 G01 X-10000 Y2.", "N1 G01 X-20000. Y0.000", "N1 G01 X-30000. Y2.000"},
     0},
    {"WholePartTooLong", {10, 1, 1, 1, 2e9f, 1, 1, 1}, Vok_Refused, {}, 2e9},
    {"NegativeWholePartTooLong", {-3e8f, -1e8f, -1e8f, -1e8f, 1, 1, 1, 1}, Vok_Refused, {}, -1e8},
    // One stroke more than a phase may hold: the program is refused, not written without
    // that phase.
    {"BeyondTheBound", {200002, 1, 1, kNaN, 0, 0, 0, 0}, Vok_Too_Many, {}, 0},
};

class ReadBackTest : public GeneratorTest, public ::testing::WithParamInterface<ReadBackCase> {};

TEST_P(ReadBackTest, ReaderReadsWhatIsWritten) {
  const ReadBackCase& c = GetParam();
  Vok worked = {10, 1, 2, 1, 6, 1, 1.5f, 1};
  ASSERT_EQ(Vok_Proc(&worked), Vok_Written);
  const std::string before = Contents();
  Vok vok = c.vok;
  double refused = 0;
  ASSERT_EQ(Vok_Proc(&vok, &refused), c.result);
  if (c.result != Vok_Written) {
    EXPECT_EQ(refused, c.refused);
    EXPECT_EQ(Contents(), before) << "the last program stays";
    EXPECT_FALSE(std::filesystem::exists("test.txt.tmp"));
    return;
  }
  const std::string s = Contents();
  for (const std::string& l : c.lines) EXPECT_NE(s.find("\n" + l + " \n"), std::string::npos) << l;
  EXPECT_GT(ExpectReaderReadsEveryNumber(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Values, ReadBackTest, ::testing::ValuesIn(kReadBackCases),
                         [](const auto& info) { return std::string(info.param.name); });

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

// While "test.txt" is the open program, the generator cannot replace it: the program stays
// as it was and the result says why.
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
  EXPECT_EQ(Vok_Proc(&other), Vok_Held);
  EXPECT_EQ(Contents(), before);
  EXPECT_FALSE(std::filesystem::exists("test.txt.tmp"));

  CloseHandle(gd.hFile);
  EXPECT_EQ(Vok_Proc(&other), 1);
  EXPECT_EQ(Contents(), Lines({kHeader, kEnd}));
}

}  // namespace
