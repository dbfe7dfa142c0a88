// generator_panel_test.cpp — the generator panel's Generate: a program with numbers the reader
// cannot read refused, a held or simulated "test.txt" never replaced under the program that
// reads it, and each refusal told in the operation pane, the last program left as it was.
#include <gtest/gtest.h>

#include <string>

#include "session.h"

namespace {

using tvx_test::WorkedExample;
using wt::LastLine;

// The panel's eight boxes, X length first, as the operator fills them.
void Fill(const char* const (&texts)[8]) {
  const int ids[8] = {1001, 15, 16, 17, 18, 19, 20, 21};
  for (int i = 0; i < 8; i++) {
    SetWindowTextA(GetDlgItem(hWnd, ids[i]), "");
    wt::TypeInto(ids[i], texts[i]);
  }
}

const char* const kWorked[8] = {"10", "1", "2", "1", "6", "1", "1.5", "1"};
const char* const kOther[8] = {"3", "1", "1", "1", "2", "1", "1", "1"};

// The worked example generated and opened as the program file.
void Generate_And_Open_The_Worked_Example(const wt::TempDir& dir) {
  Fill(kWorked);
  ASSERT_TRUE(wt::Click(24));  // Generate
  ASSERT_EQ(WorkedExample(), wt::ReadFile(dir.file("test.txt")));
  ASSERT_TRUE(wt::Click(26));  // Open: "test.txt"
  ASSERT_EQ(Ready_Mode, Mode.mode);
}

// The worked example generated and opened; then a new panel generated while "test.txt" is the
// open program: the open program stays, the pane says why, and the X length is not echoed as
// if generated. Stop closes the program, and Generate then writes the new one.
TEST(GeneratorPanel, GenerateWhileTheProgramIsOpenIsRefused) {
  wt::TempDir dir;
  wt::RunSession({dir.path(), {{"TARVEX_COM4", dir.file("none")}}}, [&] {
    Generate_And_Open_The_Worked_Example(dir);

    Fill(kOther);
    ASSERT_TRUE(wt::Click(24));
    EXPECT_EQ("Generate Failed: test.txt is the open program", LastLine(&OprStr));
    EXPECT_EQ("10.", LastLine(&Sdata)) << "no echo of a program not written";
    EXPECT_EQ(WorkedExample(), wt::ReadFile(dir.file("test.txt")));
    EXPECT_FALSE(wt::FileExists(dir.file("test.txt.tmp")));
    EXPECT_EQ(Ready_Mode, Mode.mode) << "the open program is still the one to run";

    ASSERT_TRUE(wt::Click(27));  // Stop: the program file closes
    ASSERT_TRUE(wt::Click(24));
    EXPECT_EQ("3.", LastLine(&Sdata));
    EXPECT_NE(WorkedExample(), wt::ReadFile(dir.file("test.txt")));
  });
}

// A simulation of "test.txt" closes the file during each segment and reopens it by name:
// Generate then would have it read on in another program. It is refused the same way.
TEST(GeneratorPanel, GenerateDuringASimulationOfTheProgramIsRefused) {
  wt::TempDir dir;
  wt::RunSession({dir.path(), {{"TARVEX_COM4", dir.file("none")}}}, [&] {
    Generate_And_Open_The_Worked_Example(dir);
    Fill(kOther);
    wt::TypeToWindow("simul ");
    ASSERT_EQ(Simulation_Mode, Mode.mode);
    ASSERT_TRUE(wt::WaitFor([] { return GD.hFile == INVALID_HANDLE_VALUE; }, 5000))
        << "the simulation closes its program during a segment";
    ASSERT_TRUE(wt::Click(24));
    EXPECT_EQ("Generate Failed: test.txt is the open program", LastLine(&OprStr));
    EXPECT_EQ(WorkedExample(), wt::ReadFile(dir.file("test.txt")));
  });
}

// A number whose whole part does not fit the reader's nine characters refuses the program,
// and so does a phase of more strokes than a program may hold; the pane says why, and the
// last program stays.
TEST(GeneratorPanel, ANumberTheReaderCannotReadRefusesTheProgram) {
  wt::TempDir dir;
  wt::RunSession({dir.path(), {{"TARVEX_COM4", dir.file("none")}}}, [&] {
    Fill(kWorked);
    ASSERT_TRUE(wt::Click(24));
    const char* const huge[8] = {"10", "1", "1", "1", "2e9", "1", "1", "1"};
    Fill(huge);
    ASSERT_TRUE(wt::Click(24));
    EXPECT_EQ("Generate Failed: 2.e+009 too long", LastLine(&OprStr));
    EXPECT_EQ("10.", LastLine(&Sdata));
    EXPECT_EQ(WorkedExample(), wt::ReadFile(dir.file("test.txt")));
    const char* const dense[8] = {"1000", "1", "0.001", "0.001", "1", "1", "1", "1"};
    Fill(dense);
    ASSERT_TRUE(wt::Click(24));
    EXPECT_EQ("Generate Failed: too many strokes", LastLine(&OprStr));
    EXPECT_EQ("10.", LastLine(&Sdata));
    EXPECT_EQ(WorkedExample(), wt::ReadFile(dir.file("test.txt")));
  });
}

}  // namespace
