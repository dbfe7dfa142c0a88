// paint_cache_test.cpp — the fast way of drawing gives the pixels of the old one: text from
// the glyph cache against the text engine, bitmaps whose rows are known, and a window shown
// only where its surface changed (an unchanged repaint hands the widget nothing, a changed
// block repaints its rows, child controls away from it are left alone). Allocation failures
// fall back to the slow way.
#include <QEvent>
#include <QPaintEvent>
#include <QImage>
#include <QRegion>
#include <QWidget>

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "gui/gui_internal.h"
#include "gui/gui_test.h"
#include "recorder.h"

namespace {

constexpr int kW = 1600, kH = 40;

// Everything drawn on a fresh white bitmap by draw(dc), the fast way or the old one.
QImage Drawn(bool slow, const std::function<void(HDC)>& draw, int w = kW, int h = kH) {
  tvx_gui_set_slow_paint(slow);
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
  HGDIOBJ old = SelectObject(dc, bitmap);
  RECT all = {0, 0, w, h};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  draw(dc);
  QImage img = tvx_bitmap_image(bitmap);
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(bitmap);
  ReleaseDC(nullptr, screen);
  tvx_gui_set_slow_paint(false);
  return img;
}

void Text(HDC dc, int x, int y, const std::string& s) {
  TextOutA(dc, x, y, s.data(), static_cast<int>(s.size()));
}

// Every ordered pair of printable ASCII characters appears in one of these texts.
std::vector<std::string> AsciiPairs() {
  std::vector<std::string> out;
  for (char a = 0x21; a < 0x7f; ++a) {
    std::string s;
    for (char b = 0x20; b < 0x7f; ++b) {
      s += a;
      s += b;
    }
    out.push_back(s);
  }
  return out;
}

TEST(GlyphCache, TextMatchesTheTextEngine) {
  std::vector<std::string> texts = AsciiPairs();
  const std::string more[] = {
      "X\xb1\xe6\xc0\xcc",                                  // "X길이": Latin then Hangul
      "\xbd\xc3\xc0\xdb\xc1\xa1 \xc1\xdf\xb0\xa3\xc1\xa1",  // "시작점 중간점"
      "\xb3\xa1\xc1\xa1=12.345,-0.5",                       // "끝점" then digits
      "\xaa\xa2\xac\xa5\xa5\xd8\xa6\xa1\xa8\xe7",           // kana, Cyrillic, Greek, boxes
      "ok\r\n\t\x7f end",                                   // control bytes are blanks
      "\x81",                                               // half a double-byte character
      std::string(68, ' '),
  };
  texts.insert(texts.end(), std::begin(more), std::end(more));
  for (const std::string& t : texts) {
    SCOPED_TRACE(t);
    auto draw = [&](HDC dc) {
      Text(dc, 3, 2, t);
      Text(dc, -5, -7, t);       // cut off at the left and the top
      Text(dc, kW - 40, 30, t);  // at the right and the bottom
    };
    ASSERT_EQ(Drawn(false, draw), Drawn(true, draw));
  }
}

TEST(GlyphCache, AlignmentsAndTheCurrentPositionMatch) {
  const UINT aligns[] = {TA_LEFT | TA_TOP,
                         2 /* TA_RIGHT */,
                         6 /* TA_CENTER */,
                         24 /* TA_BASELINE */,
                         8 /* TA_BOTTOM */,
                         1 /* TA_UPDATECP */,
                         1 | 2 /* TA_UPDATECP | TA_RIGHT */};
  for (UINT a : aligns) {
    SCOPED_TRACE(a);
    auto draw = [&](HDC dc) {
      SetTextAlign(dc, a);
      MoveToEx(dc, 700, 20, nullptr);
      Text(dc, 800, 20, "Velocity \xb1\xe6");
      Text(dc, 800, 20, "12.5");
      POINT cur;
      MoveToEx(dc, 0, 0, &cur);
      Text(dc, static_cast<int>(cur.x % 1000), 5, "@");  // where the position went
    };
    EXPECT_EQ(Drawn(false, draw), Drawn(true, draw));
  }
}

// Fills, lines and text over each other on a bitmap whose rows are known: the clearing fills
// of the next round write only what was drawn, and must still clear all of it.
TEST(KnownRows, RedrawingRoundsMatchTheOldWay) {
  auto draw = [](HDC dc) {
    HPEN blue = CreatePen(PS_SOLID, 1, RGB(0, 0, 255));
    HPEN wide = CreatePen(PS_SOLID, 3, RGB(255, 0, 0));
    for (int round = 0; round < 3; ++round) {
      RECT all = {0, 0, 400, 300};
      FillRect(dc, &all, GetSysColorBrush(COLOR_WINDOW));
      HGDIOBJ old = SelectObject(dc, round == 1 ? wide : blue);
      for (int i = 0; i < 30; ++i) {
        MoveToEx(dc, (i * 37 + round * 11) % 400, (i * 13) % 300, nullptr);
        LineTo(dc, (i * 91) % 400, (i * 53 + round * 7) % 300);
      }
      // Long shallow and steep lines from far outside, both ways along each axis.
      const int far[][4] = {{-100000, 7, 100000, 290}, {100000, 3, -100000, 296},
                            {5, -100000, 390, 100000}, {395, 100000, 2, -100000},
                            {-7, 150, 1000, 151},      {INT_MIN, 20, INT_MAX, 21},
                            {0, 0, 399, 299},          {399, 0, 0, 299}};
      for (const auto& f : far) {
        MoveToEx(dc, f[0], f[1] + round, nullptr);
        LineTo(dc, f[2], f[3]);
      }
      SelectObject(dc, old);
      RECT part = {0, 0, 150, 20}, grey = {30, 100, 400, 140};
      FillRect(dc, &part, GetSysColorBrush(COLOR_WINDOW));
      if (round != 2) FillRect(dc, &grey, static_cast<HBRUSH>(GetStockObject(2 /* GRAY */)));
      Text(dc, 20 + round, 120, round == 0 ? "over grey" : "again");
      Text(dc, 10, 250, std::string(30, ' '));
      Text(dc, 10, 250, std::to_string(round * 1234));
      if (round == 0) {  // a whole row in another colour, then white again next round
        RECT band = {0, 200, 400, 210};
        FillRect(dc, &band, static_cast<HBRUSH>(GetStockObject(4 /* BLACK */)));
      }
    }
    DeleteObject(blue);
    DeleteObject(wide);
  };
  EXPECT_EQ(Drawn(false, draw, 400, 300), Drawn(true, draw, 400, 300));
}

// Rounds of drawing on one bitmap, as the display tick draws: mostly the same calls every
// round, some of them changed (moved, recoloured, other text, calls under and over the
// changed ones), a round with a call more, one copied over from another bitmap. Every round's
// picture is that of the old way.
std::vector<QImage> Rounds(bool slow) {
  tvx_gui_set_slow_paint(slow);
  HDC screen = GetDC(nullptr);
  HBITMAP bit = CreateCompatibleBitmap(screen, 360, 240);
  HBITMAP other = CreateCompatibleBitmap(screen, 50, 50);  // black
  HDC src = CreateCompatibleDC(screen);
  HGDIOBJ src_old = SelectObject(src, other);
  HPEN blue = CreatePen(PS_SOLID, 1, RGB(0, 0, 255));
  HPEN wide = CreatePen(PS_SOLID, 2, RGB(0, 128, 0));
  std::vector<QImage> out;
  for (int round = 0; round < 9; ++round) {
    HDC dc = CreateCompatibleDC(screen);  // a DC of its own each round, as the tick makes
    HGDIOBJ old = SelectObject(dc, bit);
    RECT all = {0, 0, 360, 240};
    FillRect(dc, &all, GetSysColorBrush(COLOR_WINDOW));
    HGDIOBJ pen = SelectObject(dc, round % 3 == 1 ? wide : blue);
    for (int i = 0; i < 12; ++i) {
      MoveToEx(dc, 10 + i * 7, 5, nullptr);
      LineTo(dc, 150 - i * 5 + (i == 4 ? round : 0), 50);
    }
    SelectObject(dc, pen);
    RECT moving = {20 + 9 * (round % 4), 100, 90 + 9 * (round % 4), 120};
    FillRect(dc, &moving, static_cast<HBRUSH>(GetStockObject(2 /* GRAY */)));
    Text(dc, 30, 104, "over the grey");  // the same call over a changed one
    Text(dc, 200, 20, std::string(20, ' '));
    Text(dc, 200, 20, std::to_string(round * 37 % 11) + "." + std::to_string(round));
    Text(dc, 200, 40, "X\xb1\xe6\xc0\xcc");
    if (round == 5) Text(dc, 100, 200, "one call more");
    if (round == 7) BitBlt(dc, 300, 180, 50, 50, src, 0, 0, SRCCOPY);
    Text(dc, 10 + round, 222, "cut off below");  // under the last call, which must cover it
    RECT frame = {0, 230, 360, 240};
    FillRect(dc, &frame, GetSysColorBrush(COLOR_WINDOW));
    SelectObject(dc, old);
    DeleteDC(dc);
    if (round != 3) out.push_back(tvx_bitmap_image(bit));  // round 3 is never read
  }
  SelectObject(src, src_old);
  DeleteDC(src);
  DeleteObject(blue);
  DeleteObject(wide);
  DeleteObject(other);
  DeleteObject(bit);
  ReleaseDC(nullptr, screen);
  tvx_gui_set_slow_paint(false);
  return out;
}

TEST(KnownRows, RoundsDrawnAgainMatchTheOldWay) {
  std::vector<QImage> fast = Rounds(false), slow = Rounds(true);
  ASSERT_EQ(fast.size(), slow.size());
  for (size_t i = 0; i < fast.size(); ++i) EXPECT_EQ(fast[i], slow[i]) << "round " << i;
}

// Rounds of texts at the same places, as the panes draw their rows: runs of blanks of every
// width, under each alignment, and from one round to the next the same text, other text of
// the same length, Hangul where ASCII was and back, control bytes. Every round's picture is
// that of the old way.
std::vector<QImage> TextRounds(bool slow) {
  tvx_gui_set_slow_paint(slow);
  HDC screen = GetDC(nullptr);
  HBITMAP bit = CreateCompatibleBitmap(screen, 900, 120);
  const UINT aligns[] = {TA_LEFT | TA_TOP, 2 /* TA_RIGHT */, 6 /* TA_CENTER */,
                         24 /* TA_BASELINE */};
  const std::string swaps[] = {"12.345", "12.346", "±æÀÌ  ", "ab	cd", "12.345"};
  std::vector<QImage> out;
  for (int round = 0; round < 5; ++round) {
    HDC dc = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(dc, bit);
    RECT all = {0, 0, 900, 120};
    FillRect(dc, &all, GetSysColorBrush(COLOR_WINDOW));
    RECT grey = {0, 60, 900, 80};  // blanks over another colour clear it
    FillRect(dc, &grey, static_cast<HBRUSH>(GetStockObject(2 /* GRAY */)));
    for (int i = 0; i < 4; ++i) {
      SetTextAlign(dc, aligns[i]);
      for (int n = 0; n <= 70; n += 7) {
        int x = 450 + (n - 35) * 11, y = 10 + i * 26;
        Text(dc, x, y, std::string(static_cast<size_t>(n), 'W'));
        Text(dc, x, y, std::string(static_cast<size_t>(n + round % 2), ' '));
      }
      Text(dc, 880, 10 + i * 26, swaps[(round + i) % 5]);
    }
    SetTextAlign(dc, TA_LEFT | TA_TOP);
    SelectObject(dc, old);
    DeleteDC(dc);
    out.push_back(tvx_bitmap_image(bit));
  }
  DeleteObject(bit);
  ReleaseDC(nullptr, screen);
  tvx_gui_set_slow_paint(false);
  return out;
}

TEST(KnownRows, TextRoundsMatchTheOldWay) {
  std::vector<QImage> fast = TextRounds(false), slow = TextRounds(true);
  ASSERT_EQ(fast.size(), slow.size());
  for (size_t i = 0; i < fast.size(); ++i) EXPECT_EQ(fast[i], slow[i]) << "round " << i;
}

// The damage record hands out what changed within the area asked for, once, and keeps the
// rest, whatever order the areas come in.
TEST(Damage, TakenByAreasGivesEachChangeOnce) {
  struct step {
    QRect within;
    QRegion expected;
  };
  QImage surface(100, 60, QImage::Format_RGB32);
  surface.fill(0xffffffff);
  std::shared_ptr<tvx_damage> d = gui_make_damage(100, 60);
  ASSERT_TRUE(d);
  EXPECT_EQ(gui_take_damage(d.get(), QRect(0, 0, 100, 60)), QRegion(0, 0, 100, 60));
  QRegion changes = QRegion(10, 5, 20, 2) + QRegion(60, 40, 10, 1) + QRegion(0, 58, 100, 2);
  gui_fill_surface(&surface, d.get(), changes, 0xff000000);
  gui_fill_surface(&surface, d.get(), QRegion(0, 20, 100, 5), 0xffffffff);  // no change
  const step steps[] = {
      {QRect(0, 30, 100, 30), QRegion(60, 40, 10, 1) + QRegion(0, 58, 100, 2)},
      {QRect(0, 30, 100, 30), QRegion()},
      {QRect(0, 0, 15, 60), QRegion(10, 5, 5, 2)},  // the row's span is cut at the left
      {QRect(0, 0, 100, 10), QRegion(15, 5, 15, 2)},
      {QRect(0, 0, 100, 60), QRegion()},
  };
  for (const step& s : steps) {
    SCOPED_TRACE(s.within.y());
    EXPECT_EQ(gui_take_damage(d.get(), s.within), s.expected);
  }
}

// --- Showing a window ---------------------------------------------------------------------------

// Counts the paint events a widget receives and the area they cover.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* w) : widget_(w) { w->installEventFilter(this); }
  ~PaintCounter() override {
    if (widget_ != nullptr) widget_->removeEventFilter(this);
  }
  int paints = 0;
  QRegion area;
  void reset() {
    paints = 0;
    area = QRegion();
  }

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) {
      ++paints;
      area += static_cast<QPaintEvent*>(e)->region();
    }
    return false;
  }

 private:
  QWidget* widget_;
};

class ShowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    recorder().reset();
    tvx_gui_set_slow_paint(false);
  }
  void TearDown() override {
    recorder().reset();
    for (HWND h : tvx_top_level_windows()) DestroyWindow(h);
    tvx_gui_fail_allocations(false);
    tvx_gui_set_slow_paint(false);
  }

  // A shown main window whose WM_PAINT copies `picture` (700 x 600) and writes a label beside
  // it, as the program's paint does, with a button beside the picture.
  HWND Open(HBITMAP* picture) {
    HWND main = make_main_window();
    HDC wdc = GetDC(main);
    *picture = CreateCompatibleBitmap(wdc, 700, 600);
    ReleaseDC(main, wdc);
    HBITMAP bit = *picture;
    recorder().react = [bit](HWND h, UINT msg, WPARAM, LPARAM, LRESULT* r) {
      if (msg != WM_PAINT) return false;
      PAINTSTRUCT ps;
      HDC hdc = BeginPaint(h, &ps);
      HDC mem = CreateCompatibleDC(hdc);
      HGDIOBJ old = SelectObject(mem, bit);
      BitBlt(hdc, 0, 0, 700, 600, mem, 0, 0, SRCCOPY);
      SelectObject(mem, old);
      DeleteDC(mem);
      TextOutA(hdc, 720, 250, "X\xb1\xe6\xc0\xcc", 5);
      EndPaint(h, &ps);
      *r = 0;
      return true;
    };
    button_ = CreateWindowExA(0, "BUTTON", "X(+)", WS_CHILD | WS_VISIBLE, 720, 20, 60, 25, main,
                              control_id(7), nullptr, nullptr);
    // The show's own paint of the window and of its button, waited for: a case's counts
    // begin after it.
    PaintCounter shown(tvx_widget_of(button_));
    const int paints = recorder().count(WM_PAINT);
    ShowWindow(main, SW_SHOW);
    EXPECT_TRUE(pump_until([&] { return recorder().count(WM_PAINT) > paints && shown.paints > 0; }))
        << "the show's own paint";
    return main;
  }
  void Paint(HBITMAP bit, const RECT& r, int brush) {
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(mem, bit);
    FillRect(mem, &r, static_cast<HBRUSH>(GetStockObject(brush)));
    SelectObject(mem, old);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
  }
  HWND button_ = nullptr;
};

