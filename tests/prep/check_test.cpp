// check_test.cpp — what --check finds: each kind in a program of its own, the summary, and
// the generator's own worked example.
#include "prep_fixture.h"

namespace {

struct Finding {
  const char* name;
  const char* program;
  std::vector<std::string> lines;  // the findings and the summary, the file's name taken off
};

class CheckTable : public PrepTest, public ::testing::WithParamInterface<Finding> {};

TEST_P(CheckTable, FindsWhatTheMachineDoes) {
  Write("ck.nc", GetParam().program);
  const PrepResult r = Check("ck.nc");
  EXPECT_EQ(r.status, 1);
  std::vector<std::string> lines = Report(r, "ck.nc");
  // The run time and the closing line are the same for every check.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.back(), ": checked as a run from the origin after start-up (press Origin first)");
  lines.resize(lines.size() - 2);
  EXPECT_EQ(lines, GetParam().lines) << r.report;
}

const Finding kFindings[] = {
    {"NoLineNumberYet",
     "G01 X5 F100\nN1 M02\n",
     {":1: no N word has been read yet: the block moves nothing",
      ": 2 blocks read, 1 run as written", ": 1 x no N word read yet: nothing moves"}},
    {"NoMotionWord",
     "N1 X5\nN2 M02\n",
     {":1: X, Y or Z without G0, G1 or G43: nothing moves (the numbers are kept for a later block)",
      ": 2 blocks read, 1 run as written", ": 1 x X, Y or Z without G0, G1 or G43: nothing moves"}},
    {"IgnoredG",
     "N1 G90 G21\nN2 M02\n",
     {":1: G90 is read and ignored", ":1: G21 is read and ignored",
      ": 2 blocks read, 1 run as written", ": 2 x a G word read and ignored"}},
    {"OnlyYOfXAndY",
     "N1 G01 X2 Y3 F600\nN2 M02\n",
     {":1: the board moves only Y; the window shows X moved by 2.0000 as well",
      ": 2 blocks read, 1 run as written",
      ": 1 x the board moves only one axis of a move along several",
      ": at the end the board stands X -800, Y 0, Z 0 planner steps (400 a unit) from where the "
      "window shows it"}},
    {"YTooSmallToSend",
     "N1 G01 X2 Y0.05 F600\nN2 M02\n",
     {":1: the Y change of 0.0500 is 0.1 or less: it is never sent, though the window shows it "
      "made",
      ": 2 blocks read, 1 run as written", ": 1 x a Y or Z change of 0.1 or less, never sent",
      ": at the end the board stands X 0, Y -20, Z 0 planner steps (400 a unit) from where the "
      "window shows it"}},
    {"StepsShort",
     "N1 G01 X1.275 F600\nN2 M02\n",
     {":1: the board stops 4 steps short of the window's X (it is sent the steps divided by 5)",
      ": 2 blocks read, 1 run as written",
      ": 1 x the board stops steps short of the window's position",
      ": at the end the board stands X -4, Y 0, Z 0 planner steps (400 a unit) from where the "
      "window shows it"}},
    {"CutByTheReadWindow",
     "N1 G01 X1 F600 (a long comment that runs past the end of the window)\nN2 M02\n",
     {":1: the line is longer than the 50-byte read window: the reader takes 52 bytes of it as a "
      "block and reads the rest as a block of its own",
      ": 3 blocks read, 2 run as written", ": 1 x a line cut by the read window"}},
    {"CommentAsWords",
     "N1 G00 X1 (T1 TOOL)\nN2 M02\n",
     {":1: the comment (T1 TOOL) is read as words", ": 2 blocks read, 1 run as written",
      ": 1 x a comment read as words"}},
    {"G1AtTheRapidFeed",
     "N1 G00 X1\nN2 G01 X2\nN3 M02\n",
     {":2: G1 runs at the rapid feed 230: the G0 before it replaced the F in force",
      ": 3 blocks read, 2 run as written", ": 1 x a G1 at the rapid feed"}},
    {"GluedWords",
     "N1 G01X10 F600\nN2 M02\n",
     {":1: the reader reports \"wrong code\": a number with no word letter before it (a sixth G "
      "word counts too)",
      ":1: X10 is not read: one byte after each word is skipped: a word glued to the one before "
      "it, or after two blanks, is lost",
      ": 2 blocks read, 1 run as written", ": 1 x a number the reader reports as wrong code",
      ": 1 x a word the reader does not read"}},
    {"LeadingPoint",
     "N1 G00 X.5\nN2 M02\n",
     {":1: X.5 is not read: a number must begin with a digit or '-'",
      ": 2 blocks read, 1 run as written", ": 1 x a word the reader does not read"}},
    // A program number with a comment: O is no word letter of the reader's.
    {"ProgramNumberAndComment",
     "O0000(MY GCODE)\nN1 G00 X1\nN2 M02\n",
     {":1: the reader reports \"wrong code\": a number with no word letter before it (a sixth G "
      "word counts too)",
      ": 3 blocks read, 2 run as written", ": 1 x a number the reader reports as wrong code"}},
    {"NoM02",
     "N1 G00 X1\nN2 M30\n",
     {":2: no M02: the run never ends (M30 does not end it); it reads empty blocks for ever",
      ": 2 blocks read, 2 run as written", ": 1 x no M02: the run never ends"}},
};

INSTANTIATE_TEST_SUITE_P(Prep, CheckTable, ::testing::ValuesIn(kFindings),
                         [](const ::testing::TestParamInfo<Finding>& i) { return i.param.name; });

// The generator's worked example: six strokes whose X is no whole number of board steps leave
// the board 2 or 3 steps short, 15 in all on X by the end; every other block runs as written.
TEST_F(PrepTest, TheGeneratorsWorkedExample) {
  Write("test.txt", prep_read(PREP_DATA_DIR "/generator-worked-example.txt"));
  const PrepResult r = Check("test.txt");
  EXPECT_EQ(r.status, 1);
  const std::vector<std::string> want = {
      ":4: the board stops 3 steps short of the window's X (it is sent the steps divided by 5)",
      ":6: the board stops 2 steps short of the window's X (it is sent the steps divided by 5)",
      ":11: the board stops 3 steps short of the window's X (it is sent the steps divided by 5)",
      ":14: the board stops 2 steps short of the window's X (it is sent the steps divided by 5)",
      ":16: the board stops 3 steps short of the window's X (it is sent the steps divided by 5)",
      ":21: the board stops 2 steps short of the window's X (it is sent the steps divided by 5)",
      ": 38 blocks read, 32 run as written",
      ": 6 x the board stops steps short of the window's position",
      ": at the end the board stands X -15, Y 0, Z 0 planner steps (400 a unit) from where the "
      "window shows it",
      ": run time 0 min 10.01 s (1001 ticks of 10 ms)",
      ": checked as a run from the origin after start-up (press Origin first)"};
  EXPECT_EQ(Report(r, "test.txt"), want) << r.report;
}

// A first block that sets X, Y and Z is where the machine stands only in the form that
// begins a converted part; any other moves three axes from the origin, the board one.
TEST_F(PrepTest, CheckOfAFirstBlockOnThreeAxes) {
  Write("part.nc", "N1 G00 X1.0001 Y2.0001 Z3.0001\r\nN2 G00 X1.5001\r\nN3 M02\r\n");
  const PrepResult part = Check("part.nc");
  EXPECT_EQ(part.status, 0) << part.report;
  EXPECT_TRUE(prep_has_line(Report(part, "part.nc"),
                            ": checked as a run from X 1.0000 Y 2.0000 Z 3.0000, where its first "
                            "block says the machine stands (the end of the part before it)"))
      << part.report;
  Write("own.nc", "N1 G00 X1 Y2 Z3\r\nN2 G00 X1.5\r\nN3 M02\r\n");
  const PrepResult own = Check("own.nc");
  EXPECT_EQ(own.status, 1);
  const std::vector<std::string> lines = Report(own, "own.nc");
  EXPECT_TRUE(prep_has_line(
      lines, ":1: the board moves only Z; the window shows X moved by 1.0000 as well"))
      << own.report;
  EXPECT_TRUE(prep_has_line(
      lines, ":1: the board moves only Z; the window shows Y moved by 2.0000 as well"))
      << own.report;
  EXPECT_EQ(lines.back(), ": checked as a run from the origin after start-up (press Origin first)");
}

TEST_F(PrepTest, CheckOfAFileThatIsNotThere) {
  const PrepResult r = Check("none.nc");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.report.rfind("tarvex-prep: cannot read ", 0), 0u) << r.report;
}

}  // namespace
