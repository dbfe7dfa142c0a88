// window_test.cpp — the Windows program's main window driven through its messages: start-up
// and its 29 controls, the display tick's picture, a jog reaching the board, the settings
// dialog, the worked example run whose board log the cross-platform check compares, and what
// reaches the screen when repaints are narrowed to what changed, against the old way.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "resource.h"
#include "session.h"
#include "win32/win32_test.h"
#include "window_expect.h"

namespace {

using tvx_test::Hex;
using tvx_test::Pad;
using ws::Lines;

#ifndef TARVEX_NO_PORT

const char kCoord[] = "# mill\nLine\n0\n0\n50\n0\nClose\n";
const char kTable[] = "Line\n0\n10\n20\n10\nClose\n";
const char kDrill[] = "Line\n5\n40\n5\n60\nClose\n";

void WriteLineFiles(const ws::TempDir& dir) {
  ws::WriteFile(dir.file("millcoord.txt"), kCoord);
  ws::WriteFile(dir.file("millTable.txt"), kTable);
  ws::WriteFile(dir.file("milldrill.txt"), kDrill);
}

TEST(StartUp, ReachesTheLoopInItsOrderAndEndsOnClose) {
  ws::TempDir dir;
  WriteLineFiles(dir);
  const double range[11] = {1.5, -2, 3, -10, 10, -20, 20, -30, 30, 600, 0.25};
  ws::WriteFile(dir.file("range.txt"), ws::RangeBytes(range));
  ws::Board board;
  ASSERT_TRUE(board.ok()) << "the runner gives this suite a board on COM4";
  ws::Session s(dir.path());
  ASSERT_TRUE(s.ok());

  EXPECT_EQ((std::vector<std::string>{"Initialize", "COM(4) Opened"}), Lines(&Sdata));
  EXPECT_EQ((std::vector<std::string>{"# mill\n", "Line\n", "Close\n", "Range File Open Success",
                                      "PORT OPEN Success"}),
            Lines(&OprStr));
  ws::Locked([] {
    EXPECT_EQ(Close_Mode, Mode.mode);
    EXPECT_EQ(Status_0, Mode.high_status);
    EXPECT_NE(nullptr, hComm);
    EXPECT_NE(INVALID_HANDLE_VALUE, hComm);
    EXPECT_EQ(hComm, UI.hComm);
    EXPECT_DOUBLE_EQ(1.5, Point.x0);
    EXPECT_DOUBLE_EQ(-2, Point.y0);
    EXPECT_DOUBLE_EQ(3, Point.z0);
    EXPECT_DOUBLE_EQ(600, Point.F);
    EXPECT_DOUBLE_EQ(0.25, Point.Accel);
    EXPECT_EQ(3, Get_Line_index(&mLine));
  });

  char title[64] = {0};
  GetWindowTextA(hWnd, title, sizeof title);
  EXPECT_STREQ("Quorvane Vok Tarvex32", title);
  char cls[64] = {0};
  GetClassNameA(hWnd, cls, sizeof cls);
  EXPECT_STREQ("Quorvane Vok Tarvex32", cls);
  EXPECT_TRUE(IsWindowVisible(hWnd));

  // Both ticks run once the loop does.
  EXPECT_TRUE(ws::WaitFor([] { return hBit != NULL; }, 2000));
  EXPECT_TRUE(ws::WaitFor(
      [] {
        int t = 0;
        ws::Locked([&] { t = Mode.time_status; });
        return t == Status_1;
      },
      2000));

  int code = -1;
  EXPECT_TRUE(s.Close(10000, &code)) << "WinMain returns after WM_CLOSE";
  EXPECT_EQ(0, code);
  EXPECT_FALSE(IsWindow(hWnd));
  EXPECT_TRUE(board.Log().empty()) << "start-up sends nothing to the board";
}

// The system's own text for an error code, as the pane shows it (49 characters at most).
std::string System_Text(DWORD code) {
  char text[256] = {0};
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, code,
                           MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, sizeof text, NULL);
  return std::string(text, n).substr(0, 49);
}

