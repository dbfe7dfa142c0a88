// line_ends_test.cpp — one program run with its lines ended in every way an editor or a
// post-processor writes them: each block ends at its own line end, so the run moves through
// the same targets, and the panes show what each form's own bytes make of the echoes.
#include <array>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "op_fixture.h"
#include "ui.h"

namespace {

const double kTick = 0.01;  // s, the machine tick's usual interval

// The six-line program: a feed move, two single-axis moves, a rapid plunge and a move back
// that takes the rapid feed; a merged line would plunge Z along an XY move or skip a target.
const char* const kLines[] = {"N1 G01 X5.0 Y-2.5 F600", "N2 G01 X10.0", "N3 G01 Y5.0",
                              "N4 G00 Z-1.5",           "N5 G01 X0 Y0", "N6 M02"};

// x, y, z in length units; every one is read exactly from the program's text.
using Target = std::array<double, 3>;
const std::vector<Target> kTargets = {
    {5, -2.5, 0}, {10, -2.5, 0}, {10, 5, 0}, {10, 5, -1.5}, {0, 0, -1.5}};

struct LineEnd {
  const char* name;
  const char* ending;  // the bytes after each line's last word
  const char* kept;    // what each echo keeps of them after the line's text; null: the file has
                       // no LF, so every echo is empty
  bool extra_read;     // the scan stops at the CR, so each line's LF costs a read of its own
};

// The generator's form first: the other rows are held against its run.
const LineEnd kEnds[] = {
    {"OneBlankLf", " \n", "", false},
    {"BareLf", "\n", "", false},
    {"TabLf", "\t\n", "\t", false},
    {"BlankAndSixLetterCommentLf", " ;first\n", " ;first", false},
    {"TwoBlanksLf", "  \n", " ", false},
    {"BlankAndTabLf", " \t\n", " \t", false},
    {"BlankAndTwoLetterCommentLf", " ;go\n", " ;go", false},
    {"LoneCr", "\r", nullptr, false},
    {"CrLf", "\r\n", "", false},
    {"BlankAndCrLf", " \r\n", " ", true},
    {"ThreeBlanksLf", "   \n", "  ", false},
};

struct RunRecord {
  std::vector<Target> targets;  // the target of each segment, at its start
  std::vector<std::string> opr, data;
  bool complete = false;
};

class LineEndTest : public OpTest {
 protected:
  void TearDown() override {
    if (GD.hFile != nullptr && GD.hFile != INVALID_HANDLE_VALUE) CloseHandle(GD.hFile);
    GD.hFile = nullptr;
  }

  // Runs the program from a fresh start to its M2, the board confirming every segment in
  // time; no port is open, so the axis groups go nowhere.
  RunRecord Run(const std::string& text) {
    TearDown();
    op_reset_instances();
    Point.deltat = kTick;
    op_write_file("prog.txt", text);
    GD.hFile = CreateFileA("prog.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(GD.hFile, INVALID_HANDLE_VALUE);
    GD.fpfinal = GetFileSize(GD.hFile, nullptr);
    std::strcpy(GD.FileName, "prog.txt");
    Mode.mode = Run_Mode;
    Mode.high_status = Run_Status;
    Mode.low_status = Arrival_Status;

    RunRecord r;
    for (int tick = 0; tick < 20000 && Mode.low_status != Complete_Status; tick++) {
      const int phase = Mode.low_status;
      UI.ConfirmSet = 1;
      Run_Proc(&GD, &Point, &Mode, hWnd, &UI, &OprStr, &Sdata);
      if (phase == Gcode_Parcing_Status && Mode.low_status == Acceleration_Status)
        r.targets.push_back({Point.tx, Point.ty, Point.tz});
      op_drain(&OprStr, &r.opr);
      op_drain(&Sdata, &r.data);
    }
    r.complete = Mode.low_status == Complete_Status;
    return r;
  }

  TempDir dir_;
};

std::string Program(const LineEnd& e) {
  std::string text;
  for (const char* l : kLines) text += std::string(l) + e.ending;
  return text;
}

// The data pane of the generator's run with each echo as the row's bytes make it; a row whose
// LF costs a read of its own shows that read's empty echo before each later block's.
std::vector<std::string> DataOf(const LineEnd& e, const std::vector<std::string>& generator) {
  std::vector<std::string> out;
  size_t line = 0;
  for (const std::string& l : generator) {
    if (line < std::size(kLines) && l == kLines[line]) {
      if (e.extra_read && line > 0) out.push_back("");
      out.push_back(e.kept == nullptr ? "" : std::string(kLines[line]) + e.kept);
      line++;
    } else {
      out.push_back(l);
    }
  }
  return out;
}

// The operation pane of the generator's run; before each later block's read, a row whose LF
// costs a read of its own shows that empty read and the tick after it, which reads nothing.
std::vector<std::string> OprOf(const LineEnd& e, const std::vector<std::string>& generator) {
  std::vector<std::string> out;
  int reads = 0;
  for (const std::string& l : generator) {
    if (l == "Get_Information_Failure" && e.extra_read && reads++ > 0)
      out.insert(out.end(), {"Get_Information_Failure", "Gcode_Parcing_Status",
                             "Get_Setting_Success", "Gcode_Parcing_Status"});
    out.push_back(l);
  }
  return out;
}

TEST_F(LineEndTest, EveryFormRunsThroughTheSameTargets) {
  ASSERT_TRUE(dir_.ok());
  const RunRecord generator = Run(Program(kEnds[0]));
  ASSERT_TRUE(generator.complete);
  // Its targets are checked with the other rows'. Each block's echo, once and in order, is what the
  // other rows' echoes replace.
  std::vector<std::string> echoes;
  for (const std::string& l : generator.data)
    for (const char* k : kLines)
      if (l == k) echoes.push_back(l);
  ASSERT_EQ(echoes, std::vector<std::string>(std::begin(kLines), std::end(kLines)));

  for (const LineEnd& e : kEnds) {
    SCOPED_TRACE(e.name);
    const RunRecord r = Run(Program(e));
    EXPECT_TRUE(r.complete);
    EXPECT_EQ(r.targets, kTargets);
    EXPECT_EQ(r.data, DataOf(e, generator.data));
    EXPECT_EQ(r.opr, OprOf(e, generator.opr));
  }
}

}  // namespace