TEST_F(ShowTest, AnUnchangedRepaintHandsTheWidgetNothing) {
  HBITMAP bit = nullptr;
  HWND main = Open(&bit);
  PaintCounter window(tvx_widget_of(main)), button(tvx_widget_of(button_));
  recorder().log.clear();
  for (int i = 0; i < 3; ++i) {
    InvalidateRect(main, nullptr, FALSE);
    EXPECT_TRUE(pump_until_painted()) << "every request is still painted";
  }
  EXPECT_GE(recorder().count(WM_PAINT), 3);  // every request is still painted
  EXPECT_EQ(window.paints, 0);
  EXPECT_EQ(button.paints, 0);

  // A changed block repaints the rows it is on, inside the picture; the button stays.
  RECT block = {100, 300, 140, 316};
  Paint(bit, block, WHITE_BRUSH);
  InvalidateRect(main, nullptr, FALSE);
  ASSERT_TRUE(pump_until_painted()) << "the request's paint";
  EXPECT_GE(window.paints, 1);
  EXPECT_TRUE(window.area.boundingRect().contains(QRect(100, 300, 40, 16)));
  EXPECT_TRUE(QRect(0, 300, 700, 16).contains(window.area.boundingRect()));
  EXPECT_EQ(button.paints, 0);
  QImage shot = tvx_grab_window(main);
  EXPECT_EQ(shot.pixel(120, 308), 0xffffffffu);
  EXPECT_EQ(shot.pixel(120, 320), 0xff000000u);
  DeleteObject(bit);
}

