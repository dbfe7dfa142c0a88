// dialogs_test.cpp — the settings dialog from template 101, message boxes and the file dialog.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "../../window/resource.h"
#include "gui/gui_test.h"
#include "recorder.h"

namespace {

std::vector<RecordedMsg>& dlg_log() {
  static std::vector<RecordedMsg> log;
  return log;
}

// Answers CLOSE by destroying the dialog, as the settings dialog does; everything else is
// left to the default handling.
INT_PTR CALLBACK TestDlgProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  dlg_log().push_back({h, msg, w, l});
  if (msg == WM_INITDIALOG) return TRUE;
  if (msg == WM_COMMAND && w == ID_CLOSE) {
    DestroyWindow(h);
    return TRUE;
  }
  return FALSE;
}

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    recorder().reset();
    dlg_log().clear();
    tvx_set_autoclose_dialogs(-1);
    tvx_set_file_dialog_answer("");
    tvx_set_message_box_hook(nullptr);
    tvx_set_file_dialog_hook(nullptr);
    main_ = make_main_window();
  }
  void TearDown() override {
    recorder().reset();  // reactions of the test refer to its locals
    tvx_set_autoclose_dialogs(-1);
    tvx_set_message_box_hook(nullptr);
    tvx_set_file_dialog_hook(nullptr);
    for (HWND h : tvx_top_level_windows()) DestroyWindow(h);
    recorder().reset();
  }
  HWND open_dialog(LPARAM param = 0) {
    return CreateDialogParamA(nullptr, MAKEINTRESOURCE(IDD_DIALOG1), main_, TestDlgProc, param);
  }
  HWND main_ = nullptr;
};

struct ItemCase {
  int id;
  const char* kind;
  const char* text;
  int x, y, cx, cy;  // dialog units
};

const ItemCase kItems[] = {
    {ID_CHANGE, "QPushButton", "CHANGE", 206, 7, 50, 14},
    {ID_CLOSE, "QPushButton", "CLOSE", 206, 24, 50, 14},
    {IDC_Xpoint, "QLabel", "Xpoint", 16, 39, 22, 8},
    {IDC_X, "QLineEdit", "", 42, 39, 27, 12},
    {IDC_Ypoint, "QLabel", "Ypoint", 75, 39, 22, 8},
    {IDC_Y, "QLineEdit", "", 104, 39, 26, 12},
    {IDC_Zpoint, "QLabel", "Zpoint", 140, 39, 22, 8},
    {IDC_Z, "QLineEdit", "", 165, 39, 27, 12},
    {IDC_Xminc, "QLabel", "Xmin", 16, 56, 18, 8},
    {IDC_Xmin, "QLineEdit", "", 42, 56, 25, 10},
    {IDC_YminC, "QLabel", "Ymin", 75, 56, 18, 8},
    {IDC_Ymin, "QLineEdit", "", 104, 56, 25, 10},
    {IDC_ZminC, "QLabel", "Zmin", 140, 56, 18, 8},
    {IDC_Zmin, "QLineEdit", "", 165, 56, 26, 12},
    {IDC_XmaxC, "QLabel", "Xmax", 16, 76, 20, 8},
    {IDC_Xmax, "QLineEdit", "", 42, 76, 25, 10},
    {IDC_YmaxC, "QLabel", "Ymax", 75, 76, 20, 8},
    {IDC_Ymax, "QLineEdit", "", 104, 76, 25, 10},
    {IDC_ZmaxC, "QLabel", "Zmax", 140, 76, 20, 8},
    {IDC_Zmax, "QLineEdit", "", 165, 76, 26, 12},
    {IDC_VelC, "QLabel", "Vel", 16, 98, 11, 8},
    {IDC_Vel, "QLineEdit", "", 42, 98, 25, 10},
    {IDC_AccC, "QLabel", "Acc", 75, 98, 12, 8},
    {IDC_Acc, "QLineEdit", "", 104, 98, 25, 10},
    {IDC_ComC, "QLabel", "Com", 140, 98, 20, 8},
    {IDC_Com, "QLineEdit", "", 165, 98, 25, 10},
};