TEST(StartUp, APortHeldByAnotherProgramShowsItsFailure) {
  ws::Board board;
  ASSERT_TRUE(board.ok()) << "the runner gives this suite a board on COM4";
  HANDLE held =
      CreateFileA("\\\\.\\COM4", GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL);
  ASSERT_NE(INVALID_HANDLE_VALUE, held);
  ws::TempDir dir;
  ws::Session s(dir.path());
  ASSERT_TRUE(s.ok());
  std::vector<std::string> data = Lines(&Sdata);
  ASSERT_EQ(2u, data.size());
  EXPECT_EQ("Initialize", data[0]);
  // A port is one handle's at a time: the second open is refused with access denied.
  EXPECT_EQ(System_Text(ERROR_ACCESS_DENIED), data[1]);
  EXPECT_EQ("PORT OPEN FAILED", ws::LastLine(&OprStr));
  CloseHandle(held);
}

using tvx_test::kRows;
using tvx_test::Row;

BOOL CALLBACK Collect(HWND h, LPARAM list) {
  if (GetParent(h) == hWnd) reinterpret_cast<std::vector<HWND>*>(list)->push_back(h);
  return TRUE;
}

TEST(Controls, TheTwentyNineInTheirOrderPlacesAndClasses) {
  ws::TempDir dir;
  ws::Session s(dir.path());
  ASSERT_TRUE(s.ok());
  std::vector<HWND> children;
  EnumChildWindows(hWnd, Collect, reinterpret_cast<LPARAM>(&children));
  ASSERT_EQ(29u, children.size());
  for (size_t i = 0; i < children.size(); i++) {
    const Row& r = kRows[i];
    SCOPED_TRACE("control " + std::to_string(i + 1) + ", id " + std::to_string(r.id));
    HWND h = GetDlgItem(hWnd, r.id);
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(children[i], h) << "created out of order";
    RECT rc;
    ASSERT_TRUE(GetWindowRect(h, &rc));
    MapWindowPoints(HWND_DESKTOP, hWnd, reinterpret_cast<POINT*>(&rc), 2);
    EXPECT_EQ(r.x, rc.left);
    EXPECT_EQ(r.y, rc.top);
    EXPECT_EQ(r.w, rc.right - rc.left);
    EXPECT_EQ(r.h, rc.bottom - rc.top);
    EXPECT_TRUE(IsWindowVisible(h));
    char text[64] = {1};
    GetWindowTextA(h, text, sizeof text);
    EXPECT_STREQ(r.caption, text);
    char cls[32] = {0};
    GetClassNameA(h, cls, sizeof cls);
    const LONG style = GetWindowLongA(h, GWL_STYLE);
    switch (r.kind) {
      case tvx_test::Check:
        EXPECT_STREQ("Button", cls);
        EXPECT_EQ(BS_AUTOCHECKBOX, style & BS_TYPEMASK);
        EXPECT_EQ(BST_CHECKED, SendMessageA(h, BM_GETCHECK, 0, 0));
        break;
      case tvx_test::Push:
        EXPECT_STREQ("Button", cls);
        EXPECT_EQ(BS_PUSHBUTTON, style & BS_TYPEMASK);
        break;
      case tvx_test::Number:
        EXPECT_STREQ("Edit", cls);
        EXPECT_TRUE(IsWindowUnicode(h)) << "the number boxes are wide";
        break;
      case tvx_test::Command:
        EXPECT_STREQ("Edit", cls);
        EXPECT_NE(0, style & ES_AUTOHSCROLL);
        break;
    }
  }
  // The pointer at each control's middle finds that control.
  for (const Row& r : kRows) {
    POINT p = {r.x + r.w / 2, r.y + r.h / 2};
    EXPECT_EQ(GetDlgItem(hWnd, r.id), ChildWindowFromPoint(hWnd, p)) << r.id;
  }
  EXPECT_EQ(GetDlgItem(hWnd, 13), hEdit);
}

