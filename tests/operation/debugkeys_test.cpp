// debugkeys_test.cpp — the debug keys: the exact bytes on a pseudo-terminal and the lines.
#include <stdlib.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "debugkeys.h"
#include "op_fixture.h"
#include "pty_helper.h"

namespace {

// Each test opens port 4 onto a pseudo-terminal, so every byte a key sends can be read back
// exactly from the master side.
class DebugKeysTest : public OpTest {
 protected:
  void SetUp() override {
    OpTest::SetUp();
    ASSERT_TRUE(dir_.ok());
    ASSERT_TRUE(pty_.ok);
    // The environment variable points port 4 at the pseudo-terminal's slave device.
    setenv("TARVEX_COM4", pty_.pty.slave_path.c_str(), 1);
    UI.hComm = OpenCommPort(9600, 4, hWnd, &Sdata);
    ASSERT_NE(UI.hComm, INVALID_HANDLE_VALUE);
    // Sdata starts empty, so the later Sdata.head checks show that no key wrote to the data pane.
    StrInit(&Sdata);
  }
  // Closes only handles that were actually opened, then nulls them for the next test.
  void TearDown() override {
    if (UI.hComm != nullptr && UI.hComm != INVALID_HANDLE_VALUE) CloseHandle(UI.hComm);
    UI.hComm = nullptr;
    if (GD.hFile != nullptr && GD.hFile != INVALID_HANDLE_VALUE) CloseHandle(GD.hFile);
    GD.hFile = nullptr;
  }
  // Places one key in KeyBuf[0]; Debug_Proc returns 0 for every key these tests press.
  void Key(char k) {
    UI.KeyBuf[0] = k;
    EXPECT_EQ(Debug_Proc(&GD, &Point, &UI, hWnd, &OprStr), 0);
  }
  // Takes every byte waiting at the master side, so each call returns only what was sent since the
  // previous call.
  std::string Sent() { return pty_drain(pty_.pty.master); }
  // Writes the program text to a file in the temporary directory and opens it for GD. fpfinal is
  // set to the file's size.
  void Program(const std::string& text) {
    op_write_file("prog.txt", text);
    GD.hFile = CreateFileA("prog.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(GD.hFile, INVALID_HANDLE_VALUE);
    GD.fpfinal = GetFileSize(GD.hFile, nullptr);
  }
  TempDir dir_;
  ScopedPty pty_;
};

struct KeyCase {
  char key;
  std::string bytes;
  std::vector<std::string> lines;
};

// Each key has an exact frame and exact lines. p writes a line but sends nothing, t sends one byte
// and writes nothing, and n does neither.
TEST_F(DebugKeysTest, FramesAndLinesOfTheKeys) {
  const KeyCase kCases[] = {
      {'i', std::string("\x03\x69\x08", 3), {"i press"}},
      {'w', std::string("\x03\x77\x16", 3), {" w press"}},
      {'p', "", {" p press"}},
      {'t', std::string("\x74", 1), {}},
      {'m', std::string("\x05\x6d\x01\x64\x69", 5), {}},
      {'s', std::string("\x04\x6d\x73\x7f", 4), {}},
      {'n', "", {}},
  };
  for (const KeyCase& c : kCases) {
    SCOPED_TRACE(c.key);
    StrInit(&OprStr);
    Key(c.key);
    EXPECT_EQ(Sent(), c.bytes);
    EXPECT_EQ(op_lines(OprStr), c.lines);
    // No key writes to the data pane.
    EXPECT_EQ(Sdata.head, 0);
  }
}

// MotorOn and MotorOff send the same frames as keys m and s.
TEST_F(DebugKeysTest, MotorFramesDirectly) {
  MotorOn(&UI);
  EXPECT_EQ(Sent(), std::string("\x05\x6d\x01\x64\x69", 5));
  MotorOff(&UI);
  EXPECT_EQ(Sent(), std::string("\x04\x6d\x73\x7f", 4));
}

// Key i sets fp and close back to 0 and leaves the rest alone, so the next g starts reading from
// the first block.
TEST_F(DebugKeysTest, KeyIRewindsTheProgramOnly) {
  Program("N5 G00 X1\r\n");
  GD.fp = 9;
  GD.close = 1;
  Key('i');
  EXPECT_EQ(GD.fp, 0u);
  EXPECT_EQ(GD.close, 0);
  // Drains the frame from i, so the final check sees only what g sent.
  Sent();
  // The next g reads the program's first block.
  StrInit(&OprStr);
  Key('g');
  std::vector<std::string> lines = op_lines(OprStr);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "N5 G00 X1");
  EXPECT_EQ(lines.back(), "g press");
  EXPECT_EQ(GD.Np, 5);
  EXPECT_EQ(Sent(), "");
}

// Key g is the reader's debug twin followed by "g press".
TEST_F(DebugKeysTest, KeyGReadsOneBlockWithGPas) {
  Program("N5 G00 X1 \r\nN6 G01 Y2 \r\n");
  // The records are saved so that GPas can later start from exactly the state the key started
  // from. Both results are then compared byte for byte.
  GcodeData gd = GD;
  Coord point = Point;
  Key('g');
  std::vector<std::string> by_key = op_lines(OprStr);
  GcodeData gd_key = GD;
  Coord point_key = Point;

  GD = gd;
  Point = point;
  StrInit(&OprStr);
  GPas(&GD, &Point, &UI, hWnd, &OprStr);
  std::vector<std::string> direct = op_lines(OprStr);
  direct.push_back("g press");
  EXPECT_EQ(by_key, direct);
  EXPECT_EQ(std::memcmp(&gd_key, &GD, sizeof GD), 0);
  EXPECT_EQ(std::memcmp(&point_key, &Point, sizeof Point), 0);
  EXPECT_EQ(Point.F, 400.0);  // the debug read's rapid feed
}

// Key c is the debug transfer of the machine record, nothing more.
TEST_F(DebugKeysTest, KeyCRunsTheDebugTransfer) {
  // Gives the record nonzero values, presses c, then restores the record and calls trcoord
  // directly. The frames, lines and record must match.
  Point.x0 = 1;
  Point.tx = 4;
  Point.ty = -2;
  Point.F = 600;
  Coord point = Point;
  Key('c');
  std::string by_key = Sent();
  std::vector<std::string> lines_key = op_lines(OprStr);
  Coord point_key = Point;
  EXPECT_FALSE(by_key.empty());

  Point = point;
  StrInit(&OprStr);
  trcoord(&Point, &UI, hWnd, &OprStr);
  EXPECT_EQ(Sent(), by_key);
  EXPECT_EQ(op_lines(OprStr), lines_key);
  EXPECT_EQ(std::memcmp(&point_key, &Point, sizeof Point), 0);
}

// Key n copies xt, yt and zt into x0, y0 and z0 and sends nothing.
TEST_F(DebugKeysTest, KeyNMovesToTheDebugTarget) {
  Point.x0 = 5;
  Point.y0 = 6;
  Point.z0 = 7;
  Key('n');  // before any transfer the target is still 0, 0, 0
  EXPECT_EQ(Point.x0, 0);
  EXPECT_EQ(Point.y0, 0);
  EXPECT_EQ(Point.z0, 0);
  Point.xt = 1.5;
  Point.yt = -2.5;
  Point.zt = 3.5;
  Key('n');
  EXPECT_EQ(Point.x0, 1.5);
  EXPECT_EQ(Point.y0, -2.5);
  EXPECT_EQ(Point.z0, 3.5);
  EXPECT_EQ(Sent(), "");
}

// The program is open and several fields are nonzero, so any reset or move made by an ignored key
// would change the byte comparisons.
TEST_F(DebugKeysTest, CapitalsAndOtherKeysDoNothing) {
  Program("N5 G00 X1 \r\n");
  GD.fp = 3;
  GD.close = 1;
  Point.xt = 9;
  const char kKeys[] = "GIWPCNTMSaxz1 \r\x08";
  GcodeData gd = GD;
  Coord point = Point;
  for (const char* k = kKeys; *k != 0; k++) Key(*k);
  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(OprStr.head, 0);
  EXPECT_EQ(Sdata.head, 0);
  EXPECT_EQ(std::memcmp(&gd, &GD, sizeof GD), 0);
  EXPECT_EQ(std::memcmp(&point, &Point, sizeof Point), 0);
}

// With no port, the frames vanish but keys i and w still write their lines.
TEST_F(DebugKeysTest, PortNotOpenSwallowsTheFramesButNotTheLines) {
  CloseHandle(UI.hComm);
  UI.hComm = nullptr;
  Key('i');
  Key('w');
  Key('t');
  Key('m');
  Key('s');
  EXPECT_EQ(op_lines(OprStr), (std::vector<std::string>{"i press", " w press"}));
  EXPECT_EQ(Sent(), "");
}

}  // namespace
