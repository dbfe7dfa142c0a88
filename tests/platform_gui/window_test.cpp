// window_test.cpp — windows, controls, input messages, the message loop and timers.
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QAbstractButton>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "gui/gui_test.h"
#include "recorder.h"

namespace {

// Ends the message box that is open, as a click on its OK button does.
void close_open_box() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    QMessageBox* box = qobject_cast<QMessageBox*>(w);
    if (box == nullptr || !box->isVisible()) continue;
    QAbstractButton* ok = box->button(QMessageBox::Ok);
    if (ok != nullptr) ok->click();
  }
}

// A bound on a box the test closes itself: it ends at the latest then.
constexpr int Box_Bound_ms = 10000;

int ticks_of(WPARAM id) {
  int n = 0;
  for (const RecordedMsg& m : recorder().of(WM_TIMER)) n += m.wParam == id ? 1 : 0;
  return n;
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    recorder().reset();
    tvx_set_autoclose_dialogs(-1);
  }
  void TearDown() override {
    recorder().reset();
    for (HWND h : tvx_top_level_windows()) DestroyWindow(h);
    tvx_gui_pump(0);
    // Drain quit messages that closed windows may have left.
    tvx_set_autoclose_dialogs(-1);
  }
};

TEST_F(WindowTest, CreateSendsWmCreateWithTheNewHandleBeforeReturning) {
  bool live_in_create = false;
  recorder().react = [&](HWND h, UINT msg, WPARAM, LPARAM, LRESULT*) {
    if (msg == WM_CREATE) live_in_create = IsWindow(h) != FALSE;
    return false;
  };
  HWND h = make_main_window();
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(recorder().count(WM_CREATE), 1);
  EXPECT_EQ(recorder().of(WM_CREATE)[0].hwnd, h);
  EXPECT_TRUE(live_in_create);
  EXPECT_TRUE(IsWindow(h));
}

TEST_F(WindowTest, OuterRectangleGivesTheClientAreaInsideTheFrame) {
  HWND h = make_main_window();
  RECT rc;
  ASSERT_TRUE(GetClientRect(h, &rc));
  EXPECT_EQ(rc.left, 0);
  EXPECT_EQ(rc.top, 0);
  EXPECT_EQ(rc.right, 1050 - 16);
  EXPECT_EQ(rc.bottom, 650 - 39);
  EXPECT_FALSE(GetClientRect(h, nullptr));
}

TEST_F(WindowTest, UnknownClassAndMissingParentFail) {
  EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr,
                            nullptr, nullptr, nullptr),
            nullptr);
  EXPECT_EQ(CreateWindowExA(0, "BUTTON", "x", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, nullptr,
                            control_id(1), nullptr, nullptr),
            nullptr);
  WNDCLASSA wc = {};
  wc.lpfnWndProc = RecordingProc;
  wc.lpszClassName = test_class();
  EXPECT_EQ(RegisterClassA(&wc), 0);  // already registered
}

struct ControlCase {
  bool wide;
  const char* cls;
  const char* caption;  // CP949
  DWORD style;
  int id, x, y, w, h;
  const char* qt_kind;
  const char* utf8_text;
};

const ControlCase kControls[] = {
    {false, "BUTTON", "X\xc8\xb0\xbc\xba", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, 22, 720, 220,
     80, 20, "QCheckBox", "X활성"},
    {false, "button", "Generate", WS_CHILD | WS_VISIBLE, 24, 720, 370, 100, 25, "QPushButton",
     "Generate"},
    {true, "EDIT", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 1001, 770, 250, 60, 20, "QLineEdit", ""},
    {false, "edit", nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, 13, 920, 170, 100,
     25, "QLineEdit", ""},
};

HWND make_control(HWND parent, const ControlCase& c) {
  if (!c.wide)
    return CreateWindowExA(0, c.cls, c.caption, c.style, c.x, c.y, c.w, c.h, parent,
                           control_id(c.id), nullptr, nullptr);
  std::u16string cls(c.cls, c.cls + std::strlen(c.cls));
  return CreateWindowExW(0, cls.c_str(), u"", c.style, c.x, c.y, c.w, c.h, parent, control_id(c.id),
                         nullptr, nullptr);
}