// The off-screen picture's pixel at x, y as 0xRRGGBB; -1 outside it.
struct Picture {
  std::vector<DWORD> px;
  int w = 0, h = 0;
  long at(int x, int y) const {
    if (x < 0 || y < 0 || x >= w || y >= h) return -1;
    return static_cast<long>(px[static_cast<size_t>(y) * w + x] & 0xFFFFFF);
  }
};

Picture Grab() {
  Picture p;
  ws::Locked([&] {
    BITMAP bm = {};
    if (hBit == NULL || GetObjectA(hBit, sizeof bm, &bm) == 0) return;
    p.w = bm.bmWidth;
    p.h = bm.bmHeight;
    p.px.assign(static_cast<size_t>(p.w) * p.h, 0);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = p.w;
    bi.bmiHeader.biHeight = -p.h;  // top row first
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    HDC dc = GetDC(NULL);
    // The bitmap must not be selected into a DC: the display tick holds the lock while it
    // draws, and leaves it deselected.
    if (GetDIBits(dc, hBit, 0, static_cast<UINT>(p.h), p.px.data(), &bi, DIB_RGB_COLORS) == 0)
      p.w = p.h = 0;
    ReleaseDC(NULL, dc);
  });
  return p;
}

TEST(Display, TheTickComposesFrameAndText) {
  ws::TempDir dir;
  // One segment along the frame's top edge is enough: the frame itself is always drawn.
  ws::WriteFile(dir.file("millcoord.txt"), "Line\n-5\n-10\n185\n-10\nClose\n");
  ws::Session s(dir.path());
  ASSERT_TRUE(s.ok());
  ASSERT_TRUE(ws::WaitFor([] { return hBit != NULL; }, 2000));
  ws::Watch watch;
  ASSERT_TRUE(watch.ok());
  ASSERT_TRUE(ws::WaitTicks(Timer_Display, 3));
  Picture p = Grab();
  ASSERT_GE(p.w, 700);
  ASSERT_GE(p.h, 600);
  // The frame: the closed outline (20,20) (20,249) (299,249) (299,20).
  int dark = 0;
  for (int x = 20; x <= 299; x++) dark += p.at(x, 249) != 0xFFFFFF ? 1 : 0;
  for (int y = 20; y <= 249; y++) dark += p.at(20, y) != 0xFFFFFF ? 1 : 0;
  EXPECT_GE(dark, 280 + 220) << "the frame's bottom and left edges are drawn";
  EXPECT_EQ(0xFFFFFF, p.at(160, 150)) << "the middle of the frame stays white";
  // Text rows below the frame: the panes' lines are drawn in ink.
  int ink = 0;
  for (int y = 260; y < p.h; y++)
    for (int x = 0; x < 700; x++) ink += p.at(x, y) != 0xFFFFFF ? 1 : 0;
  EXPECT_GT(ink, 100) << "the panes' text";
}

TEST(Buttons, XPlusSendsTheJogGroupToTheBoard) {
  ws::Board board;
  ASSERT_TRUE(board.ok()) << "the runner gives this suite a board on COM4";
  ws::TempDir dir;
  ws::Session s(dir.path());
  ASSERT_TRUE(s.ok());
  ws::Click(0);  // X(+)
  EXPECT_EQ("ca = (1)", ws::LastLine(&OprStr));
  ASSERT_TRUE(board.WaitItems("axis_group", 1, 3000));
  std::vector<std::string> groups = board.Items("axis_group");
  EXPECT_EQ(Hex(Pad("i0/n", 4) + Pad("t7/n", 7) + Pad("r0/n", 4) + Pad("s124000/n", 15)),
            ws::Field(groups[0], "raw"));
  EXPECT_EQ(1u, groups.size());
  // The board confirms; the receive thread shows it.
  EXPECT_TRUE(ws::WaitFor([] { return ws::EndsWith(&Sdata, {"c", "confirm"}); }, 3000));
}

