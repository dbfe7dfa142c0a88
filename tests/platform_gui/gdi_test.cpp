// gdi_test.cpp — device contexts, bitmaps, pens, fills, lines, text and block copies.
#include <QImage>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "gui/gui_test.h"
#include "recorder.h"

namespace {

constexpr QRgb kWhite = 0xffffffff;
constexpr QRgb kBlack = 0xff000000;
constexpr QRgb kRed = 0xffff0000;

// A memory DC with a w x h bitmap selected, as the display tick makes it.
struct MemDC {
  HDC screen = nullptr;
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;

  MemDC(int w, int h) {
    screen = GetDC(nullptr);
    dc = CreateCompatibleDC(screen);
    bitmap = CreateCompatibleBitmap(screen, w, h);
    old = SelectObject(dc, bitmap);
  }
  ~MemDC() {
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
    ReleaseDC(nullptr, screen);
  }
  void fill(QRgb c) {
    HBRUSH b = static_cast<HBRUSH>(GetStockObject(c == kWhite ? WHITE_BRUSH : 4 /* BLACK */));
    RECT all = {INT_MIN, INT_MIN, INT_MAX, INT_MAX};
    FillRect(dc, &all, b);
  }
  QImage image() const { return tvx_bitmap_image(bitmap); }
};

TEST(Gdi, NewBitmapIsBlackAndSelectingGivesBackThePrevious) {
  HDC screen = GetDC(nullptr);
  ASSERT_NE(screen, nullptr);
  HDC dc = CreateCompatibleDC(screen);
  ASSERT_NE(dc, nullptr);
  HBITMAP a = CreateCompatibleBitmap(screen, 8, 4);
  HBITMAP b = CreateCompatibleBitmap(screen, 3, 3);
  ASSERT_NE(a, nullptr);
  QImage img = tvx_bitmap_image(a);
  EXPECT_EQ(img.size(), QSize(8, 4));
  EXPECT_EQ(img.pixel(0, 0), kBlack);
  EXPECT_EQ(img.pixel(7, 3), kBlack);

  HGDIOBJ stock = SelectObject(dc, a);
  ASSERT_NE(stock, nullptr);  // the 1 x 1 bitmap every memory DC starts with
  EXPECT_TRUE(tvx_bitmap_image(stock).isNull());
  EXPECT_EQ(SelectObject(dc, b), a);
  EXPECT_EQ(SelectObject(dc, stock), b);
  // A bitmap is held by one DC at a time; paint and window DCs hold none.
  HDC other = CreateCompatibleDC(nullptr);
  SelectObject(dc, a);
  EXPECT_EQ(SelectObject(other, a), nullptr);
  EXPECT_EQ(SelectObject(screen, b), nullptr);
  EXPECT_FALSE(DeleteObject(a));  // selected
  EXPECT_EQ(SelectObject(dc, stock), a);
  EXPECT_TRUE(DeleteObject(a));
  EXPECT_FALSE(DeleteObject(a));  // gone
  EXPECT_TRUE(DeleteObject(b));
  EXPECT_TRUE(DeleteDC(other));
  EXPECT_TRUE(DeleteDC(dc));
  EXPECT_FALSE(DeleteDC(dc));
  EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
}

TEST(Gdi, BitmapSizes) {
  HDC screen = GetDC(nullptr);
  HBITMAP empty = CreateCompatibleBitmap(screen, 0, 0);  // a window started minimised
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(tvx_bitmap_image(empty).size(), QSize(1, 1));
  EXPECT_EQ(CreateCompatibleBitmap(screen, -1, 5), nullptr);
  EXPECT_EQ(CreateCompatibleBitmap(screen, INT_MAX, INT_MAX), nullptr);
  EXPECT_EQ(CreateCompatibleBitmap(nullptr, 5, 5), nullptr);
  DeleteObject(empty);
  ReleaseDC(nullptr, screen);
}

TEST(Gdi, StockObjectsAreNeverFreed) {
  HGDIOBJ white = GetStockObject(WHITE_BRUSH);
  HGDIOBJ pen = GetStockObject(BLACK_PEN);
  HBRUSH window = GetSysColorBrush(COLOR_WINDOW);
  ASSERT_NE(white, nullptr);
  ASSERT_NE(pen, nullptr);
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(DeleteObject(white));
  EXPECT_FALSE(DeleteObject(pen));
  EXPECT_FALSE(DeleteObject(window));
  EXPECT_EQ(GetSysColorBrush(COLOR_WINDOW), window);
  EXPECT_EQ(GetStockObject(-1), nullptr);
  EXPECT_EQ(GetStockObject(999), nullptr);
  MemDC m(4, 4);
  RECT r = {0, 0, 4, 4};
  EXPECT_NE(FillRect(m.dc, &r, window), 0);
  EXPECT_EQ(m.image().pixel(3, 3), kWhite);  // the window colour is white
}

struct FillCase {
  RECT rc;
  QPoint inside[2];
  QPoint outside[3];
};

TEST(Gdi, FillRectLeavesOutRightAndBottom) {
  const FillCase cases[] = {
      {{2, 3, 5, 7}, {{2, 3}, {4, 6}}, {{5, 3}, {2, 7}, {1, 3}}},
      {{0, 0, 1, 1}, {{0, 0}, {0, 0}}, {{1, 0}, {0, 1}, {1, 1}}},
      // Far beyond the bitmap on every side: clipped, the whole bitmap filled.
      {{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, {{0, 0}, {9, 9}}, {{-1, -1}, {-1, -1}, {-1, -1}}},
      // Empty and inverted rectangles fill nothing.
      {{4, 4, 4, 8}, {{-1, -1}, {-1, -1}}, {{4, 4}, {4, 7}, {3, 4}}},
      {{6, 6, 2, 2}, {{-1, -1}, {-1, -1}}, {{4, 4}, {2, 2}, {5, 5}}},
  };
  for (const FillCase& c : cases) {
    SCOPED_TRACE(c.rc.left);
    MemDC m(10, 10);
    RECT rc;
    ASSERT_TRUE(SetRect(&rc, c.rc.left, c.rc.top, c.rc.right, c.rc.bottom));
    EXPECT_NE(FillRect(m.dc, &rc, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))), 0);
    QImage img = m.image();
    for (QPoint p : c.inside) {
      if (p.x() < 0) continue;
      EXPECT_EQ(img.pixel(p), kWhite) << p.x() << "," << p.y();
    }
    for (QPoint p : c.outside) {
      if (p.x() < 0) continue;
      EXPECT_EQ(img.pixel(p), kBlack) << p.x() << "," << p.y();
    }
  }
  EXPECT_FALSE(SetRect(nullptr, 0, 0, 1, 1));
}

