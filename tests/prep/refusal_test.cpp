// refusal_test.cpp — every refusal with its line and its words, every kind of note, and the
// file that a refusal leaves as it was.
#include "prep_fixture.h"

namespace {

struct Refused {
  const char* input;
  long line;
  const char* why;
};

class RefusalTable : public PrepTest, public ::testing::WithParamInterface<Refused> {};

TEST_P(RefusalTable, NamesTheLine) {
  const Refused& c = GetParam();
  const PrepResult r = Convert(c.input);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  const std::vector<std::string> rep = Report(r);
  ASSERT_FALSE(rep.empty());
  EXPECT_EQ(rep[0], ":" + std::to_string(c.line) + ": " + c.why) << r.report;
  EXPECT_EQ(rep.back().rfind(": refused (", 0), 0u) << r.report;
}

const Refused kRefused[] = {
    {"G0 X1\nG28\nM2\n", 2, "G28 goes to a stored home position, which the program does not have"},
    {"G30 Z5\n", 1, "G30 goes to a stored home position, which the program does not have"},
    {"G53 G0 X0\n", 1, "G53 moves in machine coordinates, which the program does not have"},
    {"G92 X0 Y0\n", 1, "G92 sets a coordinate offset, which the program cannot hold"},
    {"G92.1\n", 1, "G92.1 sets a coordinate offset, which the program cannot hold"},
    {"G52 X1\n", 1, "G52 sets a coordinate offset, which the program cannot hold"},
    {"G55\n", 1, "G55 selects a work offset the program does not have (only G54, without offsets)"},
    {"G59.3\n", 1,
     "G59.3 selects a work offset the program does not have (only G54, without offsets)"},
    {"G10 L2 P1 X0\n", 1, "G10 sets offsets or tool data, which the program does not have"},
    {"G38.2 Z-5 F10\n", 1, "G38.2 probes, and the machine has no probe"},
    {"G41 D1\n", 1,
     "D (the cutter compensation's tool) is read only with G41 and G42, which are "
     "not converted"},
    {"G42\n", 1, "G42 cutter compensation is not converted: give the CAM's compensated path (G40)"},
    {"G93\n", 1, "G93 inverse time feed is not converted"},
    {"G95\n", 1, "G95 feed per revolution is not converted"},
    {"G5 X1 Y1 I0 J1 P0 Q-1\n", 1, "G5 splines are not converted"},
    {"G33 Z-1 K1\n", 1,
     "G33 needs a spindle synchronised to the axes, which the board does not have"},
    {"G76 P1 Z-1\n", 1,
     "G76 needs a spindle synchronised to the axes, which the board does not have"},
    {"G0 Z5\nG84 X1 R1 Z-1 F100\n", 2,
     "G84 tapping needs a spindle that reverses, which the board does not have"},
    {"G74 X1 R1 Z-1\n", 1,
     "G74 tapping needs a spindle that reverses, which the board does not have"},
    {"M98 P100\n", 1, "M98 subprogram calls are not converted"},
    {"G0 X1\nM99\n", 2, "M99 (subprogram return) is not converted"},
    {"#1 = 5\n", 1, "# parameters are not converted"},
    {"G0 X#1\n", 1, "# parameters are not converted"},
    {"G0 X[1+2]\n", 1, "[ ] expressions are not converted"},
    {"O100 sub\n", 1,
     "O-word subroutines and flow control (sub, call, if, while ...) are not converted"},
    {"G1 X1 E0.5 F100\n", 1, "E is a 3D printer's extruder word: this is a 3D printer's program"},
    {"M104 S200\n", 1, "M104 is a 3D printer's code: this is a 3D printer's program"},
    {"M190 S60\n", 1, "M190 is a 3D printer's code: this is a 3D printer's program"},
    {"G0 A90\n", 1, "the machine has no A axis (X, Y and Z only)"},
    {"G7.5\n", 1, "unknown G code G7.5"},
    {"G12\n", 1, "unknown G code G12"},
    {"M25\n", 1, "unknown M code M25"},
    {"G0.25 X1\n", 1, "unknown G code G0.25"},
    {"GOO Z.5\n", 1, "G has no number"},
    {"G0 X1 X2\n", 1, "two X words in one block"},
    {"G0 G1 X1\n", 1, "G0 and G1 are of one group: one block takes only one of them"},
    {"G20 G21\n", 1, "G20 and G21 are of one group: one block takes only one of them"},
    {"X1\n", 1, "axis words with no motion (G0 or G1) in force"},
    {"G1 X1\n", 1, "G1 with no feed rate: give F"},
    {"G0 X1 I5\n", 1, "I, J and K are read only with G2 or G3"},
    {"G0 X1 R5\n", 1, "R is read only with G2, G3 and the canned cycles"},
    {"G0 (open\n", 1, "a comment ( is not closed on its line"},
    {"G0 X1 *5\n", 1, "it holds the character '*'"},
    // Cutting along several axes needs a tolerance.
    {"G1 X1 Y1 F100\n", 1,
     "moves X and Y at once; the board moves one axis a segment: give --tolerance to cut it as "
     "steps"},
    {"G1 X1 Z-1 F100\n", 1,
     "moves X and Z at once; the board moves one axis a segment: give --tolerance to cut it as "
     "steps"},
    {"G1 F100\nG2 X2 I1\n", 2,
     "the arc moves X and Y at once; the board moves one axis a segment: give --tolerance to cut "
     "it as steps"},
    {"G1 Y0.05 F100\n", 1,
     "moves Y by 0.0500, too little for the board (it gets only changes above 0.1), and "
     "--tolerance 0.0000 cannot hold it back or ahead for a later step"},
    // Arcs and cycles as LinuxCNC refuses them.
    {"G1 F100\nG2 X2 Y0 I0.5\n", 2,
     "the arc's end is not on its circle: the radius to the end differs by 1.0000 mm"},
    {"G1 F100\nG2 X0 Y0 R1\n", 2,
     "an R arc cannot end where it starts (give I, J, K for a full circle)"},
    {"G1 F100\nG2 X5 R1\n", 2, "the R arc's radius is too small to reach its end point"},
    {"G1 F100\nG2 X1 K1\n", 2, "G2/G3 in this plane takes no K word"},
    {"G1 F100\nG90.1 G2 X2 I1\n", 2, "under G90.1 an arc needs both I and J"},
    {"G81 X1 Z-1 F100\n", 1, "G81 needs an R word"},
    {"G81 X1 R1 F100\n", 1, "G81 needs a Z word"},
    {"G83 X1 R1 Z-1 F100\n", 1, "G83 needs a Q word"},
    {"G81 X1 R-1 Z0 F100\n", 1, "the cycle's R lies below its Z"},
    {"G83 X1 R1 Z-1 Q-1 F100\n", 1, "the peck Q of G83 and G73 must be above 0"},
    {"G81 X1 R1 Z-1 L0 F100\n", 1, "the cycle's L must be a whole number from 1 to 100000"},
    {"G18 G81 X1 R1 Z-1 F100\n", 1, "canned cycles are converted in the XY plane (G17) only"},
    {"G81 X1 R1 Z-1\n", 1, "the cycle has no feed rate: give F"},
    {"G0 Z1\nG83 X1 R1 Z-99 Q0.001 L100000 F10\n", 2,
     "the cycle's repeats and pecks come to more than 10000000 moves"},
    {"G81 R2 Z-1 F100 X2\nG80\nX3\n", 3,
     "axis words after G80, and no G0 or G1 was in force before the cycle"},
    // A new series of cycles gives its R again: the last series' is no retract plane of it.
    {"G0 Z5\nG81 X1 R1 Z-1 F100\nG80\nG81 X2 Z-1\n", 4, "G81 needs an R word"},
    {"G0 Z1\nG83 X1 R1 Z-200 Q0.001 F10\n", 2,
     "the peck Q is so small that a hole takes more than 100000 pecks"},
    {"G0 Z5\nG83 X1 R1 Z-1 Q0.5 P-1 F10\n", 2, "the peck clearance P is below 0"},
    {"G80 G81 X1 R1 Z-1 F10\n", 1, "G80 and G81 in one block: the cycle both ends and begins"},
    {"G1 F100\nG2 X1 Y1 I0.5 J0.5 P1.5\n", 2,
     "the P word of an arc must be a whole number of turns"},
    {"G1 F100\nG2 I1 P1001\n", 2, "an arc of more than 1000 turns is not converted"},
    {"G1 F100\nG2 X1 Y1\n", 2, "G2/G3 needs a centre (I, J, K) or a radius (R)"},
    {"G1 F100\nG2 X1 Y1 R1 I1\n", 2, "an arc has either a radius R or a centre I, J, K, not both"},
    {"G1 F100\nG2 Z1 R1\n", 2, "an R arc needs an end point in its plane"},
    {"G1 F100\nG2 X1 I0 J0\n", 2, "the arc's centre is its start point"},
    {"G2 X1 I1\n", 1, "G2/G3 with no feed rate: give F"},
    {"G0 G43.1 Z1\n", 1, "G43.1 takes no motion in its block"},
    {"G1 X1 F-5\n", 1, "F below 0"},
    {"T1.5 M6\n", 1, "T must be a whole number from 0 to 999999999"},
    {"T25096900000000 M6\n", 1, "T must be a whole number from 0 to 999999999"},
    {"G1 F100\nG2 I1 P-100000000000000000000\n", 2,
     "the P word of an arc must be a whole number of turns, 1 or more"},
    // 2 to the 70th: far beyond what a grid point's count holds.
    {"G0 X1180591620717411303424\n", 1,
     "X 1180591620717411303424.0000 lies beyond the numbers a block holds (-999.9875 to "
     "9999.9875)"},
    {"G0 X1 H1\n", 1, "H is read only with G43 and G49"},
    {"G0 X1 Q1\n", 1, "Q is read only with G83, G73 and G64"},
    {"G0 X1 L2\n", 1, "L is read only with the canned cycles"},
    {"G0 X1 P2\n", 1, "P is read only with G4, G64, G2, G3 and the canned cycles"},
    {"G1 X1 F123456.789\n", 1, "the feed cannot be written in a block's 9 characters"},
    {"G0 X1.2.3\n", 1, "X has a number with two points"},
    {"G0 X12345678901234567890123456789012345678901\n", 1,
     "X has a number of more than 40 characters"},
    {"G87 X1 R1 Z-1\n", 1,
     "G87 boring needs the spindle stopped and started, which the board cannot do"},
    {"G7\n", 1, "G7 is a lathe's code"},
    {"G43.2 H1\n", 1, "G43.2 adds tool length offsets, which the program does not have"},
    {"G17.1\n", 1, "G17.1 selects a plane of U, V, W axes, which the machine does not have"},
    {"G5.1 X1 Y1 I1 J1\n", 1, "G5.1 splines are not converted"},
    {"G41.1 X1\n", 1,
     "G41.1 cutter compensation is not converted: give the CAM's compensated path (G40)"},
    {"G17 G17 G17 G17 G17 G17 G17 G17 G17 G17 G17 G17 G17 G17 G17 G17 G17\n", 1,
     "more than 16 G words in one block"},
    {"M109 S200\n", 1, "M109 is a 3D printer's code: this is a 3D printer's program"},
    {"M140 S60\n", 1, "M140 is a 3D printer's code: this is a 3D printer's program"},
    {"G0 W1\n", 1, "the machine has no W axis (X, Y and Z only)"},
    // The numbers a block of at most 9 characters holds.
    {"G0 X-1000\n", 1,
     "X -1000.0000 lies beyond the numbers a block holds (-999.9875 to 9999.9875)"},
    {"G0 Y10000\n", 1,
     "Y 10000.0000 lies beyond the numbers a block holds (-999.9875 to 9999.9875)"},
};

INSTANTIATE_TEST_SUITE_P(Prep, RefusalTable, ::testing::ValuesIn(kRefused));

// Every reason is given, each with its line; nothing is written.
TEST_F(PrepTest, EveryReasonOfAFile) {
  const PrepResult r = Convert("G0 X1\nG28\nG0 Y1\nG53 X0\nM2\n", ConvertOptions(), "out.nc");
  EXPECT_EQ(r.status, 1);
  const std::vector<std::string> rep = Report(r);
  ASSERT_EQ(rep.size(), 3u) << r.report;
  EXPECT_EQ(rep[0].substr(0, 4), ":2: ");
  EXPECT_EQ(rep[1].substr(0, 4), ":4: ");
  EXPECT_EQ(rep[2], ": refused (2 reasons): nothing written");
  EXPECT_EQ(Files(), std::vector<std::string>{"in.nc"});
}

// A refused conversion leaves an existing output as it was, and no temporary file behind.
TEST_F(PrepTest, RefusalKeepsTheOldOutput) {
  Write("out.nc", "old");
  Write("out-1.nc", "old part");
  const PrepResult r = Convert("G0 X1\nM0\nG1 X2 Y2 F100\nM2\n", ConvertOptions(), "out.nc");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(prep_read(Path("out.nc")), "old");
  EXPECT_EQ(prep_read(Path("out-1.nc")), "old part");
  EXPECT_EQ(Files(), (std::vector<std::string>{"in.nc", "out-1.nc", "out.nc"}));
}

// A written conversion replaces the old output.
TEST_F(PrepTest, WrittenReplacesTheOldOutput) {
  Write("out.nc", "old");
  const PrepResult r = Convert("G0 X1\nM2\n", ConvertOptions(), "out.nc");
  ASSERT_EQ(r.status, 0) << r.report;
  EXPECT_EQ(prep_read(Path("out.nc")), "N1 G00 X0 Y0 Z0\r\nN2 G00 X1.0001\r\nN3 M02\r\n");
  EXPECT_EQ(Files(), (std::vector<std::string>{"in.nc", "out.nc"}));
}

struct Noted {
  const char* input;
  const char* note;  // the report's line
};

class NoteTable : public PrepTest, public ::testing::WithParamInterface<Noted> {};

TEST_P(NoteTable, OneLineAKind) {
  const PrepResult r = Convert(GetParam().input);
  ASSERT_EQ(r.status, 0) << r.report;
  EXPECT_TRUE(prep_has_line(Report(r), GetParam().note)) << r.report;
}

const Noted kNotes[] = {
    {"G0 X1\nS1000 M3\nM5\nM4 S5\nM2\n",
     ":2: note: M3, M4, M5 and S dropped: the board has no spindle (3 times)"},
    {"G97 S100\nM2\n", ":1: note: M3, M4, M5 and S dropped: the board has no spindle (1 time)"},
    {"M8\nG0 X1\nM9\nM2\n", ":1: note: M7, M8 and M9 dropped: the board has no coolant (2 times)"},
    {"T1\nG0 X1\nT2\nM2\n", ":1: note: T without M6 dropped: the board changes no tool (2 times)"},
    {"G0 X1\nG4 P1\nM2\n",
     ":2: note: dwell dropped (G4, and the P of G82 and G89): the board has no dwell (1 time)"},
    {"G43 H1\nG43.1 Z0.5\nG0 X1\nM2\n",
     ":1: note: G43 tool length taken as 0: set each tool's zero with Origin(Z) (2 times)"},
    {"/G0 X9\nG0 X1\nM2\n", ":1: note: block delete: a block beginning with / is skipped (1 time)"},
    {"G0 X1\n", ":1: note: the file ends without M2 or M30: the program ends there (1 time)"},
    {"G0 X1\nM30\n", ":2: note: M30 written as M02: only M02 ends the program's run (1 time)"},
    {"G0 Z5\nG81 X1 R1 Z-1 F10\nG80\nX2\nM2\n",
     ":4: note: axis words after G80 move with the G0 or G1 in force before the cycle (1 time)"},
};

INSTANTIATE_TEST_SUITE_P(Prep, NoteTable, ::testing::ValuesIn(kNotes));

TEST_F(PrepTest, PartNotesAndTheReport) {
  const PrepResult r = Convert("G0 X1\nT2 M6\nG0 X2\nM1\nG0 X3\nM2\n", ConvertOptions(), "o.nc");
  ASSERT_EQ(r.status, 0) << r.report;
  const std::vector<std::string> rep = Report(r);
  EXPECT_TRUE(
      prep_has_line(rep, ":2: note: M6 tool change: the output is split into parts (1 time)"));
  EXPECT_TRUE(prep_has_line(
      rep, ":4: note: M0 or M1 program stop: the output is split into parts (1 time)"));
  EXPECT_TRUE(prep_has_line(rep, ": expanded 0 arcs and 0 canned cycle holes"));
  EXPECT_TRUE(prep_has_line(rep, ": 3 parts written, 3 moves"));
  EXPECT_TRUE(prep_has_line(rep, ": the machine ends at X 3.0000 Y 0.0000 Z 0.0000"));
}

}  // namespace