TEST_F(ShowTest, TheSlowWayShowsTheSamePicture) {
  QImage shots[2];
  for (int slow = 0; slow < 2; ++slow) {
    tvx_gui_set_slow_paint(slow == 1);
    HBITMAP bit = nullptr;
    HWND main = Open(&bit);
    RECT block = {10, 10, 50, 30}, text = {300, 40, 700, 60};
    Paint(bit, block, WHITE_BRUSH);
    Paint(bit, text, 2 /* GRAY */);
    InvalidateRect(main, nullptr, FALSE);
    ASSERT_TRUE(pump_until_painted()) << "the request's paint";
    RECT part = {0, 0, 400, 100};
    InvalidateRect(main, &part, TRUE);  // erased, then painted again
    ASSERT_TRUE(pump_until_painted()) << "the erasing request's paint";
    shots[slow] = tvx_grab_window(main);
    DestroyWindow(main);
    DeleteObject(bit);
  }
  ASSERT_FALSE(shots[0].isNull());
  EXPECT_EQ(shots[0], shots[1]);
}

// Labels written on a window again and again, as every paint writes them, with the pixels
// under them changed between some of the writes (partly covered, copied over, recoloured
// around, cut off at the edge): each round the window holds what the old way gives.
std::vector<QImage> LabelRounds(HWND main, bool slow) {
  tvx_gui_set_slow_paint(slow);
  HDC wdc = GetDC(main);
  HBITMAP bit = CreateCompatibleBitmap(wdc, 120, 40);  // black
  HDC mem = CreateCompatibleDC(wdc);
  HGDIOBJ old = SelectObject(mem, bit);
  RECT all = {0, 0, 800, 400};
  FillRect(wdc, &all, GetSysColorBrush(COLOR_WINDOW));
  std::vector<QImage> out;
  for (int round = 0; round < 8; ++round) {
    if (round == 2) {
      RECT part = {205, 105, 215, 112};
      FillRect(wdc, &part, static_cast<HBRUSH>(GetStockObject(2 /* GRAY */)));
    }
    if (round == 4) BitBlt(wdc, 190, 95, 120, 40, mem, 0, 0, SRCCOPY);
    if (round == 6) {  // around the cell, where glyphs may reach
      RECT ring = {195, 98, 300, 130};
      FillRect(wdc, &ring, static_cast<HBRUSH>(GetStockObject(4 /* BLACK */)));
    }
    Text(wdc, 200, 100, "X\xb1\xe6\xc0\xcc");
    Text(wdc, 200, 120, round < 5 ? "12.5" : "13.5");
    Text(wdc, -3, 0, "\xb3\xa1\xc1\xa1");  // cut off at the window's edge
    out.push_back(tvx_grab_window(main));
  }
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(bit);
  ReleaseDC(main, wdc);
  tvx_gui_set_slow_paint(false);
  return out;
}