TEST_F(WindowTest, ControlsSitAtTheirRectanglesWithTheirKindsAndCaptions) {
  HWND main = make_main_window();
  for (const ControlCase& c : kControls) {
    SCOPED_TRACE(c.id);
    HWND h = make_control(main, c);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GetDlgItem(main, c.id), h);
    QWidget* w = tvx_widget_of(h);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(tvx_hwnd_of(w), h);
    EXPECT_EQ(w->parentWidget(), tvx_widget_of(main));
    EXPECT_EQ(w->geometry(), QRect(c.x, c.y, c.w, c.h));
    EXPECT_STREQ(w->metaObject()->className(), c.qt_kind);
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
      EXPECT_EQ(b->text(), QString::fromUtf8(c.utf8_text));
      EXPECT_EQ(b->focusPolicy(), Qt::NoFocus);  // keys stay with the main window
    } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
      EXPECT_EQ(e->text(), QString::fromUtf8(c.utf8_text));
    }
    RECT rc;
    ASSERT_TRUE(GetClientRect(h, &rc));
    EXPECT_EQ(rc.right, c.w);
    EXPECT_EQ(rc.bottom, c.h);
  }
  EXPECT_EQ(GetDlgItem(main, 9999), nullptr);
}

HWND make_button(HWND main, int id, DWORD style) {
  return CreateWindowExA(0, "BUTTON", "b", WS_CHILD | WS_VISIBLE | style, 10, 10, 100, 25, main,
                         control_id(id), nullptr, nullptr);
}

TEST_F(WindowTest, ButtonClickSendsTheCommandToTheParent) {
  HWND main = make_main_window();
  HWND b = make_button(main, 101, 0);
  ShowWindow(main, SW_SHOW);
  recorder().log.clear();
  QTest::mouseClick(tvx_widget_of(b), Qt::LeftButton);
  auto cmds = recorder().of(WM_COMMAND);
  ASSERT_EQ(cmds.size(), 1u);
  EXPECT_EQ(cmds[0].hwnd, main);
  EXPECT_EQ(cmds[0].wParam, static_cast<WPARAM>(101 | (BN_CLICKED << 16)));
  EXPECT_EQ(cmds[0].lParam, reinterpret_cast<LPARAM>(b));
}

TEST_F(WindowTest, CheckBoxHasToggledWhenItsCommandArrives) {
  HWND main = make_main_window();
  HWND c = make_button(main, 22, BS_AUTOCHECKBOX);
  ShowWindow(main, SW_SHOW);
  ASSERT_TRUE(CheckDlgButton(main, 22, BST_CHECKED));
  EXPECT_EQ(SendMessageA(c, BM_GETCHECK, 0, 0), BST_CHECKED);
  std::vector<LRESULT> seen;
  recorder().react = [&](HWND, UINT msg, WPARAM w, LPARAM, LRESULT*) {
    if (msg == WM_COMMAND && LOWORD(w) == 22)
      seen.push_back(SendDlgItemMessageA(main, 22, BM_GETCHECK, 0, 0));
    return false;
  };
  QTest::mouseClick(tvx_widget_of(c), Qt::LeftButton);
  QTest::mouseClick(tvx_widget_of(c), Qt::LeftButton);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], BST_UNCHECKED);
  EXPECT_EQ(seen[1], BST_CHECKED);
  // Setting the state is not a click.
  int before = recorder().count(WM_COMMAND);
  SendMessageA(c, BM_SETCHECK, BST_UNCHECKED, 0);
  EXPECT_EQ(recorder().count(WM_COMMAND), before);
  EXPECT_EQ(SendMessageA(c, BM_GETCHECK, 0, 0), BST_UNCHECKED);
}

HWND make_edit(HWND main, int id) {
  return CreateWindowExA(0, "edit", nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL,
                         920, 170, 100, 25, main, control_id(id), nullptr, nullptr);
}

int en_changes(int id) {
  int n = 0;
  for (const RecordedMsg& m : recorder().of(WM_COMMAND))
    n += (m.wParam == static_cast<WPARAM>(id | (EN_CHANGE << 16))) ? 1 : 0;
  return n;
}

TEST_F(WindowTest, EveryEditChangeTypedOrSetSendsEnChange) {
  HWND main = make_main_window();
  HWND e = make_edit(main, 13);
  ShowWindow(main, SW_SHOW);
  QWidget* w = tvx_widget_of(e);
  std::vector<std::string> texts;  // the box's text as each notification sees it
  recorder().react = [&](HWND, UINT msg, WPARAM wp, LPARAM, LRESULT*) {
    if (msg == WM_COMMAND && HIWORD(wp) == EN_CHANGE) {
      char buf[128];
      GetWindowTextA(e, buf, 128);
      texts.push_back(buf);
    }
    return false;
  };
  QTest::keyClicks(w, "ab");
  QTest::keyClick(w, Qt::Key_Backspace);
  ASSERT_TRUE(SetWindowTextA(e, "next"));
  EXPECT_EQ(en_changes(13), 4);
  EXPECT_EQ(texts, (std::vector<std::string>{"a", "ab", "a", "next"}));
  // Keys typed into the box are the box's: the main window sees no WM_CHAR, not even Enter.
  QTest::keyClick(w, Qt::Key_Return);
  EXPECT_EQ(recorder().count(WM_CHAR), 0);
}