std::string BoxText(HWND dlg, int id) {
  char text[64] = {0};
  GetDlgItemTextA(dlg, id, text, sizeof text);
  return text;
}

TEST(SettingsDialog, OpensOnInitWithTheSettings) {
  ws::TempDir dir;
  const double range[11] = {12.5, -3.5, 123456, -10, 10, -20, 20, -30, 30, 600, 0.05};
  ws::WriteFile(dir.file("range.txt"), ws::RangeBytes(range));
  ws::Session s(dir.path());
  ASSERT_TRUE(s.ok());
  ws::TypeToWindow("init ");
  EXPECT_EQ("hDlg Opened", ws::LastLine(&OprStr));
  ASSERT_NE(nullptr, hDlg);
  EXPECT_TRUE(IsWindow(hDlg));
  EXPECT_TRUE(IsWindowVisible(hDlg));
  for (int id : {ID_CHANGE, ID_CLOSE, IDC_X, IDC_Y, IDC_Z, IDC_Vel, IDC_Acc, IDC_Com})
    EXPECT_NE(nullptr, GetDlgItem(hDlg, id)) << id;
  EXPECT_EQ("12.5", BoxText(hDlg, IDC_X));
  EXPECT_EQ("-3.5", BoxText(hDlg, IDC_Y));
  EXPECT_EQ("1.2346e+005", BoxText(hDlg, IDC_Z));
  EXPECT_EQ("600.", BoxText(hDlg, IDC_Vel));
  EXPECT_EQ("5.e-002", BoxText(hDlg, IDC_Acc));
  EXPECT_EQ("", BoxText(hDlg, IDC_Com));
  HWND first = hDlg;
  ws::TypeToWindow("init ");  // while it is open: no second dialog
  EXPECT_EQ("LButton Clicked", ws::LastLine(&OprStr));
  EXPECT_EQ(first, hDlg);
}

bool Completed() {
  bool done = false;
  ws::Locked([&] { done = Mode.low_status == Complete_Status && Mode.high_status == Stop_Status; });
  return done;
}

// The worked example generated, opened and run on the board, as the Linux suite runs it. Its
// board log is what the cross-platform check compares with the Linux program's.
TEST(Buttons, GenerateOpenAndRunTheWorkedExample) {
  ws::Board board;
  ASSERT_TRUE(board.ok()) << "the runner gives this suite a board on COM4";
  ws::TempDir dir;
  ws::Session s(dir.path());
  ASSERT_TRUE(s.ok());
  const struct {
    int id;
    const char* text;
  } boxes[] = {{1001, "10"}, {15, "1"}, {16, "2"},   {17, "1"},
               {18, "6"},    {19, "1"}, {20, "1.5"}, {21, "1"}};
  for (const auto& b : boxes) ws::SetText(b.id, b.text);
  ws::Click(24);  // Generate
  EXPECT_EQ(tvx_test::WorkedExample(), ws::ReadFile(dir.file("test.txt")));
  EXPECT_EQ("10.", ws::LastLine(&Sdata));
  ws::Click(26);  // Open
  EXPECT_TRUE(ws::EndsWith(
      &OprStr, {" GcodeFile Open Start", "gcfile open", " GcodeFile Open Success", "Ready_Mode"}));
  ws::Click(25);  // Run
  ASSERT_TRUE(ws::WaitFor(Completed, 120000)) << "the run did not complete";
  ws::Locked([] {
    EXPECT_NEAR(10.0, Point.x0, 1.0 / 400);
    EXPECT_NEAR(7.5, Point.y0, 1.0 / 400);
    EXPECT_NEAR(-1.5, Point.z0, 1.0 / 400);
  });
  std::vector<std::string> groups = board.Items("axis_group");
  EXPECT_GE(groups.size(), 30u) << "one group per segment";
  EXPECT_LE(groups.size(), 37u);
  EXPECT_TRUE(board.Items("garbage").empty());
}

// --- What reaches the screen ---------------------------------------------------------------