TEST_F(ShowTest, LabelsWrittenAgainMatchTheOldWay) {
  HWND main = make_main_window();
  std::vector<QImage> fast = LabelRounds(main, false), slow = LabelRounds(main, true);
  ASSERT_EQ(fast.size(), slow.size());
  for (size_t i = 0; i < fast.size(); ++i) {
    ASSERT_FALSE(fast[i].isNull());
    EXPECT_EQ(fast[i], slow[i]) << "round " << i;
  }
}

// The same bitmap copied the same way again and again onto a window, with drawing on either
// side between the copies: each copy leaves the window holding exactly the bitmap's pixels.
TEST_F(ShowTest, RepeatedCopiesMatchTheBitmap) {
  HWND main = make_main_window();
  HDC wdc = GetDC(main);
  HBITMAP bit = CreateCompatibleBitmap(wdc, 320, 220);
  HDC mem = CreateCompatibleDC(wdc);
  HGDIOBJ old = SelectObject(mem, bit);
  HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    RECT all = {0, 0, 320, 220};
    FillRect(mem, &all, GetSysColorBrush(COLOR_WINDOW));
    HGDIOBJ pen = SelectObject(mem, red);
    MoveToEx(mem, 5 + round * 9, 5, nullptr);
    LineTo(mem, 300 - round * 20, 200);
    SelectObject(mem, pen);
    Text(mem, 10 + round, 100, round % 2 ? "odd" : "even round");
    if (round == 3) {  // the bitmap's own colour changes under a part of the copy
      RECT grey = {0, 150, 320, 170};
      FillRect(mem, &grey, static_cast<HBRUSH>(GetStockObject(2 /* GRAY */)));
    }
    if (round % 2 == 1) {  // the window is drawn on between copies
      RECT spot = {40 + round, 40, 90, 60};
      FillRect(wdc, &spot, static_cast<HBRUSH>(GetStockObject(4 /* BLACK */)));
      Text(wdc, 200, 180, "written on the window");
    }
    ASSERT_TRUE(BitBlt(wdc, 10, 10, 300, 200, mem, 5, 5, SRCCOPY));
    QImage shot = tvx_grab_window(main);
    QImage bitmap = tvx_bitmap_image(bit);
    ASSERT_EQ(shot.copy(10, 10, 300, 200), bitmap.copy(5, 5, 300, 200));
  }
  SelectObject(mem, old);
  DeleteObject(red);
  DeleteDC(mem);
  ReleaseDC(main, wdc);
  DeleteObject(bit);
}