TEST_F(WindowTest, WindowTextIsCopiedWithinTheGivenSize) {
  HWND main = make_main_window();
  HWND e = make_edit(main, 13);
  SetWindowTextA(e, "X\xc8\xb0\xbc\xba");  // "X활성": 5 bytes, 3 characters
  char buf[16];
  EXPECT_EQ(GetWindowTextA(e, buf, 16), 5);
  EXPECT_STREQ(buf, "X\xc8\xb0\xbc\xba");
  EXPECT_EQ(GetWindowTextLengthW(e), 3);
  // Three bytes of room hold "X" and never half of a double-byte character.
  std::memset(buf, '#', sizeof(buf));
  EXPECT_EQ(GetWindowTextA(e, buf, 3), 1);
  EXPECT_STREQ(buf, "X");
  std::memset(buf, '#', sizeof(buf));
  EXPECT_EQ(GetWindowTextA(e, buf, 4), 3);
  EXPECT_STREQ(buf, "X\xc8\xb0");
  buf[0] = '#';
  EXPECT_EQ(GetWindowTextA(e, buf, 0), 0);
  EXPECT_EQ(buf[0], '#');
  EXPECT_EQ(GetWindowTextA(e, buf, 1), 0);
  EXPECT_EQ(buf[0], '\0');
}

TEST_F(WindowTest, MainWindowTitleGoesThroughTheDefaultProcedure) {
  HWND main = make_main_window("Quorvane Vok Tarvex32");
  char buf[64];
  EXPECT_EQ(GetWindowTextA(main, buf, 64), 21);
  EXPECT_STREQ(buf, "Quorvane Vok Tarvex32");
  EXPECT_EQ(recorder().count(WM_GETTEXT), 1);
  ASSERT_TRUE(SetWindowTextA(main, "\xb0\xa1"));  // "가"
  EXPECT_EQ(recorder().count(WM_SETTEXT), 1);
  EXPECT_EQ(tvx_widget_of(main)->windowTitle(), QString::fromUtf8("가"));
  EXPECT_EQ(GetWindowTextLengthW(main), 1);
  EXPECT_EQ(SendMessageA(main, WM_GETTEXTLENGTH, 0, 0), 2);
  ASSERT_TRUE(SetWindowTextA(main, ""));
  EXPECT_EQ(GetWindowTextA(main, buf, 64), 0);
}

struct KeyCase {
  Qt::Key key;
  const char* text;  // what the key types, UTF-8; null: key alone
  std::vector<WPARAM> chars;
};

TEST_F(WindowTest, KeysToTheMainWindowArriveAsAnsiCharacters) {
  const KeyCase cases[] = {
      {Qt::Key_A, "a", {'a'}},
      {Qt::Key_1, "1", {'1'}},
      {Qt::Key_Space, " ", {' '}},
      {Qt::Key_Return, nullptr, {13}},
      {Qt::Key_Enter, nullptr, {13}},
      {Qt::Key_Backspace, nullptr, {8}},
      {Qt::Key_unknown, "가", {0xb0, 0xa1}},  // a Hangul syllable: its two CP949 bytes
      {Qt::Key_Left, nullptr, {}},            // no character
  };
  HWND main = make_main_window();
  ShowWindow(main, SW_SHOW);
  QWidget* w = tvx_widget_of(main);
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.key);
    recorder().log.clear();
    QString text = c.text != nullptr ? QString::fromUtf8(c.text) : QString();
    QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
    std::vector<WPARAM> got;
    for (const RecordedMsg& m : recorder().of(WM_CHAR)) {
      EXPECT_EQ(m.hwnd, main);
      got.push_back(m.wParam);
    }
    EXPECT_EQ(got, c.chars);
  }
  // QTest's own key clicks give the same.
  recorder().log.clear();
  QTest::keyClicks(w, "init ");
  QTest::keyClick(w, Qt::Key_Return);
  std::string typed;
  for (const RecordedMsg& m : recorder().of(WM_CHAR)) typed += static_cast<char>(m.wParam);
  EXPECT_EQ(typed, "init \r");
}

