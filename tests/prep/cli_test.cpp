// cli_test.cpp — the command line, file errors, and bad input: clear reasons naming the line,
// no crash, no hang and no partial output.
#include <cstdlib>
#include <filesystem>

#include "options.h"
#include "prep_fixture.h"

namespace {

struct Args {
  std::vector<std::string> args;
  bool ok;
  const char* why;  // the usage error, when not ok
};

class OptionTable : public ::testing::TestWithParam<Args> {};

TEST_P(OptionTable, ReadsTheCommandLine) {
  Options o;
  std::string why;
  EXPECT_EQ(Parse_Options(GetParam().args, &o, &why), GetParam().ok);
  if (GetParam().ok) return;
  EXPECT_EQ(why, GetParam().why);
}

const Args kArgs[] = {
    {{"in.nc"}, true, ""},
    {{"in.nc", "-o", "out.nc"}, true, ""},
    {{"--tolerance", "0.05", "--units", "inch", "--line-end", "lf", "-q", "in.nc", "-o", "-"},
     true,
     ""},
    {{"--tolerance=0.1", "--units=mm", "--line-end=crlf", "in.nc"}, true, ""},
    {{"--check", "in.nc"}, true, ""},
    {{"--help"}, true, ""},
    {{"--version"}, true, ""},
    {{}, false, "no INPUT given"},
    {{"a.nc", "b.nc"}, false, "one INPUT at a time"},
    {{"--check"}, false, "--check needs a FILE"},
    {{"--check", "a.nc", "-o", "b.nc"}, false, "--check writes nothing: it takes no -o"},
    {{"--tolerance", "-1", "a.nc"}, false, "--tolerance takes a number from 0 to 1000, not '-1'"},
    {{"--tolerance", "x", "a.nc"}, false, "--tolerance takes a number from 0 to 1000, not 'x'"},
    {{"--tolerance"}, false, "--tolerance needs a value"},
    {{"--units", "cm", "a.nc"}, false, "--units takes mm or inch, not 'cm'"},
    {{"--line-end", "cr", "a.nc"}, false, "--line-end takes crlf or lf, not 'cr'"},
    {{"-o"}, false, "-o needs a file name"},
    {{"--frobnicate", "a.nc"}, false, "unknown option --frobnicate"},
};

INSTANTIATE_TEST_SUITE_P(Prep, OptionTable, ::testing::ValuesIn(kArgs));

TEST(PrepOptions, ReadValues) {
  Options o;
  std::string why;
  ASSERT_TRUE(Parse_Options(
      {"--tolerance", "0.05", "--units", "inch", "--line-end", "lf", "-q", "in.nc", "-o", "-"}, &o,
      &why));
  EXPECT_EQ(o.convert.tolerance, 0.05);
  EXPECT_TRUE(o.convert.machine_inch);
  EXPECT_FALSE(o.convert.crlf);
  EXPECT_TRUE(o.convert.quiet);
  EXPECT_EQ(o.convert.input, "in.nc");
  EXPECT_EQ(o.convert.output, "-");
  EXPECT_NE(std::string(Usage_Text()).find("usage: tarvex-prep [options] INPUT [-o OUTPUT]"),
            std::string::npos);
}

TEST_F(PrepTest, MissingInput) {
  ConvertOptions o;
  o.input = Path("none.nc");
  const PrepResult r = Run(o);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.report.rfind("tarvex-prep: cannot read " + Path("none.nc") + ": ", 0), 0u)
      << r.report;
  EXPECT_EQ(Files(), std::vector<std::string>{});
}

TEST_F(PrepTest, InputThatIsADirectory) {
  std::filesystem::create_directory(Path("dir.nc"));
  ConvertOptions o;
  o.input = Path("dir.nc");
  o.output = Path("out.nc");
  const PrepResult r = Run(o);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.report.rfind("tarvex-prep: cannot read " + Path("dir.nc") + ": ", 0), 0u) << r.report;
  const PrepResult c = Check("dir.nc");
  EXPECT_EQ(c.status, 2);
  EXPECT_EQ(Files(), std::vector<std::string>{"dir.nc"});
}

TEST_F(PrepTest, UnwritableOutput) {
  ConvertOptions o;
  const PrepResult r = Convert("G0 X1\nM2\n", o, "no-such-dir/out.nc");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.report.rfind("tarvex-prep: cannot write " + Path("no-such-dir/out.nc") + ": ", 0), 0u)
      << r.report;
  EXPECT_EQ(Files(), std::vector<std::string>{"in.nc"});
}