// Copies made again, and made another way between, with the window written on across the
// copied columns' edges and the bitmap written on beside what is copied: after each copy the
// copied part is the bitmap's and the rest of the window is what was written there.
TEST_F(ShowTest, CopiesAcrossWritesBesideThemMatchTheBitmap) {
  struct copy {
    int dx, dy, w, h, sx, sy;
  };
  const copy copies[] = {{10, 10, 300, 200, 5, 5}, {10, 10, 300, 200, 5, 5},
                         {0, 0, 200, 100, 0, 0},   {10, 10, 300, 200, 5, 5},
                         {10, 10, 300, 200, 5, 5}, {10, 10, 300, 200, 5, 5}};
  HWND main = make_main_window();
  HDC wdc = GetDC(main);
  HBITMAP bit = CreateCompatibleBitmap(wdc, 320, 220);
  HDC mem = CreateCompatibleDC(wdc);
  HGDIOBJ old = SelectObject(mem, bit);
  RECT all = {0, 0, 320, 220};
  FillRect(mem, &all, GetSysColorBrush(COLOR_WINDOW));
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    const copy& c = copies[i];
    RECT across = {250 + i, 100, 400, 104}, left = {0, 150, 30 + i, 152};
    FillRect(wdc, &across, static_cast<HBRUSH>(GetStockObject(i % 2 ? 4 : 2)));
    FillRect(wdc, &left, static_cast<HBRUSH>(GetStockObject(4 /* BLACK */)));
    RECT beside = {0, 50 + i, 320, 52 + i}, edge = {300, 0, 320, 220};
    FillRect(mem, &beside, static_cast<HBRUSH>(GetStockObject(2 /* GRAY */)));
    if (i == 4) FillRect(mem, &edge, static_cast<HBRUSH>(GetStockObject(4 /* BLACK */)));
    QImage before = tvx_grab_window(main);
    ASSERT_TRUE(BitBlt(wdc, c.dx, c.dy, c.w, c.h, mem, c.sx, c.sy, SRCCOPY));
    QImage shot = tvx_grab_window(main);
    QImage expected = before;
    QImage part = tvx_bitmap_image(bit).copy(c.sx, c.sy, c.w, c.h);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) expected.setPixel(c.dx + x, c.dy + y, part.pixel(x, y));
    ASSERT_EQ(shot, expected);
  }
  SelectObject(mem, old);
  DeleteDC(mem);
  ReleaseDC(main, wdc);
  DeleteObject(bit);
}