TEST_F(WindowTest, ShownMainWindowHasTheKeyboardRatherThanItsFirstEditBox) {
  HWND main = make_main_window();
  make_edit(main, 1001);
  ShowWindow(main, SW_SHOWNORMAL);
  QWidget* w = tvx_widget_of(main);
  EXPECT_EQ(w->focusWidget(), w);
  EXPECT_TRUE(w->isVisible());
  EXPECT_TRUE(ShowWindow(main, SW_HIDE));
  EXPECT_FALSE(w->isVisible());
}

TEST_F(WindowTest, MouseMovesPackTheClientPosition) {
  HWND main = make_main_window();
  HWND b = make_button(main, 5, 0);  // at (10,10) 100 x 25
  ShowWindow(main, SW_SHOW);
  QWidget* w = tvx_widget_of(main);
  QMouseEvent move(QEvent::MouseMove, QPointF(35, 200), w->mapToGlobal(QPointF(35, 200)),
                   Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &move);
  auto moves = recorder().of(WM_MOUSEMOVE);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(LOWORD(moves[0].lParam), 35);
  EXPECT_EQ(HIWORD(moves[0].lParam), 200);
  EXPECT_EQ(moves[0].wParam, 0u);
  // Negative positions (a drag beyond the left edge) keep their low 16 bits.
  QMouseEvent left(QEvent::MouseMove, QPointF(-3, 40), w->mapToGlobal(QPointF(-3, 40)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &left);
  moves = recorder().of(WM_MOUSEMOVE);
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_EQ(LOWORD(moves[1].lParam), 0xfffd);
  EXPECT_EQ(HIWORD(moves[1].lParam), 40);
  EXPECT_EQ(moves[1].wParam, 0x0001u);  // MK_LBUTTON
  // A move over a control is the control's.
  QMouseEvent over(QEvent::MouseMove, QPointF(20, 20), w->mapToGlobal(QPointF(20, 20)),
                   Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(tvx_widget_of(b), &over);
  EXPECT_EQ(recorder().count(WM_MOUSEMOVE), 2);
}

struct WheelCase {
  int delta;
  Qt::MouseButtons buttons;
  Qt::KeyboardModifiers mods;
  short wheel;
  WORD flags;
};

TEST_F(WindowTest, WheelPacksDistanceAndKeyFlags) {
  const WheelCase cases[] = {
      {120, Qt::NoButton, Qt::NoModifier, 120, 0},
      {-120, Qt::NoButton, Qt::NoModifier, -120, 0},
      {240, Qt::LeftButton, Qt::ControlModifier, 240, 0x0001 | 0x0008},
      {-120, Qt::RightButton, Qt::ShiftModifier, -120, 0x0002 | 0x0004},
  };
  HWND main = make_main_window();
  ShowWindow(main, SW_SHOW);
  QWidget* w = tvx_widget_of(main);
  for (const WheelCase& c : cases) {
    SCOPED_TRACE(c.delta);
    recorder().log.clear();
    QPointF pos(50, 60);
    QPointF global(1234, 567);
    QWheelEvent ev(pos, global, QPoint(), QPoint(0, c.delta), c.buttons, c.mods, Qt::NoScrollPhase,
                   false);
    QApplication::sendEvent(w, &ev);
    auto wheels = recorder().of(WM_MOUSEWHEEL);
    ASSERT_EQ(wheels.size(), 1u);
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheels[0].wParam), c.wheel);
    EXPECT_EQ(LOWORD(wheels[0].wParam), c.flags);
    // The sign of the whole parameter read as a 32-bit int is the wheel's.
    EXPECT_EQ(static_cast<int32_t>(static_cast<uint32_t>(wheels[0].wParam)) > 0, c.wheel > 0);
    EXPECT_EQ(LOWORD(wheels[0].lParam), 1234);  // the screen position
    EXPECT_EQ(HIWORD(wheels[0].lParam), 567);
  }
}

TEST_F(WindowTest, CloseDestroysThroughTheDefaultProcedure) {
  HWND main = make_main_window();
  HWND b = make_button(main, 7, 0);
  HWND e = make_edit(main, 13);
  ShowWindow(main, SW_SHOW);
  recorder().log.clear();
  tvx_widget_of(main)->close();
  ASSERT_GE(recorder().log.size(), 2u);
  EXPECT_EQ(recorder().log[0].msg, static_cast<UINT>(WM_CLOSE));
  EXPECT_EQ(recorder().count(WM_DESTROY), 1);
  EXPECT_FALSE(IsWindow(main));
  EXPECT_FALSE(IsWindow(b));
  EXPECT_FALSE(IsWindow(e));
  EXPECT_EQ(GetDlgItem(main, 7), nullptr);
  EXPECT_FALSE(DestroyWindow(main));
  tvx_gui_pump(0);  // the widgets go once no handler is on the stack
  EXPECT_EQ(tvx_widget_of(main), nullptr);
}

