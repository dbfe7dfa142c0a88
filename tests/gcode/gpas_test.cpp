// gpas_test.cpp — the block reader over small program files: words, echo, file position,
// end of file and the block actions.
#include "gpas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Markers for "not touched by the read".
const double kXYZ = -7.0;  // GD.X, GD.Y, GD.Z before the read
const double kGdF = -8.0;  // GD.F before the read
const int kM = -1;         // GD.M before the read
const int kG = -1;         // every GD.G entry before the read
const double kT = -5.0;    // target tx, ty, tz before the read
const double kOT = -6.0;   // previous target otx, oty, otz before the read
const double kCoF = -9.0;  // machine record F before the read

std::vector<std::string> PaneLines(const STR& s) {
  std::vector<std::string> v;
  for (int i = 0; i < s.head; i++) v.emplace_back(s.Str[i]);
  return v;
}

class ReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/gpas_test.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    gd_ = GcodeData{};
    gd_.X = gd_.Y = gd_.Z = kXYZ;
    gd_.F = kGdF;
    gd_.M = kM;
    gd_.nG = -1;
    for (int& g : gd_.G) g = kG;
    co_ = Coord{};
    co_.tx = co_.ty = co_.tz = kT;
    co_.otx = co_.oty = co_.otz = kOT;
    co_.F = kCoF;
    pane_ = STR{};
  }
  void TearDown() override {
    if (gd_.hFile != nullptr && gd_.hFile != INVALID_HANDLE_VALUE) CloseHandle(gd_.hFile);
    std::filesystem::remove_all(dir_);
  }

  // Writes the program bytes and opens them as the program file is opened.
  void Open(const std::string& bytes) {
    const std::string path = dir_ + "/prog.nc";
    std::ofstream(path, std::ios::binary) << bytes;
    gd_.hFile = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(gd_.hFile, INVALID_HANDLE_VALUE);
    gd_.fpfinal = GetFileSize(gd_.hFile, nullptr);
    ASSERT_EQ(gd_.fpfinal, bytes.size());
  }

  int Read(bool debug) {
    return debug ? GPas(&gd_, &co_, &ui_, nullptr, &pane_)
                 : Gcode_Parcing(&gd_, &co_, nullptr, &pane_);
  }

  std::string dir_;
  GcodeData gd_;
  Coord co_;
  Ui ui_{};
  STR pane_;
};

// ---------------------------------------------------------------------------------------
// One read of one block (no N word was read before, so no action unless the block's own
// N word is above 0): what is stored, echoed and passed over.
struct WordCase {
  const char* name;
  std::string text;
  uint32_t advance;  // fp after the read from 0
  int ret;           // 1 when the block held a number
  std::vector<std::string> lines;
  int Np, nG, G0;
  double X, Y, Z, F;
  int M;
};