TEST_F(DialogTest, Template101HasItsTwentySixControls) {
  HWND d = open_dialog(42);
  ASSERT_NE(d, nullptr);
  QWidget* w = tvx_widget_of(d);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->windowTitle(), "Dialog");
  EXPECT_FALSE(w->isVisible());  // not visible until shown
  EXPECT_EQ(tvx_find_dialog(IDD_DIALOG1), d);
  // The template's font, "System" 10 points, is an 8 x 16 cell: a unit is 2 pixels.
  RECT rc;
  ASSERT_TRUE(GetClientRect(d, &rc));
  EXPECT_EQ(rc.right, 263 * 2);
  EXPECT_EQ(rc.bottom, 148 * 2);
  int n = 0;
  for (const ItemCase& c : kItems) {
    SCOPED_TRACE(c.id);
    HWND item = GetDlgItem(d, c.id);
    ASSERT_NE(item, nullptr);
    QWidget* iw = tvx_widget_of(item);
    ASSERT_NE(iw, nullptr);
    EXPECT_STREQ(iw->metaObject()->className(), c.kind);
    EXPECT_EQ(iw->parentWidget(), w);
    EXPECT_EQ(iw->geometry(), QRect(c.x * 2, c.y * 2, c.cx * 2, c.cy * 2));
    char buf[32];
    GetWindowTextA(item, buf, 32);
    EXPECT_STREQ(buf, c.text);
    ++n;
  }
  EXPECT_EQ(n, 26);
  EXPECT_EQ(tvx_widget_of(GetDlgItem(d, 999)), nullptr);
}

TEST_F(DialogTest, InitDialogComesFirstWithTheFocusControlAndTheParameter) {
  HWND d = open_dialog(42);
  ASSERT_NE(d, nullptr);
  ASSERT_FALSE(dlg_log().empty());
  EXPECT_EQ(dlg_log()[0].msg, static_cast<UINT>(WM_INITDIALOG));
  EXPECT_EQ(dlg_log()[0].hwnd, d);
  EXPECT_EQ(dlg_log()[0].wParam, reinterpret_cast<WPARAM>(GetDlgItem(d, ID_CHANGE)));
  EXPECT_EQ(dlg_log()[0].lParam, 42);
  EXPECT_EQ(recorder().count(WM_COMMAND), 0);  // the owner hears nothing
}

TEST_F(DialogTest, ButtonsSendTheirCommandsToTheDialogProcedure) {
  HWND d = open_dialog();
  ShowWindow(d, SW_SHOW);
  EXPECT_TRUE(tvx_widget_of(d)->isVisible());
  dlg_log().clear();
  QTest::mouseClick(tvx_widget_of(GetDlgItem(d, ID_CHANGE)), Qt::LeftButton);
  ASSERT_EQ(dlg_log().size(), 1u);
  EXPECT_EQ(dlg_log()[0].msg, static_cast<UINT>(WM_COMMAND));
  EXPECT_EQ(dlg_log()[0].wParam, static_cast<WPARAM>(ID_CHANGE | (BN_CLICKED << 16)));
  EXPECT_EQ(dlg_log()[0].lParam, reinterpret_cast<LPARAM>(GetDlgItem(d, ID_CHANGE)));
  QTest::mouseClick(tvx_widget_of(GetDlgItem(d, ID_CLOSE)), Qt::LeftButton);
  EXPECT_FALSE(IsWindow(d));
  bool destroyed = false;
  for (const RecordedMsg& m : dlg_log()) destroyed |= m.msg == WM_DESTROY;
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(tvx_find_dialog(IDD_DIALOG1), nullptr);
  // A new one can be made afterwards.
  HWND again = open_dialog();
  EXPECT_NE(again, nullptr);
  EXPECT_TRUE(IsWindow(again));
}