struct LineCase {
  int x0, y0, x1, y1;
  std::vector<QPoint> painted;
  std::vector<QPoint> blank;
};

TEST(Gdi, LineToLeavesOutItsEndPoint) {
  const LineCase cases[] = {
      {1, 1, 6, 1, {{1, 1}, {2, 1}, {5, 1}}, {{6, 1}, {0, 1}}},
      {6, 1, 1, 1, {{6, 1}, {2, 1}}, {{1, 1}, {7, 1}}},
      {3, 0, 3, 4, {{3, 0}, {3, 3}}, {{3, 4}}},
      {3, 4, 3, 0, {{3, 4}, {3, 1}}, {{3, 0}}},
      {0, 0, 4, 4, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}, {{4, 4}, {1, 0}}},
      {5, 5, 5, 5, {}, {{5, 5}}},  // no length: nothing
      // The outline frame's four sides meet without gaps.
      {2, 2, 2, 8, {{2, 2}, {2, 7}}, {{2, 8}}},
      // From far outside the bitmap to far outside it: the visible part only.
      {INT_MIN, 5, INT_MAX, 5, {{0, 5}, {9, 5}}, {{0, 4}, {0, 6}}},
      {-1000000, -1000000, 1000000, 1000000, {{0, 0}, {5, 5}, {9, 9}}, {{1, 0}, {0, 1}}},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.x0) + "," + std::to_string(c.y0) + " -> " + std::to_string(c.x1) +
                 "," + std::to_string(c.y1));
    MemDC m(10, 10);
    m.fill(kWhite);
    ASSERT_TRUE(MoveToEx(m.dc, c.x0, c.y0, nullptr));
    ASSERT_TRUE(LineTo(m.dc, c.x1, c.y1));
    QImage img = m.image();
    for (QPoint p : c.painted) EXPECT_EQ(img.pixel(p), kBlack) << p.x() << "," << p.y();
    for (QPoint p : c.blank) EXPECT_EQ(img.pixel(p), kWhite) << p.x() << "," << p.y();
    POINT cur;
    ASSERT_TRUE(MoveToEx(m.dc, 0, 0, &cur));
    EXPECT_EQ(cur.x, c.x1);  // the line leaves the position at its end
    EXPECT_EQ(cur.y, c.y1);
  }
}