TEST_F(WindowTest, CloseRefusedByTheProcedureKeepsTheWindow) {
  HWND main = make_main_window();
  recorder().react = [](HWND, UINT msg, WPARAM, LPARAM, LRESULT* r) {
    *r = 0;
    return msg == WM_CLOSE;  // handled: not destroyed
  };
  tvx_widget_of(main)->close();
  EXPECT_TRUE(IsWindow(main));
  EXPECT_EQ(recorder().count(WM_DESTROY), 0);
}

TEST_F(WindowTest, HandlesThatAreNotWindowsAreRefusedSafely) {
  HWND main = make_main_window();
  HWND b = make_button(main, 3, 0);
  ASSERT_TRUE(DestroyWindow(b));
  EXPECT_FALSE(IsWindow(b));
  EXPECT_EQ(GetDlgItem(main, 3), nullptr);
  EXPECT_TRUE(IsWindow(main));
  ASSERT_TRUE(DestroyWindow(main));
  // Never looked into: dead handles, null and made-up pointers.
  HWND bogus = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x1234));
  for (HWND h : {main, b, static_cast<HWND>(nullptr), bogus}) {
    EXPECT_FALSE(IsWindow(h));
    RECT rc;
    EXPECT_FALSE(GetClientRect(h, &rc));
    EXPECT_FALSE(SetWindowTextA(h, "x"));
    char buf[8] = "#";
    EXPECT_EQ(GetWindowTextA(h, buf, 8), 0);
    EXPECT_EQ(SendMessageA(h, WM_GETTEXTLENGTH, 0, 0), 0);
    EXPECT_EQ(SetTimer(h, 1, 10, nullptr), 0u);
    EXPECT_FALSE(KillTimer(h, 1));
    EXPECT_FALSE(ShowWindow(h, SW_SHOW));
    EXPECT_FALSE(DestroyWindow(h));
    EXPECT_EQ(GetWindowTextLengthW(h), 0);
  }
}

TEST_F(WindowTest, TimerTicksAndStopsWhenKilled) {
  HWND main = make_main_window();
  EXPECT_EQ(SetTimer(main, 1, 10, nullptr), 1u);
  EXPECT_EQ(SetTimer(main, 1, 10, nullptr), 1u);  // the same timer again replaces it
  EXPECT_EQ(SetTimer(main, 2, 50, nullptr), 2u);
  EXPECT_TRUE(pump_until([] { return ticks_of(1) > 2 && ticks_of(2) > 0; }))
      << ticks_of(1) << " and " << ticks_of(2) << " ticks";
  for (const RecordedMsg& m : recorder().of(WM_TIMER)) EXPECT_EQ(m.hwnd, main);
  EXPECT_TRUE(KillTimer(main, 1));
  EXPECT_TRUE(KillTimer(main, 2));
  EXPECT_FALSE(KillTimer(main, 1));
  EXPECT_FALSE(KillTimer(main, 77));
  // Neither ticks again while another timer of 10 ms ticks ten times.
  recorder().log.clear();
  EXPECT_EQ(SetTimer(main, 3, 10, nullptr), 3u);
  EXPECT_TRUE(pump_until([] { return ticks_of(3) >= 10; }));
  EXPECT_TRUE(KillTimer(main, 3));
  EXPECT_EQ(ticks_of(1), 0);
  EXPECT_EQ(ticks_of(2), 0);
}

TEST_F(WindowTest, TimersTickInsideAMessageBox) {
  HWND main = make_main_window();
  SetTimer(main, 1, 10, nullptr);
  tvx_set_autoclose_dialogs(Box_Bound_ms);
  int during = 0;
  bool inside = false;
  recorder().react = [&](HWND, UINT msg, WPARAM, LPARAM, LRESULT*) {
    if (msg == WM_TIMER && inside && ++during == 3) close_open_box();
    return false;
  };
  inside = true;
  EXPECT_EQ(MessageBoxA(nullptr, "Checkbox Selected", "Success", MB_OK | MB_ICONINFORMATION), IDOK);
  inside = false;
  EXPECT_GT(during, 2);
  KillTimer(main, 1);
}