TEST_F(ShowTest, AllocationFailuresDrawTheSlowWay) {
  // Text first the fast way, for the picture to compare with.
  auto draw = [](HDC dc) { Text(dc, 5, 5, "Line Number = 12 \xb3\xa1\xc1\xa1"); };
  QImage fast = Drawn(false, draw);
  tvx_gui_fail_allocations(true);
  EXPECT_EQ(Drawn(false, draw), fast);  // no glyph cache: the text engine draws it
  // A window made now has no damage record: every request repaints it, as before.
  HBITMAP bit = nullptr;
  HWND main = Open(&bit);
  PaintCounter window(tvx_widget_of(main));
  recorder().log.clear();
  InvalidateRect(main, nullptr, FALSE);
  EXPECT_TRUE(pump_until_painted()) << "the request's paint";
  EXPECT_GE(recorder().count(WM_PAINT), 1);
  EXPECT_GE(window.paints, 1);
  QImage shot = tvx_grab_window(main);
  EXPECT_EQ(shot.pixel(50, 50), 0xff000000u);  // the copied bitmap
  EXPECT_EQ(shot.pixel(701, 20), 0xffffffffu);
  tvx_gui_fail_allocations(false);
  EXPECT_EQ(Drawn(false, draw), fast);
  DeleteObject(bit);
}

}  // namespace