TEST(Gdi, PensDrawInTheirColourAndComeBackOnSelection) {
  MemDC m(10, 10);
  m.fill(kWhite);
  HPEN blue = CreatePen(PS_SOLID, 1, RGB(0, 0, 255));
  HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
  ASSERT_NE(blue, nullptr);
  HGDIOBJ old = SelectObject(m.dc, blue);
  EXPECT_EQ(old, GetStockObject(BLACK_PEN));  // what a DC starts with
  MoveToEx(m.dc, 0, 2, nullptr);
  LineTo(m.dc, 5, 2);
  EXPECT_EQ(SelectObject(m.dc, red), blue);
  EXPECT_FALSE(DeleteObject(red));  // selected
  MoveToEx(m.dc, 0, 4, nullptr);
  LineTo(m.dc, 5, 4);
  EXPECT_EQ(SelectObject(m.dc, old), red);
  EXPECT_TRUE(DeleteObject(red));
  EXPECT_TRUE(DeleteObject(blue));
  QImage img = m.image();
  EXPECT_EQ(img.pixel(0, 2), qRgb(0, 0, 255));
  EXPECT_EQ(img.pixel(0, 4), qRgb(255, 0, 0));
  // A pen selected into two DCs is freed only when neither holds it.
  HPEN p = CreatePen(PS_SOLID, 1, RGB(1, 2, 3));
  MemDC n(2, 2);
  HGDIOBJ a = SelectObject(m.dc, p);
  HGDIOBJ b = SelectObject(n.dc, p);
  SelectObject(m.dc, a);
  EXPECT_FALSE(DeleteObject(p));
  SelectObject(n.dc, b);
  EXPECT_TRUE(DeleteObject(p));
}

// The text cell drawn at (x, y): the run of non-red pixels along row y from x.
int cell_width(const QImage& img, int x, int y) {
  int w = 0;
  while (x + w < img.width() && img.pixel(x + w, y) != kRed) ++w;
  return w;
}

int dark_pixels(const QImage& img, QRect r) {
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) n += img.pixel(x, y) == kBlack ? 1 : 0;
  return n;
}

MemDC* red_dc(int w, int h) {
  MemDC* m = new MemDC(w, h);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
  HGDIOBJ old = SelectObject(m->dc, pen);
  for (int y = 0; y < h; ++y) {
    MoveToEx(m->dc, 0, y, nullptr);
    LineTo(m->dc, w, y);
  }
  SelectObject(m->dc, old);
  DeleteObject(pen);
  return m;
}

TEST(Gdi, TextOutPaintsAnOpaqueWhiteCellWithBlackText) {
  std::unique_ptr<MemDC> m(red_dc(200, 40));
  EXPECT_EQ(SetTextAlign(m->dc, 0), 0u);
  ASSERT_TRUE(TextOutA(m->dc, 10, 10, "Ab", 2));
  QImage img = m->image();
  int w = cell_width(img, 10, 10);
  EXPECT_GE(w, 8);
  EXPECT_LT(w, 60);
  EXPECT_EQ(img.pixel(9, 10), kRed);  // nothing left of the cell
  int h = 0;
  while (10 + h < img.height() && img.pixel(10, 10 + h) != kRed) ++h;
  EXPECT_GE(h, 10);
  EXPECT_LE(h, 20);  // a text row fits the 20-pixel rows
  QRect cell(10, 10, w, h);
  // Only white background and black text in the cell, and text there.
  int white = 0;
  for (int y = cell.top(); y <= cell.bottom(); ++y)
    for (int x = cell.left(); x <= cell.right(); ++x) {
      QRgb p = img.pixel(x, y);
      EXPECT_TRUE(p == kWhite || p == kBlack) << x << "," << y;
      white += p == kWhite ? 1 : 0;
    }
  EXPECT_GT(dark_pixels(img, cell), 5);
  EXPECT_GT(white, dark_pixels(img, cell));
  // Blanks clear what was there before: the pane's 68 spaces.
  std::string blanks(68, ' ');
  ASSERT_TRUE(TextOutA(m->dc, 0, 10, blanks.c_str(), 68));
  img = m->image();
  EXPECT_EQ(dark_pixels(img, cell), 0);
}

