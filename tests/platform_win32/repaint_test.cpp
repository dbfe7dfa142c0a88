// repaint_test.cpp — the Windows layer's repaint requests under Wine: a whole-window request
// without erasing, for a window whose paint copies an off-screen bitmap, asks for exactly the
// rows and columns where the bitmap differs from what the paints copied, and for nothing when
// it does not; every other request goes through as it is; what reaches the window is the
// bitmap; and the layer's own bitmap for a window draws the pixels the platform's would.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform.h"
#include "win32/win32_test.h"

namespace {

constexpr int W = 320;  // the picture, px
constexpr int H = 200;
constexpr COLORREF Ground = RGB(255, 255, 255);

// What the fixture window's paint copies and what its paints did. Set afresh for each window
// (PictureWindow), so that no case, nor a repeat of one, starts from another's.
HBITMAP g_picture;       // what the paint copies
HBITMAP g_painted_from;  // the bitmap the last paint copied; null before the first
bool g_copy_nothing;     // the paint copies no bitmap at all
int g_paints;            // paints of the window so far
bool g_marker_came;      // the marker another thread posted after its request has come

// Posted by another thread after its repaint request: what it posted before has come too.
constexpr UINT Marker = WM_APP + 1;

// The fixture window's paint, as the system's main window paints: the picture copied to the
// top left of the client area in one block, from a memory context.
LRESULT CALLBACK picture_proc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (msg == Marker) {
    g_marker_came = true;
    return 0;
  }
  if (msg != WM_PAINT) return DefWindowProcA(h, msg, w, l);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  if (!g_copy_nothing && g_picture != nullptr) {
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, g_picture);
    BitBlt(dc, 0, 0, W, H, mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    DeleteDC(mem);
    g_painted_from = g_picture;
  }
  EndPaint(h, &ps);
  g_paints++;
  return 0;
}

// Pixels of a picture or of the window, 0xRRGGBB, top row first.
struct Pixels {
  int w = 0, h = 0;
  std::vector<DWORD> px;
  DWORD at(int x, int y) const { return px[static_cast<size_t>(y) * w + x] & 0xFFFFFF; }
};

Pixels Read_Bitmap(HBITMAP b, int w, int h) {
  Pixels p;
  p.w = w;
  p.h = h;
  p.px.assign(static_cast<size_t>(w) * h, 0);
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  HDC dc = GetDC(nullptr);
  if (GetDIBits(dc, b, 0, static_cast<UINT>(h), p.px.data(), &bi, DIB_RGB_COLORS) != h) p.w = 0;
  ReleaseDC(nullptr, dc);
  return p;
}

// What the window shows in its client area's top left w x h.
Pixels Read_Window(HWND win, int w, int h) {
  HDC dc = GetDC(win);
  HBITMAP b = CreateCompatibleBitmap(dc, w, h);
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(mem, b);
  BitBlt(mem, 0, 0, w, h, dc, 0, 0, SRCCOPY);
  SelectObject(mem, old);
  DeleteDC(mem);
  ReleaseDC(win, dc);
  Pixels p = Read_Bitmap(b, w, h);
  DeleteObject(b);
  return p;
}

void Fill(HBITMAP b, const RECT& r, COLORREF c) {
  HDC mem = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(mem, b);
  HBRUSH brush = CreateSolidBrush(c);
  FillRect(mem, &r, brush);
  DeleteObject(brush);
  SelectObject(mem, old);
  DeleteDC(mem);
}

bool Nothing_To_Paint(HWND win) {
  return GetUpdateRect(win, nullptr, FALSE) == FALSE;
}

// Runs what comes for the thread's windows until done() holds, and says whether it did; with
// posted_only, only posted messages (no paint is run). A message may come late: under Wine a
// peek can find nothing while a posted message waits in the queue. So this waits for what it
// is asked to; the bound only ends a case that would hang.
constexpr ULONGLONG Wait_Bound_ms = 60000;

bool Run_Until(const std::function<bool()>& done, bool posted_only = false) {
  const UINT peek = PM_REMOVE | (posted_only ? PM_QS_POSTMESSAGE : 0);
  const DWORD wake = posted_only ? QS_POSTMESSAGE : QS_ALLINPUT;
  const ULONGLONG end = GetTickCount64() + Wait_Bound_ms;
  MSG m;
  for (;;) {
    if (done()) return true;
    if (PeekMessageA(&m, nullptr, 0, 0, peek)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
      continue;
    }
    const ULONGLONG now = GetTickCount64();
    if (now >= end) return done();
    // Back when something comes for the queue; a message already there but not found by the
    // peek ends the wait at once, and the peek is made again.
    MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(end - now), wake,
                                MWMO_INPUTAVAILABLE);
  }
}

