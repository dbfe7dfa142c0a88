// samples_test.cpp — public programs from CAM software and hand-written ones: each converts,
// with a tolerance where it cuts along diagonals or arcs, or is refused with its reasons.
#include "prep_fixture.h"

namespace {

struct Sample {
  const char* file;
  double tolerance;
  int status;
  std::vector<std::string> refusals;  // every reason, the file's name taken off (status 1)
  int parts;                          // parts written (status 0)
};

class SampleTable : public PrepTest, public ::testing::WithParamInterface<Sample> {};

TEST_P(SampleTable, ConvertsOrSaysWhy) {
  const Sample& s = GetParam();
  Write(s.file, prep_read(std::string(PREP_DATA_DIR "/") + s.file));
  ConvertOptions o;
  o.input = Path(s.file);
  o.output = Path("out.tvx.nc");
  o.tolerance = s.tolerance;
  const PrepResult r = Run(o);
  ASSERT_EQ(r.status, s.status) << r.report;
  if (s.status == 1) {
    std::vector<std::string> reasons = Report(r, s.file);
    reasons.pop_back();  // ": refused (n reasons): nothing written"
    EXPECT_EQ(reasons, s.refusals) << r.report;
    EXPECT_EQ(Files(), std::vector<std::string>{s.file});
    return;
  }
  const std::string written =
      ": " + std::to_string(s.parts) + " part" + (s.parts == 1 ? "" : "s") + " written, ";
  bool found = false;
  for (const std::string& l : Report(r, s.file)) found = found || l.rfind(written, 0) == 0;
  EXPECT_TRUE(found) << r.report;
  // Every part checks clean.
  for (int k = 1; k <= s.parts; k++) {
    const std::string name = s.parts == 1 ? "out.tvx.nc" : Part_Name("out.tvx.nc", k);
    const PrepResult c = Check(name);
    EXPECT_EQ(c.status, 0) << name << "\n" << c.report;
  }
}

const Sample kSamples[] = {
    {"pcb2gcode-drill-g81-mm.ngc", 0, 0, {}, 5},
    {"pcb2gcode-drill-g81-inch.ngc", 0, 0, {}, 2},
    {"handwritten-mill-O1000-g43.gcode", 0, 0, {}, 1},
    {"pcb2gcode-isolation-inch-trimmed.ngc",
     0,
     1,
     {":34: moves X and Y at once; the board moves one axis a segment: give --tolerance to cut it "
      "as steps"},
     0},
    {"pcb2gcode-isolation-inch-trimmed.ngc", 0.1, 0, {}, 2},
    {"blendercam-grbl-cutout.gcode",
     0,
     1,
     {":16: moves Y by -0.0125, too little for the board (it gets only changes above 0.1), and "
      "--tolerance 0.0000 cannot hold it back or ahead for a later step"},
     0},
    {"blendercam-grbl-cutout.gcode", 0.1, 0, {}, 1},
    {"freecad-linuxcnc-profile-g43-m6.ngc", 0.1, 0, {}, 2},
    {"laser-focus-tuning-m4.nc", 0.1, 0, {}, 1},
    {"svg2gcode-plotter-square.gcode", 0.1, 0, {}, 1},
    {"freecad-centroid-inch-g53-m99.ngc",
     0.1,
     1,
     {":4: G53 moves in machine coordinates, which the program does not have",
      ":36: unknown M code M25", ":39: M99 (subprogram return) is not converted"},
     0},
};

INSTANTIATE_TEST_SUITE_P(Prep, SampleTable, ::testing::ValuesIn(kSamples));

}  // namespace
