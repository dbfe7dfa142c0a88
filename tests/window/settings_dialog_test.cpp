// settings_dialog_test.cpp — the settings dialog: opened by "init", filled from the machine
// record, CHANGE taking over the decimal numbers edited and nothing else, boxes that are no
// number named and kept, the settings file written, closing only on CLOSE, and CHANGE moving
// both port handles between pseudo-terminals or, when the new port fails, keeping the old.
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "commloop.h"
#include "dialog_values.h"
#include "gui_test.h"
#include "resource.h"
#include "session.h"

namespace {

using tvx_test::BoxText;
using tvx_test::kRoundTrip;
using tvx_test::kTyped;
using tvx_test::kValueBoxes;
using wt::LastLine;

void SetBox(HWND dlg, int id, const char* text) {
  QWidget* w = tvx_widget_of(GetDlgItem(dlg, id));
  ASSERT_NE(nullptr, w);
  SetDlgItemTextA(dlg, id, "");
  QTest::keyClicks(w, QString::fromUtf8(text));
}

void Press(HWND dlg, int id) {
  QWidget* w = tvx_widget_of(GetDlgItem(dlg, id));
  ASSERT_NE(nullptr, w);
  QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
}

TEST(SettingsDialog, FillChangeAndClose) {
  wt::TempDir dir;
  const double range[11] = {12.5, -3.5, 123456, -10, 10, -20, 20, -30, 30, 600, 0.05};
  wt::WriteFile(dir.file("range.txt"), wt::RangeBytes(range));
  wt::RunSession({dir.path(), {{"TARVEX_COM4", dir.file("none")}}}, [&] {
    wt::TypeToWindow("init ");
    EXPECT_EQ("hDlg Opened", LastLine(&OprStr));
    EXPECT_EQ(Close_Mode, Mode.mode);
    HWND dlg = tvx_find_dialog(IDD_DIALOG1);
    ASSERT_NE(nullptr, dlg);
    EXPECT_EQ(dlg, hDlg);
    EXPECT_EQ("12.5", BoxText(dlg, IDC_X));
    EXPECT_EQ("-3.5", BoxText(dlg, IDC_Y));
    EXPECT_EQ("1.2346e+005", BoxText(dlg, IDC_Z));
    EXPECT_EQ("600.", BoxText(dlg, IDC_Vel));
    EXPECT_EQ("5.e-002", BoxText(dlg, IDC_Acc));
    EXPECT_EQ("", BoxText(dlg, IDC_Com));

    wt::TypeToWindow("init ");  // while it is open: no second dialog
    EXPECT_EQ("LButton Clicked", LastLine(&OprStr));
    EXPECT_EQ(dlg, tvx_find_dialog(IDD_DIALOG1));

    // CHANGE with nothing edited changes nothing: the five-digit texts are not taken back,
    // and the empty Com box keeps the port as it is (here none); the file is saved.
    const std::vector<std::string> before = wt::Lines(&OprStr);
    Press(dlg, ID_CHANGE);
    EXPECT_EQ(before, wt::Lines(&OprStr)) << "no port opened, nothing to report";
    EXPECT_EQ(INVALID_HANDLE_VALUE, wt::ReadHandle());
    EXPECT_EQ(nullptr, UI.hComm);
    EXPECT_EQ(12.5, Point.x0);
    EXPECT_EQ(-3.5, Point.y0);
    EXPECT_EQ(123456.0, Point.z0);
    EXPECT_EQ(600.0, Point.F);
    EXPECT_EQ(0.05, Point.Accel);
    EXPECT_EQ(wt::RangeBytes(range), wt::ReadFile(dir.file("range.txt")));

    // A box that is no number leaves its field and is named.
    SetBox(dlg, IDC_Xmax, "  -77abc");
    Press(dlg, ID_CHANGE);
    EXPECT_EQ(10.0, Point.xmax);
    EXPECT_EQ("Xmax: not a number, kept", LastLine(&OprStr));

    // The close box and a button id with a notification leave it open; CLOSE closes it.
    SendMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(IsWindow(dlg));
    SendMessageA(dlg, WM_COMMAND, MAKELONG(ID_CLOSE, EN_CHANGE), 0);
    EXPECT_TRUE(IsWindow(dlg));
    Press(dlg, ID_CLOSE);
    EXPECT_FALSE(IsWindow(dlg));

    Point.x0 = 42.25;
    wt::TypeToWindow("init ");
    EXPECT_EQ("hDlg Opened", LastLine(&OprStr));
    HWND again = tvx_find_dialog(IDD_DIALOG1);
    ASSERT_NE(nullptr, again);
    EXPECT_EQ("42.25", BoxText(again, IDC_X)) << "a new dialog shows the values of now";
  });
}

// Sends an X(+) jog and tells whether the board received its group.
bool JogReaches(const wt::Board& b) {
  size_t before = b.Items("axis_group").size();
  if (!wt::Click(0)) return false;
  return b.WaitItems("axis_group", before + 1, 3000);
}

TEST(SettingsDialog, ChangeMovesBothHandles) {
  wt::TempDir dir;
  wt::Board four(dir.path(), "four");
  wt::Board five(dir.path(), "five");
  ASSERT_TRUE(four.ok());
  ASSERT_TRUE(five.ok());
  wt::RunSession(
      {dir.path(),
       {{"TARVEX_COM4", four.pty()},
        {"TARVEX_COM5", five.pty()},
        {"TARVEX_COM7", dir.file("no-such-device")}}},
      [&] {
        HANDLE first = UI.hComm;
        ASSERT_NE(nullptr, first);
        ASSERT_TRUE(wt::WaitReceiveThreadPolling());
        wt::TypeToWindow("init ");
        HWND dlg = tvx_find_dialog(IDD_DIALOG1);
        ASSERT_NE(nullptr, dlg);

        // Another port: both handles move; the board behind it gets the traffic and its replies
        // are read.
        SetBox(dlg, IDC_Com, "5");
        Press(dlg, ID_CHANGE);
        EXPECT_EQ("PORT OPEN Success", LastLine(&OprStr));
        EXPECT_EQ("COM(5) Opened", LastLine(&Sdata));
        HANDLE h5 = wt::ReadHandle();
        EXPECT_NE(first, h5);
        EXPECT_NE(INVALID_HANDLE_VALUE, h5);
        EXPECT_EQ(h5, UI.hComm);
        EXPECT_TRUE(JogReaches(five));
        EXPECT_TRUE(four.Items("axis_group").empty());
        EXPECT_TRUE(wt::WaitFor([] { return wt::EndsWith(&Sdata, {"c", "confirm"}); }, 3000));

#ifdef TARVEX_COMMLOOP_POLL_COUNT
        // The same port again: it is let go first, so the exclusive open succeeds.
        Press(dlg, ID_CHANGE);
        EXPECT_EQ("PORT OPEN Success", LastLine(&OprStr));
        EXPECT_NE(INVALID_HANDLE_VALUE, wt::ReadHandle());
        EXPECT_EQ(wt::ReadHandle(), UI.hComm);
        EXPECT_TRUE(JogReaches(five));

        // Back to port 4: its first handle was closed, or this exclusive open would fail.
        SetBox(dlg, IDC_Com, "4");
        Press(dlg, ID_CHANGE);
        EXPECT_EQ("PORT OPEN Success", LastLine(&OprStr));
        EXPECT_EQ(wt::ReadHandle(), UI.hComm);
        EXPECT_TRUE(JogReaches(four));

        // A port that does not open changes nothing: both directions keep port 4.
        HANDLE writer = UI.hComm;
        SetBox(dlg, IDC_Com, "7");
        Press(dlg, ID_CHANGE);
        EXPECT_EQ("PORT OPEN FAILED", LastLine(&OprStr));
        EXPECT_EQ(writer, wt::ReadHandle());
        EXPECT_EQ(writer, UI.hComm);
        EXPECT_TRUE(JogReaches(four)) << "the kept handle was not closed";

        // And from there back to port 5, which was let go when port 4 came back.
        SetBox(dlg, IDC_Com, "5");
        Press(dlg, ID_CHANGE);
        EXPECT_EQ("PORT OPEN Success", LastLine(&OprStr));
        EXPECT_TRUE(JogReaches(five));
#else
        // Without the receive thread's poll count nothing shows that it has let go of a handle,
        // so no replaced handle is closed: the same port stays held and cannot reopen, while
        // the writers keep the port that works.
        HANDLE writer = UI.hComm;
        Press(dlg, ID_CHANGE);
        EXPECT_EQ("PORT OPEN FAILED", LastLine(&OprStr));
        EXPECT_EQ(writer, wt::ReadHandle());
        EXPECT_EQ(writer, UI.hComm);
        EXPECT_TRUE(JogReaches(five)) << "the kept handle was not closed";

        SetBox(dlg, IDC_Com, "7");
        Press(dlg, ID_CHANGE);
        EXPECT_EQ("PORT OPEN FAILED", LastLine(&OprStr));
        EXPECT_EQ(writer, UI.hComm);
        EXPECT_TRUE(JogReaches(five));
#endif
      });
}

double Field(int i) {
  const double v[11] = {Point.x0,   Point.y0,   Point.z0,   Point.xmin, Point.xmax, Point.ymin,
                        Point.ymax, Point.zmin, Point.zmax, Point.F,    Point.Accel};
  return v[i];
}

// Unedited boxes give back the very values the file holds, whatever their five-digit texts
// show; each edited box is read as the decimal number it reads as, the five-digit form's
// exponent texts among them.
TEST(SettingsDialog, ChangeTakesTheDecimalNumbersTyped) {
  wt::TempDir dir;
  wt::WriteFile(dir.file("range.txt"), wt::RangeBytes(kRoundTrip));
  wt::RunSession({dir.path(), {{"TARVEX_COM4", dir.file("none")}}}, [&] {
    wt::TypeToWindow("init ");
    HWND dlg = tvx_find_dialog(IDD_DIALOG1);
    ASSERT_NE(nullptr, dlg);
    EXPECT_EQ("5.e-002", BoxText(dlg, IDC_X));
    EXPECT_EQ("1.2346e+005", BoxText(dlg, IDC_Xmax));
    for (int round = 0; round < 2; round++) {
      Press(dlg, ID_CHANGE);
      for (int i = 0; i < 11; i++) EXPECT_EQ(kRoundTrip[i], Field(i)) << "box " << i;
    }
    EXPECT_EQ(wt::RangeBytes(kRoundTrip), wt::ReadFile(dir.file("range.txt")));

    for (int i = 0; i < 11; i++) SetBox(dlg, kValueBoxes[i], kTyped[i].text);
    Press(dlg, ID_CHANGE);
    for (int i = 0; i < 11; i++) EXPECT_EQ(kTyped[i].value, Field(i)) << kTyped[i].text;

    // Taken once, a box counts as unedited again: the record may move on meanwhile.
    Point.x0 = 3.25;
    Press(dlg, ID_CHANGE);
    EXPECT_EQ(3.25, Point.x0);
  });
}

// A box that is no number, or none a double holds, leaves its field as it was, and the
// operation pane names the box; the other boxes are taken.
TEST(SettingsDialog, BoxesThatAreNoNumberAreNamedAndKept) {
  wt::TempDir dir;
  wt::WriteFile(dir.file("range.txt"), wt::RangeBytes(kRoundTrip));
  const struct {
    int id;
    const char* text;
    const char* line;
  } bad[] = {
      {IDC_X, "", "Xpoint: not a number, kept"},
      {IDC_Y, "abc", "Ypoint: not a number, kept"},
      {IDC_Z, "-77abc", "Zpoint: not a number, kept"},
      {IDC_Xmin, "1e999", "Xmin: not a number, kept"},
      {IDC_Xmax, "1.2.3", "Xmax: not a number, kept"},
      {IDC_Ymin, "--5", "Ymin: not a number, kept"},
      {IDC_Ymax, "5e", "Ymax: not a number, kept"},
      {IDC_Zmin, "nan", "Zmin: not a number, kept"},
      {IDC_Zmax, "0x10", "Zmax: not a number, kept"},
      {IDC_Vel, "1,5", "Vel: not a number, kept"},
  };
  wt::RunSession({dir.path(), {{"TARVEX_COM4", dir.file("none")}}}, [&] {
    wt::TypeToWindow("init ");
    HWND dlg = tvx_find_dialog(IDD_DIALOG1);
    ASSERT_NE(nullptr, dlg);
    for (const auto& b : bad) SetBox(dlg, b.id, b.text);
    SetBox(dlg, IDC_Acc, "2.5");
    SetBox(dlg, IDC_Com, "4x");
    Press(dlg, ID_CHANGE);
    for (int i = 0; i < 10; i++) EXPECT_EQ(kRoundTrip[i], Field(i)) << bad[i].text;
    EXPECT_EQ(2.5, Point.Accel) << "a good box beside bad ones is taken";
    std::vector<std::string> tail;
    for (const auto& b : bad) tail.push_back(b.line);
    tail.push_back("Com: not a number, kept");
    EXPECT_TRUE(wt::EndsWith(&OprStr, tail));
    EXPECT_EQ(INVALID_HANDLE_VALUE, wt::ReadHandle()) << "no port opened";
  });
}

// CHANGE with an empty, a zero and a missing port: the port held before stays in use for
// both directions: frames reach the board and its replies are read.
TEST(SettingsDialog, APortThatFailsKeepsTheOldOne) {
  wt::TempDir dir;
  wt::Board four(dir.path(), "four");
  ASSERT_TRUE(four.ok());
  const struct {
    const char* com;
    bool opens;  // an open is tried and fails
  } cases[] = {{"", false}, {"0", true}, {"7", true}, {"-1", true}, {"256", true}};
  wt::RunSession(
      {dir.path(), {{"TARVEX_COM4", four.pty()}, {"TARVEX_COM7", dir.file("no-such-device")}}},
      [&] {
        HANDLE port = UI.hComm;
        ASSERT_NE(nullptr, port);
        ASSERT_EQ(port, wt::ReadHandle());
        ASSERT_TRUE(wt::WaitReceiveThreadPolling());
        wt::TypeToWindow("init ");
        HWND dlg = tvx_find_dialog(IDD_DIALOG1);
        ASSERT_NE(nullptr, dlg);
        for (const auto& c : cases) {
          SCOPED_TRACE(std::string("Com \"") + c.com + "\"");
          SetBox(dlg, IDC_Com, c.com);
          const size_t lines = wt::Lines(&OprStr).size();
          Press(dlg, ID_CHANGE);
          if (c.opens) {
            EXPECT_EQ("PORT OPEN FAILED", LastLine(&OprStr));
          } else {
            EXPECT_EQ(lines, wt::Lines(&OprStr).size()) << "no port line";
          }
          EXPECT_EQ(port, wt::ReadHandle());
          EXPECT_EQ(port, UI.hComm);
          wt::SetConfirmSet(0);
          EXPECT_TRUE(JogReaches(four));
          EXPECT_TRUE(wt::WaitFor([] { return wt::ConfirmSet() == 1; }, 3000))
              << "the board's reply is still read";
        }
      });
}

}  // namespace