// Runs what is queued, paints included, until nothing is left to paint and nothing waits in
// the queue.
bool Paint_All(HWND win) {
  return Run_Until(
      [win] { return Nothing_To_Paint(win) && HIWORD(GetQueueStatus(QS_ALLINPUT)) == 0; });
}

enum class Copies { The_Picture, Nothing };

// A top-level window of a class registered through the layer, its picture shown once whole:
// made, shown, and waited for until the show's own paint has come and nothing is left to
// paint or in the queue.
class PictureWindow {
 public:
  explicit PictureWindow(Copies copies = Copies::The_Picture) {
    g_picture = nullptr;
    g_painted_from = nullptr;
    g_copy_nothing = copies == Copies::Nothing;
    g_paints = 0;
    g_marker_came = false;
    tvx_win32_set_slow_paint(false);
    WNDCLASSA wc = {};
    wc.lpfnWndProc = picture_proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = "tvxRepaintTest";
    RegisterClassA(&wc);  // again in a later case: the class stays as it was
    hwnd_ = CreateWindowExA(0, "tvxRepaintTest", "repaint", WS_OVERLAPPEDWINDOW, 0, 0, W + 100,
                            H + 100, nullptr, nullptr, wc.hInstance, nullptr);
    if (hwnd_ == nullptr) return;
    HDC dc = GetDC(hwnd_);
    g_picture = CreateCompatibleBitmap(dc, W, H);
    ReleaseDC(hwnd_, dc);
    RECT all = {0, 0, W, H};
    Fill(g_picture, all, Ground);
    ShowWindow(hwnd_, SW_SHOWNORMAL);
    shown_ = Run_Until([this] { return g_paints > 0; }) && Paint_All(hwnd_);
  }
  ~PictureWindow() {
    if (hwnd_ != nullptr) DestroyWindow(hwnd_);
    if (g_picture != nullptr) DeleteObject(g_picture);
    g_picture = nullptr;
    g_painted_from = nullptr;
    g_copy_nothing = false;
  }
  PictureWindow(const PictureWindow&) = delete;
  PictureWindow& operator=(const PictureWindow&) = delete;
  HWND hwnd() const { return hwnd_; }
  // The show's paint came and left nothing to paint.
  bool shown() const { return shown_; }

 private:
  HWND hwnd_ = nullptr;
  bool shown_ = false;
};

// The window's update region as a list of client rectangles; empty when none is pending.
std::vector<RECT> Update_Rects(HWND win) {
  std::vector<RECT> out;
  HRGN rgn = CreateRectRgn(0, 0, 0, 0);
  if (GetUpdateRgn(win, rgn, FALSE) > NULLREGION) {
    DWORD size = GetRegionData(rgn, 0, nullptr);
    std::vector<BYTE> data(size);
    RGNDATA* d = reinterpret_cast<RGNDATA*>(data.data());
    if (size > 0 && GetRegionData(rgn, size, d) == size) {
      const RECT* r = reinterpret_cast<const RECT*>(d->Buffer);
      out.assign(r, r + d->rdh.nCount);
    }
  }
  DeleteObject(rgn);
  return out;
}

RECT Client(HWND win) {
  RECT r = {};
  GetClientRect(win, &r);
  return r;
}

bool Same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Text(const std::vector<RECT>& rs) {
  std::string s;
  for (const RECT& r : rs)
    s += "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" +
         std::to_string(r.right) + "," + std::to_string(r.bottom) + ") ";
  return s.empty() ? "nothing" : s;
}

// The union's bounds and whether a point is inside any of the rectangles.
RECT Bounds(const std::vector<RECT>& rs) {
  RECT b = {0, 0, 0, 0};
  for (size_t i = 0; i < rs.size(); i++) {
    if (i == 0) {
      b = rs[0];
      continue;
    }
    UnionRect(&b, &b, &rs[i]);
  }
  return b;
}

bool Inside(const std::vector<RECT>& rs, int x, int y) {
  POINT p = {x, y};
  for (const RECT& r : rs)
    if (PtInRect(&r, p)) return true;
  return false;
}