const WordCase kWordCases[] = {
    {"CrLfBlock",
     "N10 G01 X5.0 Y-2.5 F600\r\n",
     25,
     1,
     {"N10 G01 X5.0 Y-2.5 F600"},
     10,
     1,
     1,
     5.0,
     -2.5,
     kXYZ,
     600.0,
     kM},
    {"GeneratorHeader",
     "N1 G01 Z-1.5 F600. \n",
     20,
     1,
     {"N1 G01 Z-1.5 F600."},
     1,
     1,
     1,
     kXYZ,
     kXYZ,
     -1.5,
     600.0,
     kM},
    {"GeneratorEnd", "N1 M02 \n", 8, 1, {"N1 M02"}, 1, 0, kG, kXYZ, kXYZ, kXYZ, kGdF, 2},
    // The byte after a number is always skipped: X goes, its leftover digits have no letter.
    {"NoSeparator",
     "G01X10\r\n",
     8,
     1,
     {"G01X10", "wrong code"},
     0,
     1,
     1,
     kXYZ,
     kXYZ,
     kXYZ,
     kGdF,
     kM},
    {"TwoBlanksLoseTheNextWord",
     "N1 G01  X5\r\n",
     12,
     1,
     {"N1 G01  X5"},
     1,
     1,
     1,
     kXYZ,
     kXYZ,
     kXYZ,
     kGdF,
     kM},
    // Without a word letter every number near the block's start is reported.
    {"LowerCase",
     "n1 g01 x5\r\n",
     11,
     1,
     {"n1 g01 x5", "wrong code", "wrong code", "wrong code"},
     0,
     0,
     kG,
     kXYZ,
     kXYZ,
     kXYZ,
     kGdF,
     kM},
    {"MinusAloneIsZero", "X-\r\n", 4, 1, {"X-"}, 0, 0, kG, 0.0, kXYZ, kXYZ, kGdF, kM},
    {"LeadingPointIsNoNumber", "X.5\r\n", 5, 0, {"X.5"}, 0, 0, kG, kXYZ, kXYZ, kXYZ, kGdF, kM},
    {"PlusIsNoNumber", "X+5\r\n", 5, 0, {"X+5"}, 0, 0, kG, kXYZ, kXYZ, kXYZ, kGdF, kM},
    {"GTakesTheIntegerPart", "G12.5\r\n", 7, 1, {"G12.5"}, 0, 1, 12, kXYZ, kXYZ, kXYZ, kGdF, kM},
    {"LeadingZero", "M02\r\n", 5, 1, {"M02"}, 0, 0, kG, kXYZ, kXYZ, kXYZ, kGdF, 2},
    // A bare LF ends the block as a CR LF does: the next line is not read into it, and the
    // echo keeps the number's last digit, which is no ending's byte.
    {"BareLfAfterNumber",
     "N1 G01 X5\nY7 \n",
     10,
     1,
     {"N1 G01 X5"},
     1,
     1,
     1,
     5.0,
     kXYZ,
     kXYZ,
     kGdF,
     kM},
    // A byte that no number follows passes over the byte after it, never over a line end:
    // two blanks, or a short comment, before an LF end the block there as one blank does.
    {"LfAfterTwoBlanks",
     "N1 G01 X5  \nY7 \n",
     12,
     1,
     {"N1 G01 X5 "},
     1,
     1,
     1,
     5.0,
     kXYZ,
     kXYZ,
     kGdF,
     kM},
    {"LfAfterShortComment",
     "N1 G01 X5 ;go\nY7 \n",
     14,
     1,
     {"N1 G01 X5 ;go"},
     1,
     1,
     1,
     5.0,
     kXYZ,
     kXYZ,
     kGdF,
     kM},
    // A CR that no LF follows ends the block, after a number or after a byte that no number
    // follows; the next read starts just after it. With no LF in the window there is no echo.
    {"LoneCrAfterNumber", "N1 G01 X5\rY7 \r", 10, 1, {""}, 1, 1, 1, 5.0, kXYZ, kXYZ, kGdF, kM},
    {"LoneCrAfterShortComment", "G1 X5 ;go\rY7\r", 10, 1, {""}, 0, 1, 1, 5.0, kXYZ, kXYZ, kGdF, kM},
    {"TenCharacterNumberDropped",
     "X1234567890\r\n",
     13,
     1,
     {"X1234567890"},
     0,
     0,
     kG,
     kXYZ,
     kXYZ,
     kXYZ,
     kGdF,
     kM},
    {"NineCharacterNumber",
     "X123456789\r\n",
     12,
     1,
     {"X123456789"},
     0,
     0,
     kG,
     123456789.0,
     kXYZ,
     kXYZ,
     kGdF,
     kM},
    {"NineCharacterNegative",
     "N-99999999\r\n",
     12,
     1,
     {"N-99999999"},
     -99999999,
     0,
     kG,
     kXYZ,
     kXYZ,
     kXYZ,
     kGdF,
     kM},
    {"NumberBeforeAnyLetter",
     " 5\r\n",
     4,
     1,
     {" 5", "wrong code"},
     0,
     0,
     kG,
     kXYZ,
     kXYZ,
     kXYZ,
     kGdF,
     kM},
    {"StrayNumberFarFromLetter",
     "X1 aaaaaaaa 7\r\n",
     15,
     1,
     {"X1 aaaaaaaa 7"},
     0,
     0,
     kG,
     1.0,
     kXYZ,
     kXYZ,
     kGdF,
     kM},
    {"StrayNumberNearLetter",
     "X1 aaaa 7\r\n",
     11,
     1,
     {"X1 aaaa 7", "wrong code"},
     0,
     0,
     kG,
     1.0,
     kXYZ,
     kXYZ,
     kGdF,
     kM},
    // A zero byte ends the echo's search, not the scan.
    {"ZeroByte",
     std::string("N1\0G01 X5\r\n", 11),
     11,
     1,
     {""},
     1,
     1,
     1,
     5.0,
     kXYZ,
     kXYZ,
     kGdF,
     kM},
    {"SixthGWord",
     "G1 G1 G1 G1 G1 G43\r\n",
     20,
     1,
     {"G1 G1 G1 G1 G1 G43", "wrong code"},
     0,
     5,
     1,
     kXYZ,
     kXYZ,
     kXYZ,
     kGdF,
     kM},
    {"EchoOf38Characters",
     "N3 G01 X1.25 Y2.25 Z3.25 F100.5 X4.125\r\n",
     40,
     1,
     {"N3 G01 X1.25 Y2.25 Z3.25 F100.5 X4.125"},
     3,
     1,
     1,
     4.125,
     2.25,
     3.25,
     100.5,
     kM},
    {"LineFeedPastTheEchoBytes",
     "N3 G01 X1.25 Y2.25 Z3.25 F100.5 X4.1255\r\n",
     41,
     1,
     {""},
     3,
     1,
     1,
     4.1255,
     2.25,
     3.25,
     100.5,
     kM},
    // Cut at the window's end: the F word's number stops there, the next read starts one
    // byte past the scan's end.
    {"BlockLongerThanWindow",
     "N2 G01 X11.5 Y22.5 Z33.5 F44.5 X55.5 Y66.5 Z7.5 F88.5 X99\r\n",
     52,
     1,
     {""},
     2,
     1,
     1,
     55.5,
     66.5,
     7.5,
     8.0,
     kM},
};

