// settings_dialog_test.cpp — the settings dialog: opened by "init", filled from the machine
// record, CHANGE writing whole numbers and the settings file, closing only on CLOSE, and
// CHANGE moving both port handles between pseudo-terminals.
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "commloop.h"
#include "gui_test.h"
#include "resource.h"
#include "session.h"

namespace {

using wt::LastLine;

std::string BoxText(HWND dlg, int id) {
  char t[64] = {0};
  GetWindowTextA(GetDlgItem(dlg, id), t, sizeof t);
  return t;
}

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

    // CHANGE with the Com box empty: whole numbers, port 0 fails, the file is saved.
    Press(dlg, ID_CHANGE);
    EXPECT_EQ("PORT OPEN FAILED", LastLine(&OprStr));
    EXPECT_EQ(INVALID_HANDLE_VALUE, wt::ReadHandle());
    EXPECT_EQ(nullptr, UI.hComm);
    EXPECT_EQ(12.0, Point.x0);
    EXPECT_EQ(-3.0, Point.y0);
    EXPECT_EQ(1.0, Point.z0) << "the integer before the point of the exponent form";
    EXPECT_EQ(600.0, Point.F);
    EXPECT_EQ(5.0, Point.Accel) << "5.e-002 reads as 5";
    std::string saved = wt::ReadFile(dir.file("range.txt"));
    ASSERT_EQ(88u, saved.size());
    double values[11];
    std::memcpy(values, saved.data(), 88);
    EXPECT_EQ(12.0, values[0]);
    EXPECT_EQ(-3.0, values[1]);
    EXPECT_EQ(1.0, values[2]);
    EXPECT_EQ(600.0, values[9]);

    SetBox(dlg, IDC_Xmax, "  -77abc");
    Press(dlg, ID_CHANGE);
    EXPECT_EQ(-77.0, Point.xmax);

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
        wt::Pump(1200);  // the receive thread is polling now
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

        // A port that does not open: the receive side has none, the writers keep port 4.
        HANDLE writer = UI.hComm;
        SetBox(dlg, IDC_Com, "7");
        Press(dlg, ID_CHANGE);
        EXPECT_EQ("PORT OPEN FAILED", LastLine(&OprStr));
        EXPECT_EQ(INVALID_HANDLE_VALUE, wt::ReadHandle());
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
        EXPECT_EQ(INVALID_HANDLE_VALUE, wt::ReadHandle());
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

}  // namespace