// --- What a request asks for --------------------------------------------------------------

enum class Ask { Whole_No_Erase, Whole_Erase, A_Rectangle, From_Another_Thread, Old_Way };

struct Request_Case {
  const char* label;
  std::vector<RECT> changes;  // blocks of the picture drawn in another colour first
  Ask ask;
  std::vector<RECT> expected;  // the update region asked for; empty with whole: the client area
  bool whole;                  // the whole client area
};

void PrintTo(const Request_Case& c, std::ostream* os) {
  *os << c.label;
}

const RECT Asked_Rectangle = {5, 6, 70, 40};

const Request_Case Request_Cases[] = {
    {"UnchangedAsksForNothing", {}, Ask::Whole_No_Erase, {}, false},
    {"OneBlockAsksForItsRowsAndColumns",
     {{40, 30, 50, 35}},
     Ask::Whole_No_Erase,
     {{40, 30, 50, 35}},
     false},
    // Rows far apart are asked for apart; rows near each other as one band of the span of both.
    {"BlocksFarApartAskForEach",
     {{10, 10, 15, 15}, {100, 120, 105, 125}},
     Ask::Whole_No_Erase,
     {{10, 10, 15, 15}, {100, 120, 105, 125}},
     false},
    {"BlocksOnNearRowsAskForOneBand",
     {{10, 10, 15, 15}, {100, 12, 105, 17}},
     Ask::Whole_No_Erase,
     {{10, 10, 105, 17}},
     false},
    {"TheLastPixelAlone",
     {{W - 1, H - 1, W, H}},
     Ask::Whole_No_Erase,
     {{W - 1, H - 1, W, H}},
     false},
    {"FromAnotherThreadOnceItsWindowRuns",
     {{40, 30, 50, 35}},
     Ask::From_Another_Thread,
     {{40, 30, 50, 35}},
     false},
    {"WithErasingGoesThroughWhole", {{40, 30, 50, 35}}, Ask::Whole_Erase, {}, true},
    {"ARectangleGoesThroughAsItIs", {}, Ask::A_Rectangle, {Asked_Rectangle}, false},
    {"TheOldWayGoesThroughWhole", {}, Ask::Old_Way, {}, true},
};

class RepaintRequest : public ::testing::TestWithParam<Request_Case> {};

TEST_P(RepaintRequest, AsksForWhatChangedAndShowsThePicture) {
  const Request_Case& c = GetParam();
  PictureWindow win;
  HWND h = win.hwnd();
  ASSERT_NE(h, nullptr);
  ASSERT_TRUE(win.shown()) << "the show's paint did not come";
  ASSERT_EQ(g_painted_from, g_picture) << "the first paint copied the picture";
  ASSERT_TRUE(Update_Rects(h).empty());
  for (const RECT& r : c.changes) Fill(g_picture, r, RGB(200, 10, 10));

  switch (c.ask) {
    case Ask::Whole_No_Erase:
      InvalidateRect(h, nullptr, FALSE);
      break;
    case Ask::Whole_Erase:
      InvalidateRect(h, nullptr, TRUE);
      break;
    case Ask::A_Rectangle:
      InvalidateRect(h, &Asked_Rectangle, FALSE);
      break;
    case Ask::From_Another_Thread: {
      // The marker follows the request from the same thread: once the marker has come, so
      // has whatever the request posted.
      std::thread other([h] {
        InvalidateRect(h, nullptr, FALSE);
        PostMessageA(h, Marker, 0, 0);
      });
      other.join();
      EXPECT_TRUE(Update_Rects(h).empty()) << "narrowed on the window's own thread, not here";
      // Its posted messages, not yet its paint.
      ASSERT_TRUE(Run_Until([] { return g_marker_came; }, true))
          << "what the other thread posted never came";
      break;
    }
    case Ask::Old_Way:
      tvx_win32_set_slow_paint(true);
      InvalidateRect(h, nullptr, FALSE);
      tvx_win32_set_slow_paint(false);
      break;
  }
  std::vector<RECT> asked = Update_Rects(h);
  if (c.whole) {
    ASSERT_EQ(1u, asked.size()) << Text(asked);
    EXPECT_TRUE(Same(asked[0], Client(h))) << Text(asked);
  } else {
    ASSERT_EQ(c.expected.size(), asked.size()) << Text(asked);
    for (size_t i = 0; i < asked.size(); i++)
      EXPECT_TRUE(Same(c.expected[i], asked[i])) << Text(asked);
  }

  ASSERT_TRUE(Paint_All(h)) << "the request was never painted";
  Pixels want = Read_Bitmap(g_picture, W, H);
  Pixels shown = Read_Window(h, W, H);
  ASSERT_EQ(want.w, W);
  ASSERT_EQ(shown.w, W);
  int differ = 0;
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) differ += want.at(x, y) != shown.at(x, y) ? 1 : 0;
  EXPECT_EQ(0, differ) << "pixels of the window unlike the picture";
  // Shown now: the same request asks for nothing more.
  InvalidateRect(h, nullptr, FALSE);
  EXPECT_TRUE(Update_Rects(h).empty()) << Text(Update_Rects(h));
}