TEST_F(PrepTest, TheDefaultOutputBesideTheInput) {
  Write("drill.nc", "G0 X1\nM2\n");
  ConvertOptions o;
  o.input = Path("drill.nc");
  const PrepResult r = Run(o);
  ASSERT_EQ(r.status, 0) << r.report;
  EXPECT_EQ(Files(), (std::vector<std::string>{"drill.nc", "drill.tvx.nc"}));
}

TEST_F(PrepTest, QuietWritesNoReport) {
  ConvertOptions o;
  o.quiet = true;
  const PrepResult r = Convert("G0 X1\nS100\nM2\n", o);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.report, "");
}

// The standard output's program waits for its proof in the system's directory for temporary
// files (TMPDIR, on Windows TMP), never in the working directory or the root of a drive, and
// nothing of it is left there afterwards: written, refused or cut short by a part.
TEST_F(PrepTest, StandardOutputLeavesNoTemporaryFile) {
  tvx_test::TempDir temp;
  ASSERT_FALSE(temp.path().empty());
  const char* kVars[] = {"TMPDIR", "TMP", "TEMP"};
  std::string old[3];
  for (int i = 0; i < 3; i++) {
    const char* v = std::getenv(kVars[i]);
    old[i] = v != nullptr ? v : "";
    setenv(kVars[i], temp.path().c_str(), 1);
  }
  struct Case {
    const char* input;
    int status;
  };
  const Case kCases[] = {
      {"G0 X1\nM2\n", 0},
      {"G0 X1\nG28\nM2\n", 1},
      {"G0 X1\nT2 M6\nG0 X2\nM2\n", 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.input);
    const PrepResult r = Convert(c.input);
    EXPECT_EQ(r.status, c.status) << r.report;
    if (c.status == 0) {
      EXPECT_EQ(r.out, "N1 G00 X0 Y0 Z0\r\nN2 G00 X1.0001\r\nN3 M02\r\n");
    }
    EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
    EXPECT_EQ(Files(), std::vector<std::string>{"in.nc"});
  }
  for (int i = 0; i < 3; i++) {
    if (old[i].empty()) {
      unsetenv(kVars[i]);
    } else {
      setenv(kVars[i], old[i].c_str(), 1);
    }
  }
}

// Bad input: every reason names its line, nothing is written, nothing hangs.
TEST_F(PrepTest, BinaryJunk) {
  std::string junk;
  unsigned v = 12345;
  for (int i = 0; i < 200000; i++) {
    v = v * 1103515245u + 12345u;
    junk.push_back(static_cast<char>(v >> 16));
  }
  const PrepResult r = Convert(junk, ConvertOptions(), "out.nc");
  EXPECT_EQ(r.status, 1);
  const std::vector<std::string> rep = Report(r);
  ASSERT_GE(rep.size(), 3u);
  EXPECT_EQ(rep[0].rfind(":1: ", 0), 0u) << rep[0];
  EXPECT_EQ(rep[rep.size() - 2].rfind(": ... and ", 0), 0u) << rep[rep.size() - 2];
  EXPECT_EQ(Files(), std::vector<std::string>{"in.nc"});
}

TEST_F(PrepTest, NulBytes) {
  const PrepResult r =
      Convert(std::string("G0 X1\nG0 X2\0Y3\nM2\n", 18), ConvertOptions(), "out.nc");
  EXPECT_EQ(r.status, 1);
  const std::vector<std::string> rep = Report(r);
  ASSERT_FALSE(rep.empty());
  EXPECT_EQ(rep[0], ":2: it holds a NUL byte (this is not a text file)");
  EXPECT_EQ(Files(), std::vector<std::string>{"in.nc"});
}

TEST_F(PrepTest, LinesOfMegabytes) {
  const std::string huge(3 << 20, 'X');
  const PrepResult r = Convert("G0 X1\n" + huge + "\nM2\n", ConvertOptions(), "out.nc");
  EXPECT_EQ(r.status, 1);
  const std::vector<std::string> rep = Report(r);
  ASSERT_FALSE(rep.empty());
  EXPECT_EQ(rep[0], ":2: the line is longer than 1048576 bytes: this is not a G-code text");
  // A long comment within the bound is read as any comment.
  const PrepResult c = Convert("G0 X1 (" + std::string(900000, 'c') + ")\nM2\n");
  EXPECT_EQ(c.status, 0) << c.report.substr(0, 300);
}

TEST_F(PrepTest, CheckOfBadInput) {
  Write("junk.nc", std::string("\0\x01\xff(((\n#\n", 9));
  const PrepResult r = Check("junk.nc");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.report.find(": no M02: the run never ends"), std::string::npos) << r.report;
}

}  // namespace