// The main window's client area as the screen shows it, controls included (the window does not
// clip its children, so its own context reads theirs too), 0xRRGGBB.
Picture Screen() {
  Picture p;
  RECT rc = {};
  GetClientRect(hWnd, &rc);
  p.w = rc.right;
  p.h = rc.bottom;
  if (p.w <= 0 || p.h <= 0) return Picture();
  p.px.assign(static_cast<size_t>(p.w) * p.h, 0);
  HDC dc = GetDC(hWnd);
  HBITMAP b = CreateCompatibleBitmap(dc, p.w, p.h);
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(mem, b);
  BitBlt(mem, 0, 0, p.w, p.h, dc, 0, 0, SRCCOPY);
  SelectObject(mem, old);
  DeleteDC(mem);
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = p.w;
  bi.bmiHeader.biHeight = -p.h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  if (GetDIBits(dc, b, 0, static_cast<UINT>(p.h), p.px.data(), &bi, DIB_RGB_COLORS) != p.h)
    p.w = p.h = 0;
  DeleteObject(b);
  ReleaseDC(hWnd, dc);
  return p;
}

BOOL CALLBACK Any_Update(HWND h, LPARAM pending) {
  if (GetUpdateRect(h, nullptr, FALSE)) *reinterpret_cast<bool*>(pending) = true;
  return TRUE;
}

// Whether a window or any of its children (the main window's controls) waits to be painted.
bool Paint_Pending(HWND w = hWnd) {
  bool pending = GetUpdateRect(w, nullptr, FALSE) != FALSE;
  EnumChildWindows(w, Any_Update, reinterpret_cast<LPARAM>(&pending));
  return pending;
}

// Waits (bounded) for a moment when everything asked for has been painted: the window thread
// has come back to its loop with nothing left to paint. Then, with the lock still held, so
// that no tick composes or asks for anything meanwhile, runs at() and says so.
bool At_A_Quiet_Moment(const std::function<void()>& at) {
  const ULONGLONG end = GetTickCount64() + 60000;
  for (;;) {
    EnterCriticalSection(&crit);
    DWORD_PTR r = 0;
    // Busy (in a tick, waiting for the lock): try again once it is back in its loop.
    bool idle = SendMessageTimeoutW(hWnd, WM_NULL, 0, 0, SMTO_BLOCK, 50, &r) != 0;
    if (idle && !Paint_Pending()) {
      if (at) at();
      LeaveCriticalSection(&crit);
      return true;
    }
    LeaveCriticalSection(&crit);
    if (GetTickCount64() >= end) return false;
    Sleep(5);
  }
}

// The screen and the off-screen picture at one such moment.
bool Settled(Picture* screen, Picture* picture) {
  return At_A_Quiet_Moment([&] {
           *screen = Screen();
           *picture = Grab();
         }) &&
         screen->w > 0 && picture->w > 0;
}

// Writes a shot as a 32-bit .bmp file, for looking at by hand.
void Save(const Picture& p, const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return;
  BITMAPFILEHEADER fh = {};
  BITMAPINFOHEADER ih = {};
  ih.biSize = sizeof ih;
  ih.biWidth = p.w;
  ih.biHeight = -p.h;
  ih.biPlanes = 1;
  ih.biBitCount = 32;
  ih.biCompression = BI_RGB;
  fh.bfType = 0x4D42;  // "BM"
  fh.bfOffBits = sizeof fh + sizeof ih;
  fh.bfSize = fh.bfOffBits + static_cast<DWORD>(p.px.size() * 4);
  std::fwrite(&fh, sizeof fh, 1, f);
  std::fwrite(&ih, sizeof ih, 1, f);
  std::fwrite(p.px.data(), 4, p.px.size(), f);
  std::fclose(f);
}

// What a shot of each way showed, compared.
struct Compared {
  long own_now = 0;    // pixels of the composed part unlike its picture, narrowed
  long own_old = 0;    // the same, the old way
  long elsewhere = 0;  // pixels outside the composed part unlike the other way's
  long anywhere = 0;   // pixels unlike the other way's
  bool same_picture = true;
  RECT differ = {0, 0, 0, 0};  // where the shots differ
};