TEST_F(WindowTest, TimersTickInsideAMessageBoxOpenedFromATimerOfAnother) {
  // A box opened by one tick does not stop the other timer.
  HWND main = make_main_window();
  tvx_set_autoclose_dialogs(Box_Bound_ms);
  int fast = 0, boxes = 0;
  bool inside = false, closed = false;
  recorder().react = [&](HWND h, UINT msg, WPARAM w, LPARAM, LRESULT*) {
    if (msg != WM_TIMER) return false;
    if (w == 1) ++fast;
    if (w == 1 && inside) close_open_box();
    if (w == 2 && boxes == 0) {
      ++boxes;
      KillTimer(h, 2);
      int before = fast;
      inside = true;
      MessageBoxA(h, "tick", "box", MB_OK);
      inside = false;
      closed = true;
      EXPECT_GT(fast, before);
    }
    return true;
  };
  SetTimer(main, 1, 10, nullptr);
  SetTimer(main, 2, 20, nullptr);
  EXPECT_TRUE(pump_until([&] { return closed; }));
  EXPECT_EQ(boxes, 1);
  KillTimer(main, 1);
}

TEST_F(WindowTest, TimersWhosePeriodsDivideTickInTheSameWakeUpAndNeverEarly) {
  // A 10 ms timer and a 50 ms one set a few milliseconds later, off its beat; then one of
  // 50 ms set in the same millisecond as another of 10 ms, as the program sets its two. Both
  // on the system's timer and on the toolkit's.
  for (bool toolkit : {false, true})
    for (int apart_ms : {4, 0}) {
      SCOPED_TRACE(testing::Message()
                   << (toolkit ? "toolkit timer, " : "system timer, ") << apart_ms);
      tvx_gui_set_toolkit_timer(toolkit);
      HWND main = make_main_window();
      struct tick {
        WPARAM id;
        unsigned long wakeup;
        double ms;  // since its timer was set
      };
      std::vector<tick> ticks;
      std::chrono::steady_clock::time_point set[3];
      recorder().react = [&](HWND h, UINT msg, WPARAM w, LPARAM, LRESULT*) {
        if (msg == WM_TIMER && h == main && (w == 1 || w == 2)) {
          std::chrono::duration<double, std::milli> since =
              std::chrono::steady_clock::now() - set[w];
          ticks.push_back({w, tvx_gui_timer_wakeups(), since.count()});
        }
        return true;
      };
      set[1] = std::chrono::steady_clock::now();
      SetTimer(main, 1, 10, nullptr);
      if (apart_ms > 0) tvx_gui_pump(apart_ms);
      set[2] = std::chrono::steady_clock::now();
      SetTimer(main, 2, 50, nullptr);
      EXPECT_TRUE(pump_until([&] {
        return std::count_if(ticks.begin(), ticks.end(), [](const tick& t) { return t.id == 2; }) >=
               3;
      }));
      KillTimer(main, 1);
      KillTimer(main, 2);
      int slow = 0;
      bool first[3] = {false, true, true};
      for (const tick& t : ticks) {
        if (first[t.id]) {
          EXPECT_GE(t.ms, t.id == 1 ? 9.0 : 49.0) << "timer " << t.id << "'s first tick came early";
          first[t.id] = false;
        }
        if (t.id != 2) continue;
        ++slow;
        bool together = std::any_of(ticks.begin(), ticks.end(), [&](const tick& o) {
          return o.id == 1 && o.wakeup == t.wakeup;
        });
        EXPECT_TRUE(together) << "the 50 ms tick at " << t.ms << " ms woke on its own";
      }
      EXPECT_GE(slow, 3);
      DestroyWindow(main);
      recorder().reset();
    }
  tvx_gui_set_toolkit_timer(false);
}

