// convert_test.cpp — input forms to the exact blocks written: words and modal state, rapids,
// cuts, canned cycles, inch input and parts.
#include "prep_fixture.h"
#include "sequencer_run.h"

namespace {

struct Case {
  const char* name;
  const char* input;
  double tolerance;
  const char* blocks;  // the program written, its blocks joined by '|'
};

std::string joined(const std::string& program) {
  std::string s;
  for (const std::string& l : prep_lines(program)) s += (s.empty() ? "" : "|") + l;
  return s;
}

class ConvertTable : public PrepTest, public ::testing::WithParamInterface<Case> {};

TEST_P(ConvertTable, WritesTheBlocks) {
  const Case& c = GetParam();
  ConvertOptions o;
  o.tolerance = c.tolerance;
  const PrepResult r = Convert(c.input, o);
  ASSERT_EQ(r.status, 0) << r.report;
  EXPECT_EQ(joined(r.out), c.blocks) << r.report;
}

const Case kCases[] = {
    // The number the planner would truncate a step short of: 1.275 x 400 is 509.99999999999994.
    {"GridPointThePlannerTruncates", "G0 X1.275\nM2\n", 0, "N1 G00 X0 Y0 Z0|N2 G00 X1.2751|N3 M02"},
    // Either case, with or without blanks, points leading and trailing, a sign.
    {"WordForms", "g0x1y2.z3.\nm2\n", 0,
     "N1 G00 X0 Y0 Z0|N2 G00 Z3.0001|N3 G00 X1.0001|N4 G00 Y2.0001|N5 M02"},
    {"NoBlanks", "G0X0.0000Y58.420\nM2\n", 0, "N1 G00 X0 Y0 Z0|N2 G00 Y58.4251|N3 M02"},
    {"CommentsSignsAndLineNumbers", "N10 G0 X+.5 (comment) ; more\nM2\n", 0,
     "N1 G00 X0 Y0 Z0|N2 G00 X0.5001|N3 M02"},
    {"PercentLinesAndProgramNumber", "%\nO1000 (NAME)\nG0 X1\n%\nG0 X2\n", 0,
     "N1 G00 X0 Y0 Z0|N2 G00 X1.0001|N3 M02"},
    {"BlockDelete", "/G0 X5\nG0 X1\nM2\n", 0, "N1 G00 X0 Y0 Z0|N2 G00 X1.0001|N3 M02"},
    {"LoneCarriageReturns", "G0 X1\rG0 Y1\rM2\r", 0,
     "N1 G00 X0 Y0 Z0|N2 G00 X1.0001|N3 G00 Y1.0001|N4 M02"},
    {"CrLf", "G0 X1\r\nG0 Y1\r\nM2\r\n", 0, "N1 G00 X0 Y0 Z0|N2 G00 X1.0001|N3 G00 Y1.0001|N4 M02"},
    // Modal motion and feed; a G0's F is the feed of the G1 after it.
    {"ModalMotionAndNoEnd", "G0 X1\nG1 Y1 F100\nX3\n", 0,
     "N1 G00 X0 Y0 Z0|N2 G00 X1.0001|N3 G01 Y1.0001 F100|N4 G01 X3.0001 F100|N5 M02"},
    {"FeedGivenOnARapid", "G0 X1 F200\nG1 Y2\nM2\n", 0,
     "N1 G00 X0 Y0 Z0|N2 G00 X1.0001|N3 G01 Y2.0001 F200|N4 M02"},
    {"Incremental", "G91\nG0 X1\nG0 X1\nG1 Z-1 F50\nM30\n", 0,
     "N1 G00 X0 Y0 Z0|N2 G00 X1.0001|N3 G00 X2.0001|N4 G01 Z-1.0001 F50|N5 M02"},
    {"InchInput", "G20\nG0 X1\nG1 Z-0.1 F10\nM2\n", 0,
     "N1 G00 X0 Y0 Z0|N2 G00 X25.4001|N3 G01 Z-2.5376 F254|N4 M02"},
    {"AcceptedWithoutEffect", "G17 G21 G40 G49 G54 G61 G64 P0.01 G90 G91.1 G94 G80\nG0 X1\nM2\n", 0,
     "N1 G00 X0 Y0 Z0|N2 G00 X1.0001|N3 M02"},
    {"PreambleWithG0AndG80", "G0 G17 G40 G49 G80 G90 X1\nM2\n", 0,
     "N1 G00 X0 Y0 Z0|N2 G00 X1.0001|N3 M02"},
    // Rapids: Z first where it rises, then X, then Y, then Z where it falls.
    {"RapidRisesFirstAndFallsLast", "G0 Z5\nG0 X10 Y10 Z0\nM2\n", 0,
     "N1 G00 X0 Y0 Z0|N2 G00 Z5.0001|N3 G00 X10.0001|N4 G00 Y10.0001|N5 G00 Z-0.0001|N6 M02"},
    {"RapidRisesBeforeItsTraverse", "G0 X10 Y10 Z5\nM2\n", 0,
     "N1 G00 X0 Y0 Z0|N2 G00 Z5.0001|N3 G00 X10.0001|N4 G00 Y10.0001|N5 M02"},
    // A change of 0.1 or less goes past its target and back, Z upwards.
    {"SmallRapidChanges", "G0 Z5\nG0 X10 Y0.05\nG0 Z5.05\nG0 Z5\nM2\n", 0,
     "N1 G00 X0 Y0 Z0|N2 G00 Z5.0001|N3 G00 X10.0001|N4 G00 Y0.1626|N5 G00 Y0.0499|"
     "N6 G00 Z5.1626|N7 G00 Z5.0499|N8 G00 Z5.1626|N9 G00 Z4.9999|N10 M02"},
    // A cut along several axes, as steps within the tolerance.
    {"DiagonalAsSteps", "G1 X1 Y1 F100\nM2\n", 0.1,
     "N1 G00 X0 Y0 Z0|N2 G01 X0.1251 F100|N3 G01 Y0.1251 F100|N4 G01 X0.2501 F100|"
     "N5 G01 Y0.2501 F100|N6 G01 X0.3751 F100|N7 G01 Y0.3751 F100|N8 G01 X0.5001 F100|"
     "N9 G01 Y0.5001 F100|N10 G01 X0.6251 F100|N11 G01 Y0.6251 F100|N12 G01 X0.7501 F100|"
     "N13 G01 Y0.7501 F100|N14 G01 X0.8751 F100|N15 G01 Y0.8751 F100|N16 G01 X1.0001 F100|"
     "N17 G01 Y1.0001 F100|N18 M02"},
    // Canned cycles: G98 retracts to the Z before the cycles, G99 to R.
    {"G81WithG98", "G0 Z10\nG98 G81 X1 Y1 R2 Z-1 F100\nM2\n", 0,
     "N1 G00 X0 Y0 Z0|N2 G00 Z10.0001|N3 G00 X1.0001|N4 G00 Y1.0001|N5 G00 Z1.9999|"
     "N6 G01 Z-1.0001 F100|N7 G00 Z10.0001|N8 M02"},
    {"G81WithG99", "G0 Z10\nG99 G81 X1 Y1 R2 Z-1 F100\nM2\n", 0,
     "N1 G00 X0 Y0 Z0|N2 G00 Z10.0001|N3 G00 X1.0001|N4 G00 Y1.0001|N5 G00 Z1.9999|"
     "N6 G01 Z-1.0001 F100|N7 G00 Z2.0001|N8 M02"},
    {"G81IncrementalRepeats", "G0 Z10\nG91 G99 G81 X1 R-8 Z-3 L3 F100\nM2\n", 0,
     "N1 G00 X0 Y0 Z0|N2 G00 Z10.0001|N3 G00 X1.0001|N4 G00 Z1.9999|N5 G01 Z-1.0001 F100|"
     "N6 G00 Z2.0001|N7 G00 X2.0001|N8 G01 Z-1.0001 F100|N9 G00 Z2.0001|N10 G00 X3.0001|"
     "N11 G01 Z-1.0001 F100|N12 G00 Z2.0001|N13 M02"},
    {"G81BelowRRisesFirst", "G90 G98 G81 X4 Y5 Z1.5 R2.8 F100\nM2\n", 0,
     "N1 G00 X0 Y0 Z0|N2 G00 Z2.8001|N3 G00 X4.0001|N4 G00 Y5.0001|N5 G01 Z1.4999 F100|"
     "N6 G00 Z2.8001|N7 M02"},
    {"CycleRepeatsAtLaterBlocks", "G0 Z5\nG99 G81 X1 R1 Z-1 F100\nX2\nY1\nG80\nM2\n", 0,
     "N1 G00 X0 Y0 Z0|N2 G00 Z5.0001|N3 G00 X1.0001|N4 G00 Z0.9999|N5 G01 Z-1.0001 F100|"
     "N6 G00 Z1.0001|N7 G00 X2.0001|N8 G01 Z-1.0001 F100|N9 G00 Z1.0001|N10 G00 Y1.0001|"
     "N11 G01 Z-1.0001 F100|N12 G00 Z1.0001|N13 M02"},
    // G83 retracts to R after each peck and comes back down 0.254 mm above the last bottom.
    {"G83Pecks", "G0 Z5\nG99 G83 X0 Y0 R1 Z-2 Q1 F50\nM2\n", 0,
     "N1 G00 X0 Y0 Z0|N2 G00 Z5.0001|N3 G00 Z0.9999|N4 G01 Z-0.0001 F50|N5 G00 Z1.0001|"
     "N6 G00 Z0.2499|N7 G01 Z-1.0001 F50|N8 G00 Z1.0001|N9 G00 Z-0.7501|N10 G01 Z-2.0001 F50|"
     "N11 G00 Z1.0001|N12 M02"},
    // G73 breaks the chip with a rise of 0.254 mm after each peck.
    {"G73Pecks", "G0 Z5\nG99 G73 X0 Y0 R1 Z-1 Q0.5 F50\nM2\n", 0,
     "N1 G00 X0 Y0 Z0|N2 G00 Z5.0001|N3 G00 Z0.9999|N4 G01 Z0.4999 F50|N5 G00 Z0.7501|"
     "N6 G01 Z-0.0001 F50|N7 G00 Z0.2501|N8 G01 Z-0.5001 F50|N9 G00 Z-0.2499|"
     "N10 G01 Z-1.0001 F50|N11 G00 Z1.0001|N12 M02"},
    // G85 feeds out to R, G89 feeds out to the clear Z, G82 rapids out; the dwells go.
    {"G85G89G82", "G0 Z5\nG98 G85 X1 R1 Z-1 F50\nG89 X2 Z-1 P0.5\nG82 X3 Z-1 P1\nG80\nM2\n", 0,
     "N1 G00 X0 Y0 Z0|N2 G00 Z5.0001|N3 G00 X1.0001|N4 G00 Z0.9999|N5 G01 Z-1.0001 F50|"
     "N6 G01 Z1.0001 F50|N7 G00 Z5.0001|N8 G00 X2.0001|N9 G00 Z0.9999|N10 G01 Z-1.0001 F50|"
     "N11 G01 Z5.0001 F50|N12 G00 X3.0001|N13 G00 Z0.9999|N14 G01 Z-1.0001 F50|"
     "N15 G00 Z5.0001|N16 M02"},
    // Under G91, G98 and L: X and Y add up at each repeat, R counts from the Z before the
    // block and Z from R; G98 goes back to the Z before the series.
    {"G81IncrementalG98Repeats", "G0 Z10\nG91 G98 G81 X1 Y1 R-8 Z-3 L2 F100\nM2\n", 0,
     "N1 G00 X0 Y0 Z0|N2 G00 Z10.0001|N3 G00 X1.0001|N4 G00 Y1.0001|N5 G00 Z1.9999|"
     "N6 G01 Z-1.0001 F100|N7 G00 Z10.0001|N8 G00 X2.0001|N9 G00 Y2.0001|N10 G00 Z1.9999|"
     "N11 G01 Z-1.0001 F100|N12 G00 Z10.0001|N13 M02"},
    {"G82IncrementalG99Repeats", "G0 Z10\nG91 G99 G82 X2 Y1 R-8 Z-3 P0.5 L2 F100\nM2\n", 0,
     "N1 G00 X0 Y0 Z0|N2 G00 Z10.0001|N3 G00 X2.0001|N4 G00 Y1.0001|N5 G00 Z1.9999|"
     "N6 G01 Z-1.0001 F100|N7 G00 Z2.0001|N8 G00 X4.0001|N9 G00 Y2.0001|"
     "N10 G01 Z-1.0001 F100|N11 G00 Z2.0001|N12 M02"},
    {"G83WithG98", "G0 Z10\nG98 G83 X1 R2 Z-1 Q1.5 F50\nM2\n", 0,
     "N1 G00 X0 Y0 Z0|N2 G00 Z10.0001|N3 G00 X1.0001|N4 G00 Z1.9999|N5 G01 Z0.4999 F50|"
     "N6 G00 Z2.0001|N7 G00 Z0.7499|N8 G01 Z-1.0001 F50|N9 G00 Z10.0001|N10 M02"},
    // P gives G83 its peck clearance: 0.5 above the last bottom instead of 0.254.
    {"G83IncrementalG98RepeatsClearanceP", "G0 Z10\nG91 G98 G83 X3 R-8 Z-2 Q1.2 P0.5 L2 F50\nM2\n",
     0,
     "N1 G00 X0 Y0 Z0|N2 G00 Z10.0001|N3 G00 X3.0001|N4 G00 Z1.9999|N5 G01 Z0.7999 F50|"
     "N6 G00 Z2.0001|N7 G00 Z1.2999|N8 G01 Z-0.0001 F50|N9 G00 Z10.0001|N10 G00 X6.0001|"
     "N11 G00 Z1.9999|N12 G01 Z0.7999 F50|N13 G00 Z2.0001|N14 G00 Z1.2999|"
     "N15 G01 Z-0.0001 F50|N16 G00 Z10.0001|N17 M02"},
    {"G73IncrementalG98Repeats", "G0 Z10\nG91 G98 G73 Y2 R-9 Z-1 Q0.6 L2 F50\nM2\n", 0,
     "N1 G00 X0 Y0 Z0|N2 G00 Z10.0001|N3 G00 Y2.0001|N4 G00 Z0.9999|N5 G01 Z0.3999 F50|"
     "N6 G00 Z0.6501|N7 G01 Z-0.0001 F50|N8 G00 Z10.0001|N9 G00 Y4.0001|N10 G00 Z0.9999|"
     "N11 G01 Z0.3999 F50|N12 G00 Z0.6501|N13 G01 Z-0.0001 F50|N14 G00 Z10.0001|N15 M02"},
    {"G85IncrementalG99Repeats", "G0 Z10\nG91 G99 G85 X1.5 R-7 Z-2 L2 F80\nM2\n", 0,
     "N1 G00 X0 Y0 Z0|N2 G00 Z10.0001|N3 G00 X1.5001|N4 G00 Z2.9999|N5 G01 Z0.9999 F80|"
     "N6 G01 Z3.0001 F80|N7 G00 X3.0001|N8 G01 Z0.9999 F80|N9 G01 Z3.0001 F80|N10 M02"},
    {"G89IncrementalG99Repeats", "G0 Z10\nG91 G99 G89 X1 R-7 Z-2 P0.2 L2 F80\nM2\n", 0,
     "N1 G00 X0 Y0 Z0|N2 G00 Z10.0001|N3 G00 X1.0001|N4 G00 Z2.9999|N5 G01 Z0.9999 F80|"
     "N6 G01 Z3.0001 F80|N7 G00 X2.0001|N8 G01 Z0.9999 F80|N9 G01 Z3.0001 F80|N10 M02"},
    // A G82's dwell P is no peck clearance of the G83 after it in the same series.
    {"DwellIsNoPeckClearance", "G0 Z10\nG99 G82 X1 R2 Z-1 P0.5 F50\nG83 X2 Z-1 Q2\nM2\n", 0,
     "N1 G00 X0 Y0 Z0|N2 G00 Z10.0001|N3 G00 X1.0001|N4 G00 Z1.9999|N5 G01 Z-1.0001 F50|"
     "N6 G00 Z2.0001|N7 G00 X2.0001|N8 G01 Z-0.0001 F50|N9 G00 Z2.0001|N10 G00 Z0.2499|"
     "N11 G01 Z-1.0001 F50|N12 G00 Z2.0001|N13 M02"},
    // After G80, axis words move with the G0 or G1 in force before the cycle.
    {"AfterG80TheMotionBeforeTheCycle", "G1 F100 X1\nG81 R2 Z-1 X2\nG80\nX3\nM2\n", 0,
     "N1 G00 X0 Y0 Z0|N2 G01 X1.0001 F100|N3 G00 Z2.0001|N4 G00 X2.0001|N5 G01 Z-1.0001 F100|"
     "N6 G00 Z2.0001|N7 G01 X3.0001 F100|N8 M02"},
    {"AfterG80ARapid", "G0 Z10\nG81 X1 R2 Z-1 F100\nG80\nZ5.533\nM2\n", 0,
     "N1 G00 X0 Y0 Z0|N2 G00 Z10.0001|N3 G00 X1.0001|N4 G00 Z1.9999|N5 G01 Z-1.0001 F100|"
     "N6 G00 Z10.0001|N7 G00 Z5.5374|N8 M02"},
};

INSTANTIATE_TEST_SUITE_P(Prep, ConvertTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return i.param.name; });