// One shot the way the layer repaints now, then one the old way (every request as it is: the
// whole window and its 29 controls repainted).
bool Shoot_Both_Ways(Picture* now, Picture* old, Compared* c) {
  Picture now_picture, old_picture;
  if (!Settled(now, &now_picture)) return false;
  tvx_win32_set_slow_paint(true);
  InvalidateRect(hWnd, NULL, FALSE);  // as the old way asks at every tick; painted when settled
  bool old_settled = Settled(old, &old_picture);
  tvx_win32_set_slow_paint(false);
  if (!old_settled || now->w != old->w || now->h != old->h) return false;
  const int pw = std::min(700, std::min(now_picture.w, old_picture.w));
  const int ph = std::min(now->h, std::min(now_picture.h, old_picture.h));
  *c = Compared();
  for (int y = 0; y < now->h; y++) {
    for (int x = 0; x < now->w; x++) {
      const bool differ = now->at(x, y) != old->at(x, y);
      if (x < pw && y < ph) {
        c->own_now += now->at(x, y) != now_picture.at(x, y) ? 1 : 0;
        c->own_old += old->at(x, y) != old_picture.at(x, y) ? 1 : 0;
        if (now_picture.at(x, y) != old_picture.at(x, y)) c->same_picture = false;
      } else {
        c->elsewhere += differ ? 1 : 0;
      }
      if (differ) {
        RECT px = {x, y, x + 1, y + 1};
        if (c->anywhere == 0) {
          c->differ = px;
        } else {
          UnionRect(&c->differ, &c->differ, &px);
        }
        c->anywhere++;
      }
    }
  }
  return true;
}

// Shots of the screen after a step, the way the layer repaints now and the old way, pixel
// for pixel. The display tick may compose another picture between the two shots (the
// information rows show the tick's period, which wanders under Wine), so inside the composed
// part each shot must be its own moment's picture, and everywhere else, the labels and the
// controls, the two must be the same; and the pair is shot again (at most 20 times) until
// both moments composed the same picture, when the two must be the same in every pixel.
void Expect_Both_Ways_Alike(const char* step) {
  SCOPED_TRACE(step);
  Picture now, old;
  Compared c;
  int attempts = 0;
  for (; attempts < 20; attempts++) {
    ASSERT_TRUE(Shoot_Both_Ways(&now, &old, &c)) << "the window never settled";
    EXPECT_EQ(0, c.own_now) << "pixels of the composed part unlike the picture, narrowed";
    EXPECT_EQ(0, c.own_old) << "pixels of the composed part unlike the picture, the old way";
    EXPECT_EQ(0, c.elsewhere) << "pixels outside the composed part unlike the old way's";
    if (c.same_picture) break;
  }
  if (c.same_picture) {
    EXPECT_EQ(0, c.anywhere) << "the same picture shown unlike the old way";
  }
  const char* dir = std::getenv("TARVEX_SCREENSHOT_DIR");
  if (dir != nullptr && dir[0] != '\0') {
    Save(now, std::string(dir) + "\\" + step + ".now.bmp");
    Save(old, std::string(dir) + "\\" + step + ".old.bmp");
  }
  std::printf("%-24s %d x %d pixels, pair %d: %s picture, %ld differ", step, now.w, now.h,
              attempts + 1, c.same_picture ? "the same" : "another", c.anywhere);
  if (c.anywhere > 0)
    std::printf(" in (%ld,%ld)-(%ld,%ld)", static_cast<long>(c.differ.left),
                static_cast<long>(c.differ.top), static_cast<long>(c.differ.right),
                static_cast<long>(c.differ.bottom));
  std::printf("\n");
}

struct Position {
  double x, y, z;
  bool operator==(const Position& o) const { return x == o.x && y == o.y && z == o.z; }
};