TEST(Gdi, KoreanTextRendersFromItsCodePageBytes) {
  std::unique_ptr<MemDC> m(red_dc(200, 40));
  ASSERT_TRUE(TextOutA(m->dc, 0, 0, "X", 1));
  ASSERT_TRUE(TextOutA(m->dc, 0, 20, "X\xb1\xe6\xc0\xcc", 5));  // "X길이"
  QImage img = m->image();
  int one = cell_width(img, 0, 0);
  int three = cell_width(img, 0, 20);
  EXPECT_GT(three, 2 * one);  // two syllables after the X
  EXPECT_GT(dark_pixels(img, QRect(one, 20, three - one, 16)), 10);
}

TEST(Gdi, TextEndsAtItsLengthOrAZeroByte) {
  std::unique_ptr<MemDC> a(red_dc(200, 20));
  std::unique_ptr<MemDC> b(red_dc(200, 20));
  ASSERT_TRUE(TextOutA(a->dc, 0, 0, "AB", 2));
  ASSERT_TRUE(TextOutA(b->dc, 0, 0, "AB\0CD", 5));
  EXPECT_EQ(a->image(), b->image());
  std::unique_ptr<MemDC> c(red_dc(200, 20));
  ASSERT_TRUE(TextOutA(c->dc, 0, 0, "ABCD", 2));
  EXPECT_EQ(a->image(), c->image());
  // Nothing to draw, a bad length, positions far away: no harm.
  QImage before = a->image();
  EXPECT_TRUE(TextOutA(a->dc, 50, 0, "xyz", 0));
  EXPECT_FALSE(TextOutA(a->dc, 50, 0, "xyz", -1));
  EXPECT_FALSE(TextOutA(a->dc, 50, 0, nullptr, 3));
  EXPECT_TRUE(TextOutA(a->dc, INT_MAX, INT_MIN, "xyz", 3));
  EXPECT_TRUE(TextOutA(a->dc, INT_MIN, INT_MAX, "xyz", 3));
  EXPECT_EQ(a->image(), before);
  // Control bytes (a reply's line break) are drawn as blanks.
  std::unique_ptr<MemDC> d(red_dc(200, 20));
  std::unique_ptr<MemDC> e(red_dc(200, 20));
  TextOutA(d->dc, 0, 0, "ok\r\n", 4);
  TextOutA(e->dc, 0, 0, "ok  ", 4);
  EXPECT_EQ(d->image(), e->image());
}

TEST(Gdi, BitBltCopiesBlocksAndClipsAtBothImages) {
  MemDC src(20, 20);
  for (int y = 0; y < 20; ++y) {  // a pattern: blue pen on every third pixel
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(y * 10, 0, 255));
    HGDIOBJ old = SelectObject(src.dc, pen);
    MoveToEx(src.dc, 0, y, nullptr);
    LineTo(src.dc, 20, y);
    SelectObject(src.dc, old);
    DeleteObject(pen);
  }
  RECT dot = {2, 2, 3, 3};
  FillRect(src.dc, &dot, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  MemDC dst(30, 30);
  dst.fill(kWhite);
  ASSERT_TRUE(BitBlt(dst.dc, 5, 5, 10, 10, src.dc, 2, 2, SRCCOPY));
  QImage s = src.image(), d = dst.image();
  EXPECT_EQ(d.pixel(5, 5), s.pixel(2, 2));
  EXPECT_EQ(d.pixel(14, 14), s.pixel(11, 11));
  EXPECT_EQ(d.pixel(6, 9), s.pixel(3, 6));
  EXPECT_EQ(d.pixel(15, 15), kWhite);
  EXPECT_EQ(d.pixel(4, 5), kWhite);
  // A block reaching past the source copies only what the source has.
  dst.fill(kWhite);
  ASSERT_TRUE(BitBlt(dst.dc, 0, 0, 30, 30, src.dc, 10, 10, SRCCOPY));
  d = dst.image();
  EXPECT_EQ(d.pixel(9, 9), s.pixel(19, 19));
  EXPECT_EQ(d.pixel(10, 10), kWhite);
  // Far positions and huge sizes are clipped.
  EXPECT_TRUE(BitBlt(dst.dc, INT_MIN, INT_MIN, INT_MAX, INT_MAX, src.dc, 0, 0, SRCCOPY));
  EXPECT_TRUE(BitBlt(dst.dc, 0, 0, INT_MAX, INT_MAX, src.dc, INT_MIN, INT_MAX, SRCCOPY));
  EXPECT_TRUE(BitBlt(dst.dc, -5, -5, 10, 10, src.dc, 0, 0, SRCCOPY));
  EXPECT_EQ(dst.image().pixel(0, 0), s.pixel(5, 5));
  EXPECT_FALSE(BitBlt(dst.dc, 0, 0, 5, 5, src.dc, 0, 0, 0x00EE0086 /* SRCPAINT */));
  EXPECT_FALSE(BitBlt(dst.dc, 0, 0, 5, 5, nullptr, 0, 0, SRCCOPY));
}