TEST_F(PrepTest, MachineUnitInchTakesMillimetres) {
  ConvertOptions o;
  o.machine_inch = true;
  const PrepResult r = Convert("G21\nG0 X25.4\nG1 Z-5.08 F254\nM2\n", o);
  ASSERT_EQ(r.status, 0) << r.report;
  EXPECT_EQ(joined(r.out), "N1 G00 X0 Y0 Z0|N2 G00 X1.0001|N3 G01 Z-0.2001 F10|N4 M02");
}

TEST_F(PrepTest, TheGeneratorsLineEnd) {
  ConvertOptions o;
  o.crlf = false;
  const PrepResult r = Convert("G0 X1\nM2\n", o);
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "N1 G00 X0 Y0 Z0 \nN2 G00 X1.0001 \nN3 M02 \n");
  const PrepResult crlf = Convert("G0 X1\nM2\n");
  EXPECT_EQ(crlf.out, "N1 G00 X0 Y0 Z0\r\nN2 G00 X1.0001\r\nN3 M02\r\n");
}

// M6, M0 and M1 end a part: each part is a whole program, beginning where the last ended.
TEST_F(PrepTest, PartsAreFilesOfTheirOwn) {
  const PrepResult r = Convert("T1 M6 (FIRST)\nG0 X1\nM0\nG0 X2\nT2 M6\nM1\nG0 X3\nM2\n",
                               ConvertOptions(), "out.tvx.nc");
  ASSERT_EQ(r.status, 0) << r.report;
  EXPECT_EQ(Files(),
            (std::vector<std::string>{"in.nc", "out-1.tvx.nc", "out-2.tvx.nc", "out-3.tvx.nc"}));
  EXPECT_EQ(joined(prep_read(Path("out-1.tvx.nc"))), "N1 G00 X0 Y0 Z0|N2 G00 X1.0001|N3 M02");
  EXPECT_EQ(joined(prep_read(Path("out-2.tvx.nc"))), "N1 G00 X1.0001 Y0 Z0|N2 G00 X2.0001|N3 M02");
  EXPECT_EQ(joined(prep_read(Path("out-3.tvx.nc"))), "N1 G00 X2.0001 Y0 Z0|N2 G00 X3.0001|N3 M02");
  const std::vector<std::string> rep = Report(r);
  const std::string p1 = ": part 1: " + Path("out-1.tvx.nc") + ", tool T1 (FIRST), 1 move, ";
  const std::string p3 = ": part 3: " + Path("out-3.tvx.nc") + ", tool T2, 1 move, ";
  bool one = false, three = false;
  for (const std::string& l : rep) {
    one = one || l.compare(0, p1.size(), p1) == 0;
    three = three || l.compare(0, p3.size(), p3) == 0;
  }
  EXPECT_TRUE(one && three) << r.report;
  EXPECT_TRUE(prep_has_line(rep, ": 3 parts written, 3 moves")) << r.report;
}