TEST_F(WindowTest, TicksAreArmedWellInsideAMillisecondOfTheWallClockAWholePeriodApart) {
  // The program times its 10 ms tick with ftime, in whole milliseconds: ticks set for the
  // edge of a millisecond would read 9 and 11 ms by turns, however steady they are. The layer
  // sets its timer for times a quarter of a millisecond into one (put back between 0.1 and
  // 0.6 ms should the wall clock drift), a whole period after the last; when the tick then
  // comes is the scheduler's affair. Read from the layer as it arms the system's timer: for
  // the first tick, and for the next one at each tick.
  tvx_gui_set_toolkit_timer(false);
  HWND main = make_main_window();
  std::vector<int64_t> armed;
  recorder().react = [&](HWND, UINT msg, WPARAM, LPARAM, LRESULT*) {
    if (msg != WM_TIMER) return false;
    armed.push_back(tvx_gui_timer_armed_ns());
    return true;
  };
  SetTimer(main, 1, 10, nullptr);
  armed.push_back(tvx_gui_timer_armed_ns());
  EXPECT_TRUE(pump_until([&] { return armed.size() > 30; }));
  KillTimer(main, 1);
  EXPECT_EQ(tvx_gui_timer_armed_ns(), 0) << "no timer runs: the system's timer is stopped";
  timespec wall, mono;
  clock_gettime(CLOCK_REALTIME, &wall);
  clock_gettime(CLOCK_MONOTONIC, &mono);
  const int64_t offset = (static_cast<int64_t>(wall.tv_sec) - mono.tv_sec) * 1000000000 +
                         (wall.tv_nsec - mono.tv_nsec);
  constexpr int64_t ms = 1000000;  // ns
  for (size_t i = 0; i < armed.size(); ++i) {
    ASSERT_GT(armed[i], 0) << "tick " << i << ": the system's timer is not set";
    const int64_t phase = ((armed[i] + offset) % ms + ms) % ms;
    EXPECT_GE(phase, 100000) << "tick " << i << " is set " << phase << " ns into its millisecond";
    EXPECT_LE(phase, 600000) << "tick " << i << " is set " << phase << " ns into its millisecond";
    if (i == 0) continue;
    // Whole periods, however many a late tick skipped; a tick put back on phase moves by
    // less than a millisecond.
    const int64_t step = armed[i] - armed[i - 1];
    EXPECT_GT(step, 0) << "tick " << i;
    EXPECT_EQ((step + ms / 2) / ms % 10, 0)
        << "tick " << i << " set " << step << " ns after the last";
  }
}

TEST_F(WindowTest, AForkedChildsTimersLeaveTheParentsTicking) {
  // The child stops and sets timers of its own, and ends: the parent's ticks go on.
  HWND main = make_main_window();
  SetTimer(main, 1, 10, nullptr);
  ASSERT_TRUE(pump_until([] { return recorder().count(WM_TIMER) >= 1; })) << "the timer ticks";
  std::fflush(nullptr);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    KillTimer(main, 1);
    SetTimer(main, 1, 5000, nullptr);
    usleep(100 * 1000);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  recorder().log.clear();
  EXPECT_TRUE(pump_until([] { return recorder().count(WM_TIMER) >= 5; }));
  KillTimer(main, 1);
}

// Messages the toolkit logs in a forked child (none in the parent are counted).
pid_t log_parent = 0;
std::atomic<int> child_log_messages{0};
QtMessageHandler parent_log = nullptr;

void count_child_messages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (getpid() != log_parent) {
    child_log_messages.fetch_add(1);
    return;
  }
  if (parent_log != nullptr) parent_log(type, context, text);
}

TEST_F(WindowTest, AChildForkedFromAnotherThreadTouchesNothingOfTheToolkit) {
  // The toolkit forks from a thread of its own to start a helper program. After fork only
  // async-signal-safe work is allowed in the child: the layer's fork handler may close the
  // shared timer, but a call into the toolkit from there is a call from the wrong thread
  // (which the toolkit reports) and may deadlock.
  HWND main = make_main_window();
  SetTimer(main, 1, 10, nullptr);
  ASSERT_TRUE(pump_until([] { return recorder().count(WM_TIMER) >= 1; })) << "the timer ticks";
  std::fflush(nullptr);
  log_parent = getpid();
  child_log_messages.store(0);
  parent_log = qInstallMessageHandler(count_child_messages);
  pid_t pid = -1;
  std::thread forker([&pid] {
    pid = fork();
    if (pid == 0) _exit(child_log_messages.load() == 0 ? 0 : 3);
  });
  forker.join();
  ASSERT_GE(pid, 0);
  int status = 0;
  pid_t done = 0;
  // A child stuck in a lock is ended after 60 s.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (done == 0) {
    done = waitpid(pid, &status, WNOHANG);
    if (done != 0 || std::chrono::steady_clock::now() >= end) break;
    usleep(10 * 1000);
  }
  if (done == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  qInstallMessageHandler(parent_log);
  EXPECT_EQ(done, pid) << "the child did not end";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child logged a message";
  // The parent's ticks go on.
  recorder().log.clear();
  EXPECT_TRUE(pump_until([] { return recorder().count(WM_TIMER) >= 3; }));
  KillTimer(main, 1);
}