TEST(Gdi, BitBltWithinOneBitmapHandlesOverlap) {
  MemDC m(10, 10);
  for (int y = 0; y < 10; ++y) {
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(y, y, y));
    HGDIOBJ old = SelectObject(m.dc, pen);
    MoveToEx(m.dc, 0, y, nullptr);
    LineTo(m.dc, 10, y);
    SelectObject(m.dc, old);
    DeleteObject(pen);
  }
  ASSERT_TRUE(BitBlt(m.dc, 0, 2, 10, 8, m.dc, 0, 0, SRCCOPY));  // rows 0..7 down by two
  QImage img = m.image();
  for (int y = 2; y < 10; ++y) EXPECT_EQ(qRed(img.pixel(3, y)), y - 2) << y;
}

TEST(Gdi, UnknownHandlesAreRefused) {
  HDC bogus = reinterpret_cast<HDC>(static_cast<uintptr_t>(0x999));
  HGDIOBJ junk = reinterpret_cast<HGDIOBJ>(static_cast<uintptr_t>(0x777));
  RECT r = {0, 0, 5, 5};
  EXPECT_EQ(FillRect(bogus, &r, GetSysColorBrush(COLOR_WINDOW)), 0);
  EXPECT_FALSE(TextOutA(bogus, 0, 0, "x", 1));
  EXPECT_FALSE(MoveToEx(bogus, 0, 0, nullptr));
  EXPECT_FALSE(LineTo(bogus, 1, 1));
  EXPECT_EQ(SetTextAlign(bogus, 0), 0xFFFFFFFFu);
  EXPECT_EQ(SelectObject(bogus, GetStockObject(BLACK_PEN)), nullptr);
  EXPECT_FALSE(DeleteObject(junk));
  EXPECT_FALSE(DeleteDC(bogus));
  EXPECT_EQ(CreateCompatibleDC(bogus), nullptr);
  MemDC m(4, 4);
  EXPECT_EQ(SelectObject(m.dc, junk), nullptr);
  EXPECT_EQ(FillRect(m.dc, &r, static_cast<HBRUSH>(junk)), 0);
}

// --- Painting a window ------------------------------------------------------------------------

class PaintTest : public ::testing::Test {
 protected:
  void SetUp() override { recorder().reset(); }
  void TearDown() override {
    recorder().reset();
    for (HWND h : tvx_top_level_windows()) DestroyWindow(h);
  }
};