TEST_F(PrepTest, PartNamesAndTheDefaultOutput) {
  EXPECT_EQ(Default_Output("drill.nc"), "drill.tvx.nc");
  EXPECT_EQ(Default_Output("dir.v2/drill"), "dir.v2/drill.tvx.nc");
  EXPECT_EQ(Default_Output("a/b.tap"), "a/b.tvx.nc");
  EXPECT_EQ(Part_Name("drill.tvx.nc", 2), "drill-2.tvx.nc");
  EXPECT_EQ(Part_Name("out.nc", 1), "out-1.nc");
  EXPECT_EQ(Part_Name("dir.x/out", 3), "dir.x/out-3");
}

// A tool comment: the header's "(T1 ...)", else the tool change's message or its own comment.
TEST_F(PrepTest, PartsNameTheirTools) {
  const PrepResult r = Convert(
      "(T1 D=3.175 FLAT)\n(T2 D=1)\nT1 M6\nG0 X1\nT2\n(MSG, Change to drill 0.8mm)\nM6\nG0 X2\n"
      "T3 M6 (BIG ONE)\nG0 X3\nT4\n(MSG, Change to drill 0.8mm )\nM6\nG0 X4\nM2\n",
      ConvertOptions(), "out.nc");
  ASSERT_EQ(r.status, 0) << r.report;
  const std::string rep = r.report;
  EXPECT_NE(rep.find("tool T1 (T1 D=3.175 FLAT), 1 move"), std::string::npos) << rep;
  EXPECT_NE(rep.find("tool T2 (T2 D=1), 1 move"), std::string::npos) << rep;
  EXPECT_NE(rep.find("tool T3 (BIG ONE), 1 move"), std::string::npos) << rep;
  EXPECT_NE(rep.find("tool T4 (Change to drill 0.8mm), 1 move"), std::string::npos) << rep;
}