INSTANTIATE_TEST_SUITE_P(Repaint, RepaintRequest, ::testing::ValuesIn(Request_Cases),
                         [](const ::testing::TestParamInfo<Request_Case>& i) {
                           return std::string(i.param.label);
                         });

// --- When the layer cannot tell -----------------------------------------------------------

// A paint that copies no bitmap gives nothing to compare: the whole window is asked for.
TEST(RepaintRequest, AWindowThatCopiesNoBitmapIsRepaintedWhole) {
  PictureWindow win(Copies::Nothing);
  HWND h = win.hwnd();
  ASSERT_NE(h, nullptr);
  ASSERT_TRUE(win.shown()) << "the show's paint did not come";
  ASSERT_TRUE(Update_Rects(h).empty());
  InvalidateRect(h, nullptr, FALSE);
  std::vector<RECT> asked = Update_Rects(h);
  ASSERT_EQ(1u, asked.size()) << Text(asked);
  EXPECT_TRUE(Same(asked[0], Client(h)));
}

// The bitmap the paint copied is gone (the program made a larger one): whole, until a paint
// has copied the new one whole; then narrowed again.
TEST(RepaintRequest, AReplacedBitmapIsRepaintedWholeUntilItHasBeenShown) {
  PictureWindow win;
  HWND h = win.hwnd();
  ASSERT_NE(h, nullptr);
  ASSERT_TRUE(win.shown()) << "the show's paint did not come";
  ASSERT_EQ(g_painted_from, g_picture) << "the first paint copied the picture";
  HDC dc = GetDC(h);
  HBITMAP bigger = CreateCompatibleBitmap(dc, W + 10, H + 10);
  ReleaseDC(h, dc);
  RECT all = {0, 0, W + 10, H + 10};
  Fill(bigger, all, Ground);
  DeleteObject(g_picture);
  g_picture = bigger;
  InvalidateRect(h, nullptr, FALSE);
  std::vector<RECT> asked = Update_Rects(h);
  ASSERT_EQ(1u, asked.size()) << Text(asked);
  EXPECT_TRUE(Same(asked[0], Client(h)));
  ASSERT_TRUE(Paint_All(h)) << "the request was never painted";
  EXPECT_EQ(g_painted_from, bigger);
  RECT block = {7, 8, 9, 10};
  Fill(g_picture, block, RGB(0, 0, 255));
  InvalidateRect(h, nullptr, FALSE);
  asked = Update_Rects(h);
  ASSERT_EQ(1u, asked.size()) << Text(asked);
  EXPECT_TRUE(Same(asked[0], block)) << Text(asked);
}

