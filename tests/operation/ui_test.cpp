// ui_test.cpp — the program file per mode: File_Proc and FileOpen_Proc open it in
// Open_Mode, close it in Close_Mode and leave it in every other mode.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gui/gui_test.h"
#include "op_fixture.h"
#include "ui.h"

namespace {

class UiTest : public OpTest {
 protected:
  void SetUp() override {
    OpTest::SetUp();
    // Every test works inside dir_, so the test stops at once if the temporary directory could not
    // be made.
    ASSERT_TRUE(dir_.ok());
  }
  void TearDown() override {
    // Closing any handle a test left open frees the file for the next test. Resetting to nullptr
    // restores the never-opened state that CloseModeWithNoProgramClosesNothing relies on.
    if (Held()) CloseHandle(GD.hFile);
    GD.hFile = nullptr;
  }
  // nullptr means nothing was opened and INVALID_HANDLE_VALUE means closed or failed; neither
  // counts as holding the file.
  bool Held() const { return GD.hFile != nullptr && GD.hFile != INVALID_HANDLE_VALUE; }
  // Whether nobody holds the file: an exclusive open of it succeeds.
  static bool Free(const char* name) {
    // Share mode 0 asks for exclusive access, so the call fails while any other handle to the file
    // is open, and also when the file is missing.
    HANDLE h =
        CreateFileA(name, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
  }
  // Reader fields that an open resets, and those it keeps.
  void Dirty() {
    // The fields set from here through D are the ones a successful open resets to 0. Np, S, X, Y,
    // Z, F, Time and high_status must survive the open.
    GD.fp = 77;
    GD.No = 3;
    GD.close = 1;
    GD.open = 0;
    for (int i = 0; i < nGMax; i++) GD.G[i] = 40 + i;
    GD.T = GD.M = GD.P = GD.H = GD.D = 9;
    GD.Np = 12;
    GD.S = 1500;
    GD.X = 1;
    GD.Y = 2;
    GD.Z = 3;
    GD.F = 82;
    GD.Time = 61.5;
    Mode.high_status = Wait_Status;
  }
  TempDir dir_;
};

TEST_F(UiTest, FixedFileOpenSucceeds) {
  op_write_file("test.txt", "N1 M02 \n");
  // Dirty runs first so the test can tell the fields the open resets from the ones it keeps.
  Dirty();
  Mode.mode = Open_Mode;
  EXPECT_EQ(FileOpen_Proc(&GD, &Mode, hWnd, &OprStr), 0);
  EXPECT_EQ(op_lines(OprStr), (std::vector<std::string>{" GcodeFile Open Start", "gcfile open",
                                                        " GcodeFile Open Success", "Ready_Mode"}));
  EXPECT_EQ(Mode.mode, Ready_Mode);
  EXPECT_EQ(Mode.high_status, Wait_Status);  // kept
  EXPECT_TRUE(Held());
  EXPECT_STREQ(GD.FileName, "test.txt");
  // 8 is the length of "N1 M02 \n".
  EXPECT_EQ(GD.fpfinal, 8u);
  EXPECT_EQ(GD.open, 1);
  EXPECT_EQ(GD.close, 0);
  EXPECT_EQ(GD.fp, 0u);
  EXPECT_EQ(GD.No, 0);
  for (int g : GD.G) EXPECT_EQ(g, 0);
  EXPECT_EQ(GD.T, 0);
  EXPECT_EQ(GD.M, 0);
  EXPECT_EQ(GD.P, 0);
  EXPECT_EQ(GD.H, 0);
  EXPECT_EQ(GD.D, 0);
  // Kept from the previous program.
  EXPECT_EQ(GD.Np, 12);
  EXPECT_EQ(GD.S, 1500);
  EXPECT_EQ(GD.X, 1);
  EXPECT_EQ(GD.Y, 2);
  EXPECT_EQ(GD.Z, 3);
  EXPECT_EQ(GD.F, 82);
  EXPECT_EQ(GD.Time, 61.5);
  EXPECT_FALSE(Free("test.txt"));  // held without sharing
}

TEST_F(UiTest, FixedFileOpenFails) {
  Dirty();
  // No test.txt was written, so the fixed-name open fails.
  GD.hFile = INVALID_HANDLE_VALUE;
  // The snapshot covers every byte of GD; a failed open must leave all of them as they were and
  // only drop the mode to Close_Mode.
  GcodeData before = GD;
  Mode.mode = Open_Mode;
  FileOpen_Proc(&GD, &Mode, hWnd, &OprStr);
  EXPECT_EQ(op_lines(OprStr),
            (std::vector<std::string>{" GcodeFile Open Start", " GcodeFile Open Failed"}));
  EXPECT_EQ(Mode.mode, Close_Mode);
  EXPECT_EQ(std::memcmp(&before, &GD, sizeof GD), 0);
}

TEST_F(UiTest, CloseModeClosesOnce) {
  op_write_file("test.txt", "N1 M02 \n");
  Mode.mode = Open_Mode;
  FileOpen_Proc(&GD, &Mode, hWnd, &OprStr);
  ASSERT_TRUE(Held());
  // Emptying the output here makes head 0 at the end prove that the later calls wrote nothing.
  StrInit(&OprStr);
  Mode.mode = Close_Mode;
  File_Proc(&GD, &Mode, hWnd, &OprStr);
  // A close leaves INVALID_HANDLE_VALUE, not nullptr, and releases the file.
  EXPECT_EQ(GD.hFile, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(Free("test.txt"));
  for (int i = 0; i < 3; i++) {  // further keys in Close_Mode close nothing
    File_Proc(&GD, &Mode, hWnd, &OprStr);
    FileOpen_Proc(&GD, &Mode, hWnd, &OprStr);
    EXPECT_EQ(GD.hFile, INVALID_HANDLE_VALUE);
  }
  EXPECT_EQ(OprStr.head, 0);
  EXPECT_EQ(Mode.mode, Close_Mode);
}

TEST_F(UiTest, CloseModeWithNoProgramClosesNothing) {
  Mode.mode = Close_Mode;
  File_Proc(&GD, &Mode, hWnd, &OprStr);
  // A never-opened nullptr stays nullptr; Close_Mode does not turn it into INVALID_HANDLE_VALUE.
  EXPECT_EQ(GD.hFile, nullptr);
}

TEST_F(UiTest, OtherModesLeaveTheProgramAlone) {
  op_write_file("test.txt", "N1 M02 \n");
  Mode.mode = Open_Mode;
  FileOpen_Proc(&GD, &Mode, hWnd, &OprStr);
  ASSERT_TRUE(Held());
  HANDLE h = GD.hFile;
  StrInit(&OprStr);
  // 0 matches no named mode and covers an unknown value.
  const int kModes[] = {Ready_Mode, Run_Mode, Simulation_Mode, Debug_Mode, Init_Mode, 0};
  for (int m : kModes) {
    Mode.mode = m;
    File_Proc(&GD, &Mode, hWnd, &OprStr);
    FileOpen_Proc(&GD, &Mode, hWnd, &OprStr);
    EXPECT_EQ(GD.hFile, h);
    EXPECT_EQ(Mode.mode, m);
  }
  EXPECT_EQ(OprStr.head, 0);
}

// The keyword open while a program is still open: the open closes the held program first,
// so the same file opens again and no handle is left behind to lock it.
TEST_F(UiTest, OpenWhileAProgramIsHeldClosesItFirst) {
  op_write_file("test.txt", "N1 M02 \n");
  Mode.mode = Open_Mode;
  FileOpen_Proc(&GD, &Mode, hWnd, &OprStr);
  ASSERT_TRUE(Held());
  Mode.mode = Open_Mode;
  FileOpen_Proc(&GD, &Mode, hWnd, &OprStr);
  EXPECT_EQ(Mode.mode, Ready_Mode);
  ASSERT_TRUE(Held());
  // The test closes the second handle itself and marks it invalid so TearDown does not close it
  // again. Free can then succeed only if the first handle was released too.
  CloseHandle(GD.hFile);
  GD.hFile = INVALID_HANDLE_VALUE;
  EXPECT_TRUE(Free("test.txt"));  // the first handle did not leak
}

TEST_F(UiTest, DialogOpenSucceeds) {
#ifdef _WIN32
  GTEST_SKIP() << "the file dialog answers itself only on the Linux layer";
#endif
  ASSERT_TRUE(tvx_gui_ensure_app());
  op_write_file("chosen.txt", "N1 G01 X1. \n");
  std::string path = dir_.path() + "/chosen.txt";
  tvx_set_autoclose_dialogs(50);
  // The dialog answers with this absolute path. Resetting autoclose to -1 straight after the call
  // keeps the setting from reaching later tests.
  tvx_set_file_dialog_answer(path);
  Mode.mode = Open_Mode;
  File_Proc(&GD, &Mode, hWnd, &OprStr);
  tvx_set_autoclose_dialogs(-1);
  EXPECT_EQ(op_lines(OprStr), (std::vector<std::string>{" GcodeFile Open Start", "gcfile open",
                                                        " GcodeFile Open Success", "Ready_Mode"}));
  EXPECT_EQ(Mode.mode, Ready_Mode);
  EXPECT_TRUE(Held());
  EXPECT_EQ(std::string(GD.FileName), path);
}

TEST_F(UiTest, DialogCancelledFails) {
#ifdef _WIN32
  GTEST_SKIP() << "the file dialog answers itself only on the Linux layer";
#endif
  ASSERT_TRUE(tvx_gui_ensure_app());
  tvx_set_autoclose_dialogs(50);
  // An empty answer cancels the dialog: the open fails, the mode drops to Close_Mode and no file
  // is held.
  tvx_set_file_dialog_answer("");
  Mode.mode = Open_Mode;
  File_Proc(&GD, &Mode, hWnd, &OprStr);
  tvx_set_autoclose_dialogs(-1);
  EXPECT_EQ(op_lines(OprStr),
            (std::vector<std::string>{" GcodeFile Open Start", " GcodeFile Open Failed"}));
  EXPECT_EQ(Mode.mode, Close_Mode);
  EXPECT_FALSE(Held());
}

}  // namespace