TEST_F(PrepTest, PartsCannotGoToTheStandardOutput) {
  const PrepResult r = Convert("G0 X1\nM0\nG0 X2\nM2\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
}

// A move slower than any run is followed: the run time is a least, and the file still
// checks clean, its blocks after the move checked as well.
TEST_F(PrepTest, AMoveTooLongToFollow) {
  const PrepResult r = Convert("G1 X100 F0.01\nG1 X1.275 F600\nM2\n", ConvertOptions(), "slow.nc");
  ASSERT_EQ(r.status, 0) << r.report;
  EXPECT_NE(r.report.find(": run time more than 1666 min "), std::string::npos) << r.report;
  EXPECT_NE(
      r.report.find(" ticks of 10 ms): a move too long to follow to its end, from the origin"),
      std::string::npos)
      << r.report;
  const PrepResult c = Check("slow.nc");
  EXPECT_EQ(c.status, 0) << c.report;
  EXPECT_TRUE(prep_has_line(Report(c, "slow.nc"), ": 4 blocks read, 4 run as written")) << c.report;
}

// The ticks followed over all kinds of segments are bounded: beyond, a kind is not followed.
TEST(PrepSegmentTimes, FollowsNoMoreThanItsBound) {
  SegmentTimes times(500);
  const double ten[3] = {10, 0, 0}, five[3] = {0, 5, 0};
  const SegmentTimes::Times a = times.Of(ten, 60, 1);  // some 600 ticks
  EXPECT_FALSE(a.never);
  EXPECT_GE(a.ticks, 500);
  EXPECT_EQ(times.Of(ten, 60, 1).ticks, a.ticks);  // a kind followed is kept
  EXPECT_TRUE(times.Of(five, 60, 1).never);        // a new one, past the bound, is not
  EXPECT_FALSE(SegmentTimes().Of(five, 60, 1).never);
}

// A program that moves nothing is still a whole program.
TEST_F(PrepTest, NothingToMove) {
  const PrepResult r = Convert("(only a comment)\nM2\n");
  ASSERT_EQ(r.status, 0) << r.report;
  EXPECT_EQ(joined(r.out), "N1 G00 X0 Y0 Z0|N2 M02");
}

}  // namespace