TEST_F(WindowTest, ARepaintAskedForByATickIsPaintedInsideTheBoxTheTickOpens) {
  // The repaint is done when the loop next waits, which the box's own loop does.
  HWND main = make_main_window();
  ShowWindow(main, SW_SHOW);
  ASSERT_TRUE(pump_until_painted()) << "the show's own paint";
  tvx_set_autoclose_dialogs(Box_Bound_ms);
  bool inside = false, closed = false;
  int boxes = 0, painted_inside = 0;
  recorder().react = [&](HWND h, UINT msg, WPARAM, LPARAM, LRESULT*) {
    if (msg == WM_PAINT && inside && ++painted_inside == 1) close_open_box();
    if (msg != WM_TIMER || boxes > 0) return false;
    ++boxes;
    KillTimer(h, 1);
    InvalidateRect(h, nullptr, FALSE);
    inside = true;
    MessageBoxA(h, "tick", "box", MB_OK);
    inside = false;
    closed = true;
    return true;
  };
  SetTimer(main, 1, 10, nullptr);
  EXPECT_TRUE(pump_until([&] { return closed; }));
  EXPECT_EQ(boxes, 1);
  EXPECT_GE(painted_inside, 1);
}

TEST_F(WindowTest, GetMessageServesToolkitEventsUntilTheQuitMessage) {
  HWND main = make_main_window();
  int ticks = 0;
  recorder().react = [&](HWND h, UINT msg, WPARAM, LPARAM, LRESULT*) {
    if (msg == WM_TIMER && ++ticks == 3) {
      KillTimer(h, 1);
      PostQuitMessage(5);
    }
    return false;
  };
  SetTimer(main, 1, 10, nullptr);
  MSG msg;
  int loops = 0;
  BOOL r;
  while ((r = GetMessageA(&msg, nullptr, 0, 0)) != 0 && loops < 1000) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
    ++loops;
  }
  EXPECT_EQ(r, FALSE);
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 5u);
  EXPECT_EQ(ticks, 3);
  EXPECT_EQ(loops, 0);  // nothing but the quit message was posted
}

TEST_F(WindowTest, DestroyingTheMainWindowInTheLoopEndsIt) {
  HWND main = make_main_window();
  recorder().react = [](HWND, UINT msg, WPARAM, LPARAM, LRESULT*) {
    if (msg == WM_DESTROY) PostQuitMessage(0);
    return false;
  };
  ShowWindow(main, SW_SHOW);
  QTimer::singleShot(20, [main] { tvx_widget_of(main)->close(); });
  MSG msg;
  int loops = 0;
  while (GetMessageA(&msg, nullptr, 0, 0) && loops < 1000) {
    DispatchMessageA(&msg);
    ++loops;
  }
  EXPECT_EQ(msg.wParam, 0u);
  EXPECT_FALSE(IsWindow(main));
  EXPECT_EQ(tvx_widget_of(main), nullptr);
}

TEST_F(WindowTest, RepaintRequestsReachThePaintHandler) {
  HWND main = make_main_window();
  ShowWindow(main, SW_SHOW);
  ASSERT_TRUE(pump_until_painted()) << "the show's own paint";
  recorder().log.clear();
  EXPECT_TRUE(InvalidateRect(main, nullptr, FALSE));
  EXPECT_TRUE(pump_until([] { return recorder().count(WM_PAINT) >= 1; }));
  RECT part = {10, 10, 20, 20};
  recorder().log.clear();
  EXPECT_TRUE(InvalidateRect(main, &part, TRUE));
  EXPECT_TRUE(pump_until([] { return recorder().count(WM_PAINT) >= 1; }));
  HWND bogus = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x4321));
  EXPECT_FALSE(InvalidateRect(bogus, nullptr, FALSE));
}

TEST_F(WindowTest, WindowsOfTheTestHooks) {
  HWND a = make_main_window();
  HWND b = make_main_window();
  HWND btn = make_button(a, 1, 0);
  std::vector<HWND> tops = tvx_top_level_windows();
  EXPECT_EQ(tops, (std::vector<HWND>{a, b}));
  EXPECT_EQ(tvx_hwnd_of(tvx_widget_of(btn)), btn);
  EXPECT_EQ(tvx_hwnd_of(nullptr), nullptr);
  QImage shot = tvx_grab_window(a);
  EXPECT_EQ(shot.size(), QSize(1034, 611));
  EXPECT_TRUE(tvx_grab_window(nullptr).isNull());
}

}  // namespace