TEST_F(DialogTest, CloseBoxSendsCancelAndTheDialogStays) {
  HWND d = open_dialog();
  ShowWindow(d, SW_SHOW);
  dlg_log().clear();
  tvx_widget_of(d)->close();
  ASSERT_EQ(dlg_log().size(), 2u);
  EXPECT_EQ(dlg_log()[0].msg, static_cast<UINT>(WM_CLOSE));
  EXPECT_EQ(dlg_log()[1].msg, static_cast<UINT>(WM_COMMAND));
  EXPECT_EQ(dlg_log()[1].wParam, static_cast<WPARAM>(IDCANCEL));
  EXPECT_TRUE(IsWindow(d));
  EXPECT_TRUE(tvx_widget_of(d)->isVisible());
  // Escape neither: the dialog has no keyboard handling.
  QTest::keyClick(tvx_widget_of(d), Qt::Key_Escape);
  EXPECT_TRUE(IsWindow(d));
}

TEST_F(DialogTest, DestroyingTheOwnerDestroysTheDialog) {
  HWND d = open_dialog();
  HWND box = GetDlgItem(d, IDC_X);
  ASSERT_TRUE(DestroyWindow(main_));
  EXPECT_FALSE(IsWindow(d));
  EXPECT_FALSE(IsWindow(box));
  bool destroyed = false;
  for (const RecordedMsg& m : dlg_log()) destroyed |= m.msg == WM_DESTROY;
  EXPECT_TRUE(destroyed);
}

TEST_F(DialogTest, OnlyTheTemplatesOfTheTableExist) {
  EXPECT_EQ(CreateDialogParamA(nullptr, MAKEINTRESOURCE(102), main_, TestDlgProc, 0), nullptr);
  EXPECT_EQ(CreateDialogParamA(nullptr, "IDD_DIALOG1", main_, TestDlgProc, 0), nullptr);
  HWND bogus = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x5555));
  EXPECT_EQ(CreateDialogParamA(nullptr, MAKEINTRESOURCE(IDD_DIALOG1), bogus, TestDlgProc, 0),
            nullptr);
}

struct IntCase {
  const char* text;
  BOOL is_signed;
  int value;
  BOOL ok;
};

TEST_F(DialogTest, GetDlgItemIntReadsLeadingDecimalDigits) {
  const IntCase cases[] = {
      {"12", TRUE, 12, TRUE},
      {" 12", TRUE, 12, TRUE},
      {"   -3", TRUE, -3, TRUE},
      {"-3.5", TRUE, -3, TRUE},
      {"12.5", TRUE, 12, TRUE},
      {"1.2346e+005", TRUE, 1, TRUE},
      {"abc", TRUE, 0, FALSE},
      {"", TRUE, 0, FALSE},
      {"-", TRUE, 0, FALSE},
      {" - 3", TRUE, 0, FALSE},
      {"-0", TRUE, 0, TRUE},
      {"2147483647", TRUE, INT_MAX, TRUE},
      {"-2147483648", TRUE, INT_MIN, TRUE},
      {"2147483648", TRUE, 0, FALSE},
      {"-2147483649", TRUE, 0, FALSE},
      {"99999999999", TRUE, 0, FALSE},
      {"99999999999999999999999999999", TRUE, 0, FALSE},
      {"-3", FALSE, 0, FALSE},  // no sign when read unsigned
      {"4294967295", FALSE, -1, TRUE},
      {"4294967296", FALSE, 0, FALSE},
  };
  HWND d = open_dialog();
  for (const IntCase& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(SetDlgItemTextA(d, IDC_Vel, c.text));
    BOOL ok = 2;
    UINT v = GetDlgItemInt(d, IDC_Vel, &ok, c.is_signed);
    EXPECT_EQ(static_cast<int>(v), c.value);
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(static_cast<int>(GetDlgItemInt(d, IDC_Vel, nullptr, c.is_signed)), c.value);
  }
  BOOL ok = TRUE;
  EXPECT_EQ(GetDlgItemInt(d, 4711, &ok, TRUE), 0u);
  EXPECT_FALSE(ok);
  EXPECT_FALSE(SetDlgItemTextA(d, 4711, "1"));
}