class WordTest : public ReaderTest, public ::testing::WithParamInterface<WordCase> {};

TEST_P(WordTest, OneRead) {
  const WordCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Open(c.text));
  EXPECT_EQ(Read(false), c.ret);
  EXPECT_EQ(gd_.fp, c.advance);
  EXPECT_EQ(PaneLines(pane_), c.lines);
  EXPECT_EQ(gd_.Np, c.Np);
  EXPECT_EQ(gd_.nG, c.nG);
  EXPECT_EQ(gd_.G[0], c.G0);
  EXPECT_DOUBLE_EQ(gd_.X, c.X);
  EXPECT_DOUBLE_EQ(gd_.Y, c.Y);
  EXPECT_DOUBLE_EQ(gd_.Z, c.Z);
  EXPECT_DOUBLE_EQ(gd_.F, c.F);
  EXPECT_EQ(gd_.M, c.M);
  EXPECT_EQ(gd_.close, 0);
}

INSTANTIATE_TEST_SUITE_P(Blocks, WordTest, ::testing::ValuesIn(kWordCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReaderTest, MinusAloneStoresPositiveZero) {
  ASSERT_NO_FATAL_FAILURE(Open("X-\r\n"));
  Read(false);
  EXPECT_EQ(gd_.X, 0.0);
  EXPECT_FALSE(std::signbit(gd_.X));
}

TEST_F(ReaderTest, WordsOfTheOtherLetters) {
  ASSERT_NO_FATAL_FAILURE(Open("T3 P4 H5 D6 S7 N8\r\n"));
  Read(false);
  EXPECT_EQ(gd_.T, 3);
  EXPECT_EQ(gd_.P, 4);
  EXPECT_EQ(gd_.H, 5);
  EXPECT_EQ(gd_.D, 6);
  EXPECT_EQ(gd_.S, 7);
  EXPECT_EQ(gd_.Np, 8);
  EXPECT_EQ(gd_.N, 0);
}

// ---------------------------------------------------------------------------------------
// The block actions: when they run and what they do to the targets and feeds.
struct ActionCase {
  const char* name;
  std::string text;
  int Np0;  // GD.Np before the first read
  int reads;
  bool debug;  // read with GPas
  double tx, ty, tz, otx, oty, otz;
  double coF, gdF;
  std::vector<std::string> lines;
};

const ActionCase kActionCases[] = {
    {"FeedMove",
     "N10 G01 X5.0 Y-2.5 F600\r\n",
     0,
     1,
     false,
     5.0,
     -2.5,
     kXYZ,
     kT,
     kT,
     kT,
     600.0,
     600.0,
     {"N10 G01 X5.0 Y-2.5 F600"}},
    {"NoGWordNoAction",
     "N1 M02 \n",
     0,
     1,
     false,
     kT,
     kT,
     kT,
     kOT,
     kOT,
     kOT,
     kCoF,
     kGdF,
     {"N1 M02"}},
    {"NoNWordYetNoAction",
     "G01 X5\r\n",
     0,
     1,
     false,
     kT,
     kT,
     kT,
     kOT,
     kOT,
     kOT,
     kCoF,
     kGdF,
     {"G01 X5"}},
    {"NegativeNNoAction",
     "N-1 G01 X5\r\n",
     0,
     1,
     false,
     kT,
     kT,
     kT,
     kOT,
     kOT,
     kOT,
     kCoF,
     kGdF,
     {"N-1 G01 X5"}},
    {"NCarriesOver",
     "G01 X5\r\n",
     3,
     1,
     false,
     5.0,
     kXYZ,
     kXYZ,
     kT,
     kT,
     kT,
     kGdF,
     kGdF,
     {"G01 X5"}},
    // G0 first replaces the block's own F, so the G1 after it runs at the rapid feed, and
    // both moves go to the block's final coordinates.
    {"RapidAndFeedInOneBlock",
     "N4 G00 G01 X1 Y2 Z3 F500\r\n",
     0,
     1,
     false,
     1.0,
     2.0,
     3.0,
     1.0,
     2.0,
     3.0,
     230.0,
     230.0,
     {"N4 G00 G01 X1 Y2 Z3 F500"}},
    {"FeedMoveAfterRapidTakesRapidFeed",
     "N1 G00 X1\r\nN2 G01 X2\r\n",
     0,
     2,
     false,
     2.0,
     kXYZ,
     kXYZ,
     1.0,
     kXYZ,
     kXYZ,
     230.0,
     230.0,
     {"N1 G00 X1", "N2 G01 X2"}},
    {"G43MovesKeepsFeed",
     "N1 G43 X3\r\n",
     0,
     1,
     false,
     3.0,
     kXYZ,
     kXYZ,
     kT,
     kT,
     kT,
     kCoF,
     kGdF,
     {"N1 G43 X3"}},
    {"OtherGMovesNothing",
     "N1 G02 X5\r\n",
     0,
     1,
     false,
     kT,
     kT,
     kT,
     kOT,
     kOT,
     kOT,
     kCoF,
     kGdF,
     {"N1 G02 X5"}},
    {"DebugRapid",
     "N5 G00 X1\r\n",
     0,
     1,
     true,
     1.0,
     kXYZ,
     kXYZ,
     kT,
     kT,
     kT,
     400.0,
     400.0,
     {"N5 G00 X1", "n:", "5", "gd proc"}},
    {"DebugFeed",
     "N5 G01 X1 F250\r\n",
     0,
     1,
     true,
     1.0,
     kXYZ,
     kXYZ,
     kT,
     kT,
     kT,
     250.0,
     250.0,
     {"N5 G01 X1 F250", "n:", "5", "gd proc"}},
    {"DebugIgnoresG43",
     "N5 G43 X1\r\n",
     0,
     1,
     true,
     kT,
     kT,
     kT,
     kOT,
     kOT,
     kOT,
     kCoF,
     kGdF,
     {"N5 G43 X1", "n:", "5", "gd proc"}},
    {"DebugNoAction",
     "N5 M02 \n",
     0,
     1,
     true,
     kT,
     kT,
     kT,
     kOT,
     kOT,
     kOT,
     kCoF,
     kGdF,
     {"N5 M02", "n:", "5"}},
    {"DebugLinesInWordOrder",
     "N5 G01 :7 N6\r\n",
     0,
     1,
     true,
     kXYZ,
     kXYZ,
     kXYZ,
     kT,
     kT,
     kT,
     kGdF,
     kGdF,
     {"N5 G01 :7 N6", "n:", "5", "wrong code", "n:", "6", "gd proc"}},
};

class ActionTest : public ReaderTest, public ::testing::WithParamInterface<ActionCase> {};

TEST_P(ActionTest, Reads) {
  const ActionCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Open(c.text));
  gd_.Np = c.Np0;
  for (int i = 0; i < c.reads; i++) Read(c.debug);
  EXPECT_DOUBLE_EQ(co_.tx, c.tx);
  EXPECT_DOUBLE_EQ(co_.ty, c.ty);
  EXPECT_DOUBLE_EQ(co_.tz, c.tz);
  EXPECT_DOUBLE_EQ(co_.otx, c.otx);
  EXPECT_DOUBLE_EQ(co_.oty, c.oty);
  EXPECT_DOUBLE_EQ(co_.otz, c.otz);
  EXPECT_DOUBLE_EQ(co_.F, c.coF);
  EXPECT_DOUBLE_EQ(gd_.F, c.gdF);
  EXPECT_EQ(PaneLines(pane_), c.lines);
}