Position Where() {
  Position p = {0, 0, 0};
  ws::Locked([&] { p = {Point.x0, Point.y0, Point.z0}; });
  return p;
}

// With a watch living: waits (bounded) until X, Y and Z have stood still over five machine
// ticks in a row, the ticks that move them.
bool Wait_Still() {
  const ULONGLONG end = GetTickCount64() + 60000;
  Position last = Where();
  for (int still = 0; still < 5;) {
    if (GetTickCount64() >= end || !ws::WaitTicks(Timer_Machine, 1)) return false;
    Position p = Where();
    still = p == last ? still + 1 : 0;
    last = p;
  }
  return true;
}

// The scenes that change the picture, one after another in one session, each shot both ways.
TEST(Painting, NarrowedRepaintsShowWhatWholeRepaintsShow) {
  ws::Board board;
  ASSERT_TRUE(board.ok()) << "the runner gives this suite a board on COM4";
  ws::TempDir dir;
  WriteLineFiles(dir);
  ws::WriteFile(dir.file("test.txt"), "N1 G01 X2. F600.\nN2 G01 X2. Y2.\nN3 G01 X0. Y0.\nN4 M02\n");
  ws::Session s(dir.path());
  ASSERT_TRUE(s.ok());
  ASSERT_TRUE(ws::WaitFor([] { return hBit != NULL; }, 2000));
  ws::Watch watch;
  ASSERT_TRUE(watch.ok());
  const struct {
    const char* name;
    std::function<void()> act;
  } steps[] = {
      {"start-up", [] {}},
      {"jog",
       [] {
         const Position from = Where();
         ws::Click(0);  // X(+): the jog goes on until it is stopped
         EXPECT_TRUE(ws::WaitFor([] { return ws::EndsWith(&Sdata, {"c", "confirm"}); }, 3000));
         EXPECT_TRUE(ws::WaitFor([&] { return Where().x > from.x + 0.5; }, 3000))
             << "the table moved";
         ws::Click(101);  // X(stop)
         EXPECT_TRUE(Wait_Still());
       }},
      {"mouse-over-the-outline", [] { SendMessageA(hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(150, 120)); }},
      {"wheel-zoom",
       [] {
         SendMessageA(hWnd, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), MAKELPARAM(150, 120));
         SendMessageA(hWnd, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), MAKELPARAM(150, 120));
         SendMessageA(hWnd, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)),
                      MAKELPARAM(150, 120));
       }},
      // From the test's thread, as the receive thread adds its lines.
      {"a-pane-line",
       [] { ws::Locked([] { PrtStrInsert(hWnd, &OprStr, "a line of the test"); }); }},
      {"run-paused",
       [] {
         ws::Click(26);  // Open: test.txt
         const Position from = Where();
         ws::Click(25);  // Run
         EXPECT_TRUE(ws::WaitFor([&] { return !(Where() == from); }, 3000)) << "the run moved";
         ws::Click(11);  // Wait: the run pauses where it is
         EXPECT_TRUE(Wait_Still());
       }},
      {"run-completed",
       [] {
         ws::Click(25);  // Run again: it goes on
         EXPECT_TRUE(ws::WaitFor(Completed, 60000));
         EXPECT_TRUE(Wait_Still());
       }},
      {"settings-dialog-closing",
       [] {
         ws::TypeToWindow("init ");
         // Shown and painted over the main window: its closing then exposes what it covered.
         EXPECT_TRUE(ws::WaitFor(
             [] {
               bool shown = false;
               At_A_Quiet_Moment([&] {
                 shown = hDlg != nullptr && IsWindowVisible(hDlg) && !Paint_Pending(hDlg);
               });
               return shown;
             },
             3000));
         SendMessageA(hDlg, WM_COMMAND, ID_CLOSE, 0);
       }},
  };
  for (const auto& step : steps) {
    step.act();
    // Its ticks: two display ticks taken after it compose what it changed. Then whatever
    // it, or the receive thread, asked for from another thread has reached the window too.
    ASSERT_TRUE(ws::WaitTicks(Timer_Display, 2)) << step.name;
    ASSERT_TRUE(ws::FlushPosted()) << step.name;
    Expect_Both_Ways_Alike(step.name);
  }
}