TEST_F(DialogTest, SetItemTextFillsTheBoxAndNotifiesTheDialog) {
  HWND d = open_dialog();
  dlg_log().clear();
  ASSERT_TRUE(SetDlgItemTextA(d, IDC_X, "-1.2346e-002"));
  EXPECT_EQ(qobject_cast<QLineEdit*>(tvx_widget_of(GetDlgItem(d, IDC_X)))->text(), "-1.2346e-002");
  ASSERT_EQ(dlg_log().size(), 1u);
  EXPECT_EQ(dlg_log()[0].wParam, static_cast<WPARAM>(IDC_X | (EN_CHANGE << 16)));
  EXPECT_EQ(SendDlgItemMessageA(d, ID_CHANGE, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(SendDlgItemMessageA(d, 4711, WM_GETTEXTLENGTH, 0, 0), 0);
  EXPECT_EQ(SendDlgItemMessageA(d, IDC_X, WM_GETTEXTLENGTH, 0, 0), 12);
}

TEST_F(DialogTest, MessageBoxShowsItsCodePageTextsAndReturnsOk) {
  std::string caption, text;
  tvx_set_message_box_hook([&](const std::string& c, const std::string& t) {
    caption = c;
    text = t;
  });
  tvx_set_autoclose_dialogs(20);
  int before = tvx_message_box_count();
  // "파일 열기 성공" and a path with its report.
  EXPECT_EQ(MessageBoxA(main_, "/tmp/a.txt \xc6\xc4\xc0\xcf",
                        "\xc6\xc4\xc0\xcf \xbf\xad\xb1\xe2 \xbc\xba\xb0\xf8", MB_OK),
            IDOK);
  EXPECT_EQ(caption, "파일 열기 성공");
  EXPECT_EQ(text, "/tmp/a.txt 파일");
  EXPECT_EQ(MessageBoxA(nullptr, "Checkbox Selected", "Success", MB_OK | MB_ICONINFORMATION), IDOK);
  EXPECT_EQ(caption, "Success");
  EXPECT_EQ(tvx_message_box_count(), before + 2);
}

TEST_F(DialogTest, MessageBoxClosedByTheOperatorGivesOk) {
  QTimer::singleShot(50, [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* box = qobject_cast<QMessageBox*>(w)) box->close();
  });
  EXPECT_EQ(MessageBoxA(main_, "x", "y", MB_OK), IDOK);
}

struct OpenResult {
  BOOL ok;
  char file[260];
  OPENFILENAMEA ofn;
};

OpenResult open_file(HWND owner, DWORD index, DWORD max_file = 256) {
  OpenResult r;
  std::memset(&r, 0, sizeof(r));
  std::memset(r.file, '#', sizeof(r.file));
  r.file[0] = '\0';
  r.ofn.lStructSize = sizeof(r.ofn);
  r.ofn.hwndOwner = owner;
  r.ofn.lpstrFilter = "Every File(*.*)\0*.*\0Text File\0*.txt;*.doc\0";
  r.ofn.nFilterIndex = index;
  r.ofn.lpstrFile = r.file;
  r.ofn.nMaxFile = max_file;
  r.ok = GetOpenFileNameA(&r.ofn);
  return r;
}

TEST_F(DialogTest, FileDialogOffersTheFilterPairs) {
  std::vector<std::string> filters;
  int selected = -1;
  tvx_set_file_dialog_hook([&](const std::vector<std::string>& f, int i) {
    filters = f;
    selected = i;
  });
  tvx_set_autoclose_dialogs(10);
  OpenResult r = open_file(main_, 1);
  EXPECT_FALSE(r.ok);  // no answer: cancelled
  EXPECT_EQ(r.file[0], '\0');
  EXPECT_EQ(r.file[1], '#');  // untouched
  EXPECT_EQ(filters, (std::vector<std::string>{"Every File(*.*) (*)", "Text File (*.txt *.doc)"}));
  EXPECT_EQ(selected, 0);
  open_file(main_, 2);
  EXPECT_EQ(selected, 1);
  open_file(main_, 9);  // out of range: the first
  EXPECT_EQ(selected, 0);
}

TEST_F(DialogTest, FileDialogAnswerGoesIntoTheBufferAsCodePageBytes) {
  tvx_set_autoclose_dialogs(10);
  tvx_set_file_dialog_answer("/tmp/cnc/가.txt");
  OpenResult r = open_file(main_, 1);
  ASSERT_TRUE(r.ok);
  EXPECT_STREQ(r.file, "/tmp/cnc/\xb0\xa1.txt");
  EXPECT_EQ(r.ofn.nFileOffset, 9);
  EXPECT_EQ(r.ofn.nFileExtension, 12);
  EXPECT_EQ(r.ofn.nFilterIndex, 1u);
}

TEST_F(DialogTest, FileDialogPathLongerThanTheStatedCapacityFails) {
  tvx_set_autoclose_dialogs(10);
  std::string fits = "/" + std::string(254, 'a');  // 255 bytes and the terminator: 256
  tvx_set_file_dialog_answer(fits);
  OpenResult r = open_file(main_, 1);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(std::string(r.file), fits);
  tvx_set_file_dialog_answer(fits + "b");
  SetLastError(0);
  r = open_file(main_, 1);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(r.file[0], '\0');
  EXPECT_EQ(r.file[1], '#');
  // A path the code page cannot hold is refused, not mangled.
  tvx_set_file_dialog_answer("/tmp/\xF0\x9F\x98\x80.txt");
  r = open_file(main_, 1);
  EXPECT_FALSE(r.ok);
}

TEST_F(DialogTest, FileDialogChosenByTheOperator) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QString path = dir.filePath("part.txt");
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("G0 X1\n");
  }
  int ticks = 0;  // window timer ticks while the dialog is open
  bool open = false;
  recorder().react = [&](HWND, UINT msg, WPARAM, LPARAM, LRESULT*) {
    ticks += (msg == WM_TIMER && open) ? 1 : 0;
    return false;
  };
  tvx_set_file_dialog_hook([&](const std::vector<std::string>&, int) { open = true; });
  SetTimer(main_, 1, 10, nullptr);
  // The operator answers once the window has ticked a few times behind the dialog (or
  // after some seconds at the latest).
  QTimer operator_hand;
  int polls = 0;
  QObject::connect(&operator_hand, &QTimer::timeout, [&] {
    if (ticks < 3 && ++polls < 250) return;
    operator_hand.stop();
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QFileDialog*>(w)) {
        d->selectNameFilter("Text File (*.txt *.doc)");
        // The operator types the path into the name box and presses Open.
        QLineEdit* name = d->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        name->setText(path);
        static_cast<QDialog*>(d)->accept();  // as the Open button does
      }
  });
  operator_hand.start(20);
  OpenResult r = open_file(main_, 1);
  KillTimer(main_, 1);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(QString::fromLocal8Bit(r.file), path);
  EXPECT_EQ(r.ofn.nFilterIndex, 2u);
  EXPECT_GT(ticks, 2);  // the window's timers went on while the dialog was open
}

TEST_F(DialogTest, FileDialogRefusesBadArguments) {
  int before = tvx_file_dialog_count();
  EXPECT_FALSE(GetOpenFileNameA(nullptr));
  OPENFILENAMEA ofn;
  std::memset(&ofn, 0, sizeof(ofn));
  EXPECT_FALSE(GetOpenFileNameA(&ofn));
  char file[4] = "";
  ofn.lpstrFile = file;  // a buffer with no stated capacity
  EXPECT_FALSE(GetOpenFileNameA(&ofn));
  EXPECT_EQ(tvx_file_dialog_count(), before);  // no dialog was shown
}

}  // namespace
