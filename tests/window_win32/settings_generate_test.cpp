// settings_generate_test.cpp — the Windows program's settings dialog, generator panel and
// settings file as the operator meets them: CHANGE taking over the decimal numbers edited and
// nothing else, boxes that are no number named and kept, a port that fails keeping the old
// one for both directions, Generate refused while "test.txt" is the open program, and a
// settings file that cannot be read kept rather than saved over.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dialog_values.h"
#include "resource.h"
#include "session.h"
#include "window_expect.h"

namespace {

#ifndef TARVEX_NO_PORT

using tvx_test::BoxText;
using tvx_test::kRoundTrip;
using tvx_test::kTyped;
using tvx_test::kValueBoxes;
using ws::LastLine;

// CHANGE as its click sends it: the whole wParam is the id, notification 0.
void Change(HWND dlg) {
  SendMessageA(dlg, WM_COMMAND, ID_CHANGE, 0);
}

HWND OpenDialog() {
  ws::TypeToWindow("init ");
  HWND dlg = nullptr;
  ws::Locked([&] { dlg = hDlg; });
  return dlg;
}

double Field(int i) {
  double v = 0;
  ws::Locked([&] {
    const double f[11] = {Point.x0,   Point.y0,   Point.z0,   Point.xmin, Point.xmax, Point.ymin,
                          Point.ymax, Point.zmin, Point.zmax, Point.F,    Point.Accel};
    v = f[i];
  });
  return v;
}

// Unedited boxes give back the file's very values; edited ones are read as the decimal
// numbers they read as; boxes that are no number keep their fields and are named.
TEST(SettingsDialog, ChangeTakesTheDecimalNumbersTypedAndNamesTheRest) {
  ws::TempDir dir;
  ws::WriteFile(dir.file("range.txt"), ws::RangeBytes(kRoundTrip));
  ws::Session s(dir.path());
  ASSERT_TRUE(s.ok());
  HWND dlg = OpenDialog();
  ASSERT_NE(nullptr, dlg);
  EXPECT_EQ("5.e-002", BoxText(dlg, IDC_X));
  Change(dlg);
  for (int i = 0; i < 11; i++) EXPECT_EQ(kRoundTrip[i], Field(i)) << "box " << i;
  EXPECT_EQ(ws::RangeBytes(kRoundTrip), ws::ReadFile(dir.file("range.txt")));

  for (int i = 0; i < 11; i++) SetDlgItemTextA(dlg, kValueBoxes[i], kTyped[i].text);
  Change(dlg);
  for (int i = 0; i < 11; i++) EXPECT_EQ(kTyped[i].value, Field(i)) << kTyped[i].text;

  const char* const bad[3] = {"abc", "-77abc", "1e999"};
  for (int i = 0; i < 3; i++) SetDlgItemTextA(dlg, kValueBoxes[i], bad[i]);
  SetDlgItemTextA(dlg, IDC_Com, "4x");
  Change(dlg);
  for (int i = 0; i < 3; i++) EXPECT_EQ(kTyped[i].value, Field(i)) << bad[i];
  EXPECT_TRUE(ws::EndsWith(&OprStr, {"Xpoint: not a number, kept", "Ypoint: not a number, kept",
                                     "Zpoint: not a number, kept", "Com: not a number, kept"}));
}

// CHANGE with an empty, a zero and a missing port keeps port 4 in use for both directions:
// the jog reaches the board and its reply is read.
TEST(SettingsDialog, APortThatFailsKeepsTheOldOne) {
  ws::Board board;
  ASSERT_TRUE(board.ok()) << "the runner gives this suite a board on COM4";
  ws::TempDir dir;
  ws::Session s(dir.path());
  ASSERT_TRUE(s.ok());
  HANDLE port = nullptr, read = nullptr;
  ws::Locked([&] { port = UI.hComm, read = hComm; });
  ASSERT_NE(nullptr, port);
  ASSERT_EQ(port, read);
  ASSERT_TRUE(ws::WaitReceiveThreadPolling());
  HWND dlg = OpenDialog();
  ASSERT_NE(nullptr, dlg);
  const struct {
    const char* com;
    bool opens;  // an open is tried, and fails
  } cases[] = {{"", false}, {"0", true}, {"9", true}, {"256", true}};
  size_t sent = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("Com \"") + c.com + "\"");
    SetDlgItemTextA(dlg, IDC_Com, c.com);
    const size_t lines = ws::Lines(&OprStr).size();
    Change(dlg);
    if (c.opens) {
      EXPECT_EQ("PORT OPEN FAILED", LastLine(&OprStr));
    } else {
      EXPECT_EQ(lines, ws::Lines(&OprStr).size()) << "no port line";
    }
    ws::Locked([&] {
      EXPECT_EQ(port, hComm);
      EXPECT_EQ(port, UI.hComm);
      UI.ConfirmSet = 0;
    });
    ws::Click(0);  // X(+)
    EXPECT_TRUE(board.WaitItems("axis_group", ++sent, 3000));
    EXPECT_TRUE(ws::WaitFor(
        [] {
          int set = 0;
          ws::Locked([&] { set = UI.ConfirmSet; });
          return set == 1;
        },
        3000))
        << "the board's reply is still read";
  }
}