// An area the system exposes is painted as it asks: what the paint copies there counts as
// shown, and a change elsewhere is still asked for.
TEST(RepaintRequest, AnAreaTheSystemExposesIsPaintedAndCounted) {
  PictureWindow win;
  HWND h = win.hwnd();
  ASSERT_NE(h, nullptr);
  ASSERT_TRUE(win.shown()) << "the show's paint did not come";
  ASSERT_EQ(g_painted_from, g_picture) << "the first paint copied the picture";
  RECT top = {0, 0, W, 20};
  RECT block_in = {30, 5, 40, 10};      // inside the exposed rows
  RECT block_out = {30, 100, 40, 110};  // outside them
  Fill(g_picture, block_in, RGB(0, 128, 0));
  Fill(g_picture, block_out, RGB(0, 128, 0));
  const int paints = g_paints;
  RedrawWindow(h, &top, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  ASSERT_TRUE(Paint_All(h)) << "the exposed rows were never painted";
  ASSERT_GT(g_paints, paints) << "the exposed rows were never painted";
  InvalidateRect(h, nullptr, FALSE);
  std::vector<RECT> asked = Update_Rects(h);
  ASSERT_EQ(1u, asked.size()) << Text(asked);
  EXPECT_TRUE(Same(asked[0], block_out)) << Text(asked);
  EXPECT_FALSE(Inside(asked, 35, 7));
  RECT b = Bounds(asked);
  EXPECT_GE(b.top, 20);
}

// --- The layer's bitmap for a window ------------------------------------------------------

// The system's kinds of drawing on its off-screen picture, each drawn the way the layer makes
// the bitmap and its context now and the platform's own way (the old way's), pixel for pixel.
struct Drawing {
  const char* label;
  void (*draw)(HDC);
};

void PrintTo(const Drawing& d, std::ostream* os) {
  *os << d.label;
}

void Draw_Fills(HDC dc) {
  RECT all = {0, 0, W, H};
  FillRect(dc, &all, GetSysColorBrush(COLOR_WINDOW));
  RECT r = {10, 20, 150, 90};
  HBRUSH b = CreateSolidBrush(RGB(12, 200, 99));
  FillRect(dc, &r, b);
  DeleteObject(b);
}

void Draw_Lines(HDC dc) {
  Draw_Fills(dc);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, 20, 20, nullptr);
  LineTo(dc, 299, 180);
  LineTo(dc, 40, 199);
  LineTo(dc, 20, 20);
  SelectObject(dc, old);
  DeleteObject(pen);
}

void Draw_Texts(HDC dc) {
  Draw_Fills(dc);
  TextOutA(dc, 5, 5, "Command: G01 X10. 1.2346e+005", 29);
  TextOutA(dc, 5, 40, "X\xB1\xE6\xC0\xCC \xBD\xC3\xC0\xDB\xC1\xA1", 12);  // X길이 시작점
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0, 0, 160));
  TextOutA(dc, 60, 100, "transparent", 11);
}

const Drawing Drawings[] = {
    {"Fills", Draw_Fills},
    {"Lines", Draw_Lines},
    {"TextsAsciiAndHangul", Draw_Texts},
};

class LayerBitmap : public ::testing::TestWithParam<Drawing> {};

// Drawn into a bitmap and context made after a window's context, as the display tick makes
// them, then copied to a bitmap of the test's through a second context, as the paint copies.
Pixels Draw_As_The_Tick(HWND win, void (*draw)(HDC), bool* is_layers) {
  HDC wdc = GetDC(win);
  HBITMAP bitmap = CreateCompatibleBitmap(wdc, W, H);
  HDC mem = CreateCompatibleDC(wdc);
  HGDIOBJ old = SelectObject(mem, bitmap);
  draw(mem);
  SelectObject(mem, old);
  DeleteDC(mem);
  DIBSECTION ds;
  *is_layers = GetObjectA(bitmap, sizeof ds, &ds) == sizeof ds;
  Pixels p = Read_Bitmap(bitmap, W, H);
  ReleaseDC(win, wdc);
  DeleteObject(bitmap);
  return p;
}

TEST_P(LayerBitmap, DrawsThePixelsOfThePlatformsOwn) {
  PictureWindow win;
  ASSERT_NE(win.hwnd(), nullptr);
  bool layers = false, platforms = true;
  Pixels now = Draw_As_The_Tick(win.hwnd(), GetParam().draw, &layers);
  tvx_win32_set_slow_paint(true);
  Pixels old = Draw_As_The_Tick(win.hwnd(), GetParam().draw, &platforms);
  tvx_win32_set_slow_paint(false);
  EXPECT_TRUE(layers) << "the window's bitmap is the layer's own";
  EXPECT_FALSE(platforms) << "the old way's is the platform's";
  ASSERT_EQ(now.w, W);
  ASSERT_EQ(old.w, W);
  int differ = 0;
  int ink = 0;
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      differ += now.at(x, y) != old.at(x, y) ? 1 : 0;
      ink += now.at(x, y) != 0xFFFFFF ? 1 : 0;
    }
  EXPECT_EQ(0, differ);
  EXPECT_GT(ink, 100) << "something was drawn";
}

INSTANTIATE_TEST_SUITE_P(Repaint, LayerBitmap, ::testing::ValuesIn(Drawings),
                         [](const ::testing::TestParamInfo<Drawing>& i) {
                           return std::string(i.param.label);
                         });

}  // namespace