LONG g_outside_paints;  // paints of the main window reaching outside the composed part

// Idle, the display tick asks for no control to be repainted, and for nothing outside the
// composed part of the window; the old way repaints every control at every tick.
TEST(Painting, AnIdleTickRepaintsNoControl) {
  ws::TempDir dir;
  WriteLineFiles(dir);
  ws::Session s(dir.path());
  ASSERT_TRUE(s.ok());
  ASSERT_TRUE(ws::WaitFor([] { return hBit != NULL; }, 2000));
  ws::Watch watch([](const MSG& m) {
    RECT r = {};
    if (m.message == WM_PAINT && m.hwnd == hWnd && GetUpdateRect(m.hwnd, &r, FALSE) &&
        (r.right > 700 || r.left < 0 || r.top < 0))
      InterlockedIncrement(&g_outside_paints);
  });
  ASSERT_TRUE(watch.ok());
  const struct {
    bool old_way;
    const char* name;
  } ways[] = {{false, "narrowed"}, {true, "the old way"}};
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    tvx_win32_set_slow_paint(way.old_way);
    // Another program that asks for every window to be repainted (a suite beside this one
    // whose pane lines have no window: InvalidateRect(NULL)) has this window's frame and
    // controls repainted too. Such a request comes with the frame's paint, which the tick
    // never asks for; a count that saw one is taken again, a few times at most.
    bool counted = false;
    for (int attempt = 0; attempt < 10 && !counted; attempt++) {
      // The first whole paint, and the other way's paints, are over.
      ASSERT_TRUE(At_A_Quiet_Moment([&] {
        watch.Reset();
        InterlockedExchange(&g_outside_paints, 0);
      }));
      // 20 display ticks, however long a loaded machine takes for them.
      EXPECT_TRUE(ws::WaitFor([&] { return watch.Now().display_ticks >= 20; }, 60000));
      counted = way.old_way || watch.Now().main_frames == 0;
      if (!counted)
        std::printf("%s: another program repainted every window, counted again\n", way.name);
    }
    ASSERT_TRUE(counted) << "another program repainted every window during every count";
    // The paints a tick asks for come before the next tick (paints go before timers in the
    // queue), so the counts are set against the ticks counted: the ticks read before the
    // paints where the paints must be many, after them where they must be few.
    if (way.old_way) {
      const LONG ticks = watch.Now().display_ticks;
      const LONG controls = watch.Now().other_paints;
      EXPECT_GE(controls, 29 * (ticks - 1)) << "each tick repaints every control";
    } else {
      const LONG main_paints = watch.Now().main_paints;
      const LONG ticks = watch.Now().display_ticks;
      EXPECT_EQ(0, watch.Now().other_paints);
      EXPECT_EQ(0, InterlockedCompareExchange(&g_outside_paints, 0, 0));
      EXPECT_LE(main_paints, ticks + 1) << "at most one paint a tick";
    }
  }
  tvx_win32_set_slow_paint(false);
}

#else  // the program without a board

TEST(StartUp, AMissingPortShowsItsFailure) {
  // COM4 leads nowhere in the prefix: this program runs without a board.
  ASSERT_FALSE(ws::Board().ok());
  ws::TempDir dir;
  ws::Session s(dir.path());
  ASSERT_TRUE(s.ok());
  std::vector<std::string> data = Lines(&Sdata);
  ASSERT_EQ(2u, data.size());
  EXPECT_EQ("Initialize", data[0]);
  EXPECT_FALSE(data[1].empty()) << "the system's text for the missing device";
  EXPECT_EQ("PORT OPEN FAILED", ws::LastLine(&OprStr));
  ws::Locked([] { EXPECT_EQ(INVALID_HANDLE_VALUE, hComm); });
}

#endif

}  // namespace
