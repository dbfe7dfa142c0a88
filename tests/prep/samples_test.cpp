// samples_test.cpp — public programs from CAM software and hand-written ones: each converts,
// with a tolerance where it cuts along diagonals or arcs, or is refused with its reasons.
#include <cmath>
#include <cstdlib>
#include <regex>

#include "prep_fixture.h"

namespace {

// The program format's blocks as the converter must write them: N1, N2 ... in order; a first
// block that sets X, Y and Z; then G00 or G01 with one axis word, every G01 with its F; the
// last M02; CR LF after each, at most 48 characters before it; every number in fixed
// notation of at most 9 characters, a coordinate a ten-thousandth off a point of the 0.0125
// grid (the first block's may be the point itself).
void Expect_Program_Form(const std::string& name, const std::string& text) {
  static const std::regex first(R"(N1 G00 X(\S+) Y(\S+) Z(\S+))");
  static const std::regex move(R"(N(\d+) G0([01]) [XYZ](\S+)(?: F(\d+(?:\.\d{1,3})?))?)");
  static const std::regex end(R"(N(\d+) M02)");
  static const std::regex number(R"(0|-?\d+\.\d{4})");
  auto coordinate = [&](const std::string& n, bool grid_point_allowed) {
    if (n.size() > 9 || !std::regex_match(n, number)) return false;
    const long long t = std::llround(std::atof(n.c_str()) * 10000);
    const long long r = ((t % 125) + 125) % 125;
    return r == 1 || r == 124 || (grid_point_allowed && r == 0);
  };
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t crlf = text.find("\r\n", at);
    ASSERT_NE(crlf, std::string::npos) << name << ": a line without CR LF";
    lines.push_back(text.substr(at, crlf - at));
    at = crlf + 2;
  }
  ASSERT_GE(lines.size(), 2u) << name;
  std::smatch m;
  ASSERT_TRUE(std::regex_match(lines[0], m, first)) << name << ": " << lines[0];
  for (int i = 1; i <= 3; i++) EXPECT_TRUE(coordinate(m[i], true)) << name << ": " << lines[0];
  for (size_t k = 0; k < lines.size(); k++) {
    const std::string& l = lines[k];
    EXPECT_LE(l.size(), 48u) << name << ": " << l;
    EXPECT_EQ(l.rfind("N" + std::to_string(k + 1) + " ", 0), 0u) << name << ": " << l;
    if (k == 0) continue;
    if (k + 1 == lines.size()) {
      EXPECT_TRUE(std::regex_match(l, end)) << name << ": " << l;
      continue;
    }
    ASSERT_TRUE(std::regex_match(l, m, move)) << name << ": " << l;
    EXPECT_TRUE(coordinate(m[3], false)) << name << ": " << l;
    const bool cut = m[2] == "1";
    EXPECT_EQ(m[4].matched, cut) << name << ": every G01 with its F, no G00 with one: " << l;
    if (cut) {
      EXPECT_LE(m[4].length(), 9) << name << ": " << l;
    }
  }
}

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
    Expect_Program_Form(name, prep_read(Path(name)));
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