INSTANTIATE_TEST_SUITE_P(Blocks, ActionTest, ::testing::ValuesIn(kActionCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// The file position and the end-of-file flag over one or more reads.
struct PositionCase {
  const char* name;
  std::string file;
  uint32_t fp0;  // fp before the first read
  int close0;    // close before the first read
  int reads;
  uint32_t fp;  // after the reads
  int close;
  int M;
  double X;
  std::vector<std::string> lines;
};

// 49 characters: its last word ends on the window's 49th byte.
const char kBlock49[] = "N1 G01 X11.5 Y22.5 Z33.5 F44.5 X55.5 Y66.5 Z7.125";
static_assert(sizeof kBlock49 - 1 == 49);

const PositionCase kPositionCases[] = {
    {"ReadAtTheEnd", "N1 M02 \n", 8, 0, 1, 9, 1, kM, kXYZ, {""}},
    {"ReadOfTheLastByte", "N1 M02 \n", 7, 0, 1, 8, 1, kM, kXYZ, {""}},
    // The blank is passed over and the scan ends at the LF after it: the next read starts at
    // the end.
    {"ReadTwoBeforeTheEnd", "N1 M02 \n", 6, 0, 1, 8, 0, kM, kXYZ, {""}},
    {"ReadOnePastTheEnd", "N1 M02 \n", 9, 0, 1, 10, 1, kM, kXYZ, {""}},
    {"ReadTwoPastTheEnd", "N1 M02 \n", 10, 0, 1, 11, 0, kM, kXYZ, {""}},
    {"ClosedScansNothingButEchoes", "N1 M02 \n", 0, 1, 1, 1, 1, kM, kXYZ, {"N1 M02"}},
    {"EmptyLineTakesTwoReads", "\r\nN1 M02 \n", 0, 0, 2, 2, 0, kM, kXYZ, {"", ""}},
    {"BlankBeforeCrTakesAnExtraRead", "N1 M02 \r\n", 0, 0, 2, 9, 1, 2, kXYZ, {"N1 M02 ", ""}},
    {"LongBlockSecondRead",
     "N2 G01 X11.5 Y22.5 Z33.5 F44.5 X55.5 Y66.5 Z7.5 F88.5 X99\r\n",
     0,
     0,
     2,
     59,
     0,
     kM,
     99.0,
     {"", "5 X99"}},
    {"WholeGeneratorFile",
     "N1 G01 Z-1.5 F600. \nN1 G01 X0. Y0. \nN1 M02 \n",
     0,
     0,
     4,
     45,
     1,
     2,
     0.0,
     {"N1 G01 Z-1.5 F600.", "N1 G01 X0. Y0.", "N1 M02", ""}},
    // A last line that ends in a bare LF leaves fp on the end, as the generator's form does;
    // the read there finds the end.
    {"BareLfFileToItsEnd",
     "N1 G01 X5\nN2 M02\n",
     0,
     0,
     3,
     18,
     1,
     2,
     5.0,
     {"N1 G01 X5", "N2 M02", ""}},
    // Lone CRs: every read starts just after the CR that ended the block before it, and the
    // last one leaves fp on the end.
    {"LoneCrFileToItsEnd",
     "N1 G01 X5\rN2 G01 X7\rN3 M02\r",
     0,
     0,
     4,
     28,
     1,
     2,
     7.0,
     {"", "", "", ""}},
    // A 49-character block fills the window up to its CR. An LF after the window makes it a
    // CR LF, which the scan passes as one line end; a lone CR ends the block at the CR; a CR
    // that ends the file too. The second read's echo shows where it starts.
    {"CrLfCutByTheWindow",
     std::string(kBlock49) + "\r\nN2 G01 X7\n",
     0,
     0,
     2,
     61,
     0,
     kM,
     7.0,
     {"", "N2 G01 X7"}},
    {"LoneCrAtTheWindowsEdge",
     std::string(kBlock49) + "\rN2 G01 X7\n",
     0,
     0,
     2,
     60,
     0,
     kM,
     7.0,
     {"", "N2 G01 X7"}},
    {"CrEndingTheFileAtTheWindowsEdge",
     std::string(kBlock49) + "\r",
     0,
     0,
     1,
     50,
     0,
     kM,
     55.5,
     {""}},
    // Offsets the positioning call cannot take read nothing.
    {"OffsetBeyondSigned32Bits", "N1 M02 \n", 0x80000000u, 0, 1, 0x80000001u, 0, kM, kXYZ, {""}},
};

class PositionTest : public ReaderTest, public ::testing::WithParamInterface<PositionCase> {};

TEST_P(PositionTest, Reads) {
  const PositionCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Open(c.file));
  gd_.fp = c.fp0;
  gd_.close = c.close0;
  for (int i = 0; i < c.reads; i++) Read(false);
  EXPECT_EQ(gd_.fp, c.fp);
  EXPECT_EQ(gd_.close, c.close);
  EXPECT_EQ(gd_.M, c.M);
  EXPECT_DOUBLE_EQ(gd_.X, c.X);
  EXPECT_EQ(PaneLines(pane_), c.lines);
}

INSTANTIATE_TEST_SUITE_P(Files, PositionTest, ::testing::ValuesIn(kPositionCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The end test takes the difference as signed 32 bits: one below zero wraps.
TEST_F(ReaderTest, EndTestWrapsAroundZero) {
  ASSERT_NO_FATAL_FAILURE(Open(""));
  gd_.fp = 0xFFFFFFFFu;
  EXPECT_EQ(Read(false), 0);
  EXPECT_EQ(gd_.close, 1);
  EXPECT_EQ(gd_.fp, 0u);
}

TEST_F(ReaderTest, NoFileReadsAnEmptyBlock) {
  const HANDLE handles[] = {nullptr, INVALID_HANDLE_VALUE};
  for (HANDLE h : handles) {
    gd_.hFile = h;
    gd_.fp = 4;
    gd_.fpfinal = 100;
    pane_ = STR{};
    EXPECT_EQ(Read(false), 0);
    EXPECT_EQ(gd_.fp, 5u);
    EXPECT_EQ(gd_.close, 0);
    EXPECT_EQ(PaneLines(pane_), std::vector<std::string>{""});
  }
  gd_.hFile = nullptr;
}

// The window is read afresh at fp: a rewind reads the first block again.
TEST_F(ReaderTest, RewindReadsTheFirstBlockAgain) {
  ASSERT_NO_FATAL_FAILURE(Open("N1 G01 X1\r\nN2 G01 X2\r\n"));
  gd_.Np = 0;
  Read(false);
  Read(false);
  EXPECT_DOUBLE_EQ(gd_.X, 2.0);
  gd_.fp = 0;
  Read(false);
  EXPECT_DOUBLE_EQ(gd_.X, 1.0);
  EXPECT_EQ(gd_.Np, 1);
  EXPECT_EQ(gd_.fp, 11u);
}

// A whole program read block by block ends: every read moves on, the end sets close.
TEST_F(ReaderTest, ProgramRunsToItsEnd) {
  std::string prog;
  for (int i = 0; i < 30; i++)
    prog += "N" + std::to_string(i + 1) + " G01 X" + std::to_string(i) + " Y-" + std::to_string(i) +
            "\r\n";
  prog += "N99 M02\r\n";
  ASSERT_NO_FATAL_FAILURE(Open(prog));
  int reads = 0;
  while (gd_.close == 0 && reads < static_cast<int>(prog.size()) + 2) {
    const uint32_t before = gd_.fp;
    Read(false);
    ASSERT_GT(gd_.fp, before);
    reads++;
  }
  EXPECT_EQ(gd_.close, 1);
  EXPECT_EQ(gd_.M, 2);
  EXPECT_EQ(gd_.Np, 99);
  EXPECT_DOUBLE_EQ(co_.tx, 29.0);
  EXPECT_DOUBLE_EQ(co_.ty, -29.0);
  EXPECT_DOUBLE_EQ(co_.otx, 28.0);
}

}  // namespace