TEST_F(PaintTest, PaintHandlerCopiesTheOffScreenBitmapAndWritesOnTheWindow) {
  HWND main = make_main_window();
  // The off-screen picture: black with a white block at (100,100)-(110,110).
  HDC wdc = GetDC(main);
  HBITMAP bit = CreateCompatibleBitmap(wdc, 700, 600);
  {
    HDC mem = CreateCompatibleDC(wdc);
    HGDIOBJ old = SelectObject(mem, bit);
    RECT block = {100, 100, 110, 110};
    FillRect(mem, &block, GetSysColorBrush(COLOR_WINDOW));
    SelectObject(mem, old);
    DeleteDC(mem);
  }
  ReleaseDC(main, wdc);
  RECT seen = {-1, -1, -1, -1};
  recorder().react = [&](HWND h, UINT msg, WPARAM, LPARAM, LRESULT* r) {
    if (msg != WM_PAINT) return false;
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(h, &ps);
    EXPECT_NE(hdc, nullptr);
    RECT rc;
    GetClientRect(h, &rc);
    seen = rc;
    HDC mem = CreateCompatibleDC(hdc);
    HGDIOBJ old = SelectObject(mem, bit);
    BitBlt(hdc, 0, 0, 700, rc.bottom, mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    TextOutA(hdc, 720, 250, "X\xb1\xe6\xc0\xcc", 5);
    DeleteDC(mem);
    EndPaint(h, &ps);
    *r = 0;
    return true;
  };
  QImage shot = tvx_grab_window(main);
  ASSERT_FALSE(shot.isNull());
  EXPECT_EQ(seen.right, 1034);
  EXPECT_EQ(shot.pixel(50, 50), kBlack);    // the bitmap
  EXPECT_EQ(shot.pixel(105, 105), kWhite);  // its block
  EXPECT_EQ(shot.pixel(110, 110), kBlack);
  EXPECT_EQ(shot.pixel(699, 599), kBlack);
  EXPECT_EQ(shot.pixel(701, 20), kWhite);  // the class background beyond the copy
  EXPECT_EQ(shot.pixel(50, 605), kWhite);  // below the bitmap: nothing copied there
  EXPECT_GT(dark_pixels(shot, QRect(720, 250, 40, 16)), 10);  // the label
  DeleteObject(bit);
}

TEST_F(PaintTest, BeginPaintOutsideAPaintDrawsNowhere) {
  HWND main = make_main_window();
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(main, &ps);
  ASSERT_NE(hdc, nullptr);
  RECT all = {0, 0, 2000, 2000};
  EXPECT_NE(FillRect(hdc, &all, static_cast<HBRUSH>(GetStockObject(4))), 0);
  EXPECT_TRUE(EndPaint(main, &ps));
  recorder().react = [](HWND h, UINT msg, WPARAM, LPARAM, LRESULT*) {
    if (msg == WM_PAINT) {
      PAINTSTRUCT p;
      BeginPaint(h, &p);
      EndPaint(h, &p);
    }
    return msg == WM_PAINT;
  };
  EXPECT_EQ(tvx_grab_window(main).pixel(500, 300), kWhite);
  EXPECT_EQ(BeginPaint(nullptr, &ps), nullptr);
  EXPECT_EQ(BeginPaint(main, nullptr), nullptr);
}

TEST_F(PaintTest, WindowDcDrawsOntoTheWindowAndPaintsKeepIt) {
  HWND main = make_main_window();
  HDC dc = GetDC(main);
  ASSERT_NE(dc, nullptr);
  RECT r = {10, 10, 30, 30};
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(4)));
  EXPECT_EQ(ReleaseDC(main, dc), 1);
  EXPECT_EQ(ReleaseDC(main, dc), 0);
  // A paint that draws nothing keeps what is there; an erasing invalidation clears it.
  QImage shot = tvx_grab_window(main);
  EXPECT_EQ(shot.pixel(20, 20), kBlack);
  InvalidateRect(main, nullptr, TRUE);
  tvx_gui_pump(20);
  shot = tvx_grab_window(main);
  EXPECT_EQ(shot.pixel(20, 20), kWhite);
}

TEST_F(PaintTest, ErasingPartOfTheWindowKeepsTheRest) {
  HWND main = make_main_window();
  ShowWindow(main, SW_SHOW);
  ASSERT_TRUE(pump_until_painted()) << "the show's own paint";
  HDC dc = GetDC(main);
  RECT a = {10, 10, 30, 30}, b = {100, 10, 120, 30};
  FillRect(dc, &a, static_cast<HBRUSH>(GetStockObject(4)));
  FillRect(dc, &b, static_cast<HBRUSH>(GetStockObject(4)));
  ReleaseDC(main, dc);
  tvx_gui_pump(30);  // the drawing shown
  RECT part = {0, 0, 50, 50};
  InvalidateRect(main, &part, TRUE);
  ASSERT_TRUE(pump_until_painted()) << "the erasing request's paint";
  QImage shot = tvx_grab_window(main);
  EXPECT_EQ(shot.pixel(20, 20), kWhite);
  EXPECT_EQ(shot.pixel(110, 20), kBlack);
}

}  // namespace
