// keys_test.cpp — keys typed to the main window and into its edit boxes: the hand confirmation,
// the command box's echo and title, EN_CHANGE from the generator boxes, the keywords that open
// the file dialog and the settings dialog, and the debug keys.
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui_test.h"
#include "session.h"

namespace {

using wt::LastLine;

std::string Title() {
  char t[256] = {0};
  GetWindowTextA(hWnd, t, sizeof t);
  return t;
}

TEST(Keys, NextConfirmsByHandOnlyInOneCase) {
  wt::TempDir dir;
  wt::RunSession({dir.path(), {{"TARVEX_COM4", dir.file("none")}}}, [&] {
    // The receive thread sets the flag at its start; begin from a cleared one.
    ASSERT_TRUE(wt::WaitFor([] { return wt::ConfirmSet() == 1; }, 3000));
    wt::SetConfirmSet(0);
    for (const char* word : {"Next ", "nEXT ", "nexts ", "ne xt "}) {
      wt::TypeToWindow(word);
      EXPECT_EQ(0, wt::ConfirmSet()) << word;
      EXPECT_EQ(0, Mode.Cmdi);
    }
    wt::TypeToWindow("next ");
    EXPECT_EQ(1, wt::ConfirmSet());
    EXPECT_EQ(Close_Mode, Mode.mode) << "typed to the window, next only confirms";
    EXPECT_EQ(Status_0, Mode.high_status);
    EXPECT_STREQ("", Mode.CmdBuf);
    wt::SetConfirmSet(0);
    wt::TypeToWindow("NEXT\r");
    EXPECT_EQ(1, wt::ConfirmSet());
    EXPECT_EQ('\r', UI.KeyBuf[0]);

    wt::SetConfirmSet(0);
    wt::TypeInto(13, "next ");
    EXPECT_EQ(1, wt::ConfirmSet());
    EXPECT_EQ(Run_Mode, Mode.mode) << "in the command box, next also runs";
    EXPECT_EQ(Run_Status, Mode.high_status);
    EXPECT_EQ("next ", Title());
    EXPECT_TRUE(wt::EndsWith(&OprStr, {"next ", "str", "next "}));
  });
}

TEST(Keys, CommandBoxEchoAndChangesFromTheGeneratorBoxes) {
  wt::TempDir dir;
  wt::RunSession({dir.path(), {{"TARVEX_COM4", dir.file("none")}}}, [&] {
    wt::TypeInto(13, "a");
    EXPECT_TRUE(wt::EndsWith(&OprStr, {"a", "str", "a"}));
    EXPECT_EQ("a", Title());
    EXPECT_STREQ("a", Mode.CmdBuf);
    // A change in a number box runs the command box's handling again, with its last letter.
    wt::TypeInto(1001, "1");
    EXPECT_TRUE(wt::EndsWith(&OprStr, {"a", "str", "a"}));
    EXPECT_STREQ("aa", Mode.CmdBuf);
    EXPECT_EQ(2, Mode.Cmdi);
    // Deleting the only character hands nothing on.
    QTest::keyClick(wt::ControlWidget(13), Qt::Key_Backspace);
    EXPECT_TRUE(wt::EndsWith(&OprStr, {"", "str", ""}));
    EXPECT_EQ("", Title());
    EXPECT_STREQ("aa", Mode.CmdBuf);
    // The typed command shows after "Command:" on the next display tick.
    wt::Pump(150);
  });
}

TEST(Keys, InitFromTheCommandBoxWaitsForAKeyToTheWindow) {
  wt::TempDir dir;
  wt::RunSession({dir.path(), {{"TARVEX_COM4", dir.file("none")}}}, [&] {
    wt::TypeInto(13, "init ");
    EXPECT_EQ(Init_Mode, Mode.mode);
    EXPECT_EQ(nullptr, tvx_find_dialog(101));
    wt::TypeToWindow("x");
    EXPECT_NE(nullptr, tvx_find_dialog(101));
    EXPECT_EQ("hDlg Opened", LastLine(&OprStr));
    EXPECT_EQ(Close_Mode, Mode.mode);
    EXPECT_EQ(88u, wt::ReadFile(dir.file("range.txt")).size());
  });
}

TEST(Keys, OpenTypedToTheWindowShowsTheFileDialog) {
  wt::TempDir dir;
  wt::RunSession({dir.path(), {{"TARVEX_COM4", dir.file("none")}}}, [&] {
    tvx_set_file_dialog_answer("");  // cancel
    tvx_set_autoclose_dialogs(100);
    int before = tvx_file_dialog_count();
    wt::TypeToWindow("open ");
    EXPECT_EQ(before + 1, tvx_file_dialog_count());
    EXPECT_TRUE(wt::EndsWith(&OprStr, {" GcodeFile Open Start", " GcodeFile Open Failed"}));
    EXPECT_EQ(Close_Mode, Mode.mode);
  });
}

TEST(Keys, DebugKeysReachTheBoard) {
  wt::TempDir dir;
  wt::WriteFile(dir.file("test.txt"), "N1 G01 X1. Y2. F100. \nN2 M02 \n");
  wt::Board board(dir.path(), "board");
  ASSERT_TRUE(board.ok());
  wt::RunSession({dir.path(), {{"TARVEX_COM4", board.pty()}}}, [&] {
    ASSERT_TRUE(wt::Click(26));  // the lower Open: "test.txt"
    ASSERT_EQ(Ready_Mode, Mode.mode);
    wt::TypeToWindow("debug ");
    ASSERT_EQ(Debug_Mode, Mode.mode);
    wt::TypeToWindow("p");
    EXPECT_EQ(" p press", LastLine(&OprStr));
    EXPECT_EQ('p', UI.KeyBuf[0]);
    wt::TypeToWindow("m");
    ASSERT_TRUE(board.WaitItems("frame", 1, 3000));
    EXPECT_EQ("motor_on", wt::Field(board.Items("frame")[0], "name"));
    wt::TypeToWindow(" ");  // ends the typed command; "pm" is no keyword
    EXPECT_EQ(Debug_Mode, Mode.mode);
    wt::TypeToWindow("CLOSE ");
    EXPECT_EQ(Close_Mode, Mode.mode);
  });
}

}  // namespace