// Generate while "test.txt" is the open program leaves it as it is and says why; after Stop
// it writes the new program.
TEST(GeneratorPanel, GenerateWhileTheProgramIsOpenIsRefused) {
  ws::TempDir dir;
  ws::Session s(dir.path());
  ASSERT_TRUE(s.ok());
  const int ids[8] = {1001, 15, 16, 17, 18, 19, 20, 21};
  const char* const worked[8] = {"10", "1", "2", "1", "6", "1", "1.5", "1"};
  const char* const other[8] = {"3", "1", "1", "1", "2", "1", "1", "1"};
  for (int i = 0; i < 8; i++) ws::SetText(ids[i], worked[i]);
  ws::Click(24);  // Generate
  ASSERT_EQ(tvx_test::WorkedExample(), ws::ReadFile(dir.file("test.txt")));
  ws::Click(26);  // Open
  for (int i = 0; i < 8; i++) ws::SetText(ids[i], other[i]);
  ws::Click(24);
  EXPECT_EQ("Generate Failed: test.txt is the open program", LastLine(&OprStr));
  EXPECT_EQ("10.", LastLine(&Sdata));
  ws::Click(27);  // Stop closes the program file
  EXPECT_EQ(tvx_test::WorkedExample(), ws::ReadFile(dir.file("test.txt")));
  ws::Click(24);
  EXPECT_EQ("3.", LastLine(&Sdata));
  EXPECT_NE(tvx_test::WorkedExample(), ws::ReadFile(dir.file("test.txt")));
}

const double kSettings[11] = {1.5, -2, 3, -10, 10, -20, 20, -30, 30, 600, 0.25};

// A settings file one byte short goes aside before the first save; the save then makes a new
// one beside it.
TEST(StartUpRange, AShortFileIsKeptAside) {
  ws::TempDir dir;
  const std::string short_file = ws::RangeBytes(kSettings).substr(0, 87);
  ws::WriteFile(dir.file("range.txt"), short_file);
  {
    ws::Session s(dir.path());
    ASSERT_TRUE(s.ok());
    EXPECT_TRUE(ws::EndsWith(
        &OprStr,
        {"Range File Open Error", "range.txt unread, kept as range.txt.bad", "PORT OPEN Success"}));
    ws::Click(101);  // X(stop) saves
  }
  EXPECT_EQ(short_file, ws::ReadFile(dir.file("range.txt.bad")));
  EXPECT_EQ(88u, ws::ReadFile(dir.file("range.txt")).size());
}

// A settings file held by another program cannot be read nor moved: it stays whole, and no
// save replaces it, also once the holder has let go.
TEST(StartUpRange, AHeldFileIsNotSavedOver) {
  ws::TempDir dir;
  const std::string whole = ws::RangeBytes(kSettings);
  const std::string file = dir.file("range.txt");
  ws::WriteFile(file, whole);
  HANDLE held = CreateFileA(file.c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
  ASSERT_NE(INVALID_HANDLE_VALUE, held);
  {
    ws::Session s(dir.path());
    ASSERT_TRUE(s.ok());
    EXPECT_TRUE(
        ws::EndsWith(&OprStr, {"Range File Open Error", "range.txt unread and kept: nothing saved",
                               "PORT OPEN Success"}));
    CloseHandle(held);
    ws::Watch watch;
    ASSERT_TRUE(watch.ok());
    ws::Click(101);  // X(stop) would save, and pauses: the machine tick would save again
    EXPECT_TRUE(ws::WaitTicks(Timer_Machine, 5)) << "the paused machine tick";
  }
  EXPECT_EQ(whole, ws::ReadFile(file));
}

#endif

}  // namespace
