// round_trip_test.cpp — every converted file read back by the program's own reader and run by
// its sequencer: after every block the board stands where the window says, the parts run one
// after the other end where the converter says, and --check finds nothing.
#include <cmath>
#include <cstdlib>

#include "prep_fixture.h"
#include "sequencer_run.h"

namespace {

struct Trip {
  const char* name;
  const char* program;  // or a data file's name, starting with '@'
  double tolerance;
};

class RoundTrip : public PrepTest, public ::testing::WithParamInterface<Trip> {};

TEST_P(RoundTrip, BoardAndWindowAgree) {
  const Trip& t = GetParam();
  std::string text = t.program;
  if (text[0] == '@') text = prep_read(std::string(PREP_DATA_DIR "/") + (t.program + 1));
  ConvertOptions o;
  o.tolerance = t.tolerance;
  const PrepResult r = Convert(text, o, "out.nc");
  ASSERT_EQ(r.status, 0) << r.report;
  // Where the converter says the machine ends.
  double want[3] = {0, 0, 0};
  for (const std::string& l : Report(r)) {
    if (l.rfind(": the machine ends at X ", 0) == 0)
      std::sscanf(l.c_str(), ": the machine ends at X %lf Y %lf Z %lf", &want[0], &want[1],
                  &want[2]);
  }
  std::vector<std::string> parts;
  for (const std::string& f : Files())
    if (f != "in.nc") parts.push_back(f);
  ASSERT_FALSE(parts.empty());
  if (parts.size() > 1) {
    // out-1.nc, out-2.nc ... in their order.
    std::sort(parts.begin(), parts.end(), [](const std::string& a, const std::string& b) {
      return std::atoi(a.c_str() + 4) < std::atoi(b.c_str() + 4);
    });
  }
  SegmentTimes times;
  std::vector<ProgramFile> files(parts.size());
  std::unique_ptr<SequencerRun> run;
  long long board[3] = {0, 0, 0};  // planner steps from the origin
  long long segments = 0;
  for (size_t k = 0; k < parts.size(); k++) {
    std::string why;
    ASSERT_TRUE(files[k].Open(Path(parts[k]), &why)) << why;
    if (!run) {
      run.reset(new SequencerRun(&files[k], &times));
    } else {
      run->Open_Next(&files[k]);
    }
    RunBlock b;
    bool completed = false;
    while (run->Next(&b)) {
      if (b.segment) {
        segments++;
        const int axis = (b.group.ca - 1) / 2;
        // The board moves the chosen axis by the step command's value of fifths; the plan has
        // just as many steps there and none elsewhere.
        EXPECT_EQ(b.steps[axis], 5 * b.group.step_value) << parts[k] << " at " << b.fp;
        for (int i = 0; i < 3; i++) {
          if (i == axis) continue;
          EXPECT_EQ(b.steps[i], 0) << parts[k] << " at " << b.fp;
        }
        board[axis] += (b.group.direction == 0 ? 1 : -1) * 5LL * b.group.step_value;
        for (int i = 0; i < 3; i++)
          ASSERT_NEAR(b.end[i], board[i] / 400.0, 1e-9) << parts[k] << " at " << b.fp;
      }
      if (b.complete) completed = true;
      if (completed) break;
    }
    EXPECT_TRUE(completed) << parts[k];
    const PrepResult c = Check(parts[k]);
    EXPECT_EQ(c.status, 0) << c.report;
  }
  EXPECT_GT(segments, 0);
  for (int i = 0; i < 3; i++) EXPECT_NEAR(board[i] / 400.0, want[i], 1e-9) << r.report;
}

const Trip kTrips[] = {
    {"Drill", "G0 Z5\nG99 G81 X1.27 Y2.54 R1 Z-1.6 F120\nX3.81\nY5.08\nG80\nG0 Z5\nM2\n", 0},
    {"Pecks", "G0 Z5\nG98 G83 X10.16 R1 Z-3.3 Q0.7 F90\nG73 X12.7 Z-2.2 Q0.4\nG80\nM30\n", 0},
    {"Inch", "G20\nG0 Z0.2\nG0 X0.1 Y0.35\nG1 Z-0.06 F4\nG0 Z0.2\nM2\n", 0},
    {"Contour",
     "G0 Z1\nG0 X3.3 Y-2.7\nG1 Z-0.5 F200\nG1 X13.37 Y4.11\nG2 X20 Y0 R7.1\nG1 X3.3 Y-2.7\n"
     "G0 Z1\nM2\n",
     0.15},
    {"Helix", "G0 X5\nG1 Z-0.2 F150\nG3 I-5 Z-2 P3\nG0 Z3\nM2\n", 0.15},
    {"Parts",
     "T1 M6\nG0 X1.1 Y2.2\nG1 Z-1 F50\nG0 Z2\nT2 M6\nG0 X7.77\nG1 Z-1.5 F40\nM0\n"
     "G0 Z3.3 Y-4.4\nM2\n",
     0},
    {"DrillSample", "@pcb2gcode-drill-g81-mm.ngc", 0},
    {"InchDrillSample", "@pcb2gcode-drill-g81-inch.ngc", 0},
    {"IsolationSample", "@pcb2gcode-isolation-inch-trimmed.ngc", 0.1},
    {"ProfileSample", "@freecad-linuxcnc-profile-g43-m6.ngc", 0.1},
    {"LaserSample", "@laser-focus-tuning-m4.nc", 0.1},
    {"MillSample", "@handwritten-mill-O1000-g43.gcode", 0},
};

INSTANTIATE_TEST_SUITE_P(Prep, RoundTrip, ::testing::ValuesIn(kTrips),
                         [](const ::testing::TestParamInfo<Trip>& i) { return i.param.name; });

}  // namespace
