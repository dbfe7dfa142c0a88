// repaint.cpp — on Win32: a whole-window repaint asked for without erasing is narrowed to the
// part of the client area whose pixels would change.
//
// The system composes its picture in an off-screen bitmap and asks for the whole main window
// to be repainted after every display tick and every pane line; its paint copies the bitmap
// to the window. The main window has no WS_CLIPCHILDREN, so each such request also repaints
// every child control: some 600 child paints a second while nothing changes on screen. The
// layer keeps, for a window whose paint copies a bitmap, what its paints last copied; a
// whole-window request without erasing is then narrowed to the rows and columns where the
// bitmap now differs from that, and dropped when nothing does. The paint itself is the
// system's, unchanged: it copies the same pixels, only over a smaller area. What the paint
// draws besides the copy (the generator panel's labels) is the same at every paint, and the
// child controls repaint themselves when they change. Every other request (with erasing, of a
// rectangle, of a window that copies no bitmap) goes to the platform as it is, as does the
// area the system itself exposes. TARVEX_SLOW_PAINT=1 selects the old way: every request as
// it is.
#define TVX_WIN32_LAYER
#include <atomic>
#include <cstddef>
#include <cstring>
#include <vector>

#include "platform.h"
#include "win32_layer.h"
#include "win32_test.h"

namespace {

std::atomic<bool> slow_paint{tvx_env_flag("TARVEX_SLOW_PAINT")};

// What the paints of one window last showed of the bitmap they copy.
struct Shown {
  HWND window;           // null: a free slot
  HBITMAP source;        // the bitmap the window's paint copies from
  int src_x, src_y;      // the copy's origin in that bitmap, px
  int dst_x, dst_y;      // its origin in the client area, px
  int width, height;     // its size, px
  bool complete;         // every pixel of the copy has been painted since it was first seen
  bool untracked;        // a paint drew something else from a bitmap: never narrowed
  bool posted;           // a narrowing asked for from another thread waits in the queue
  HDC shown_dc;          // holds shown_bitmap
  HBITMAP shown_bitmap;  // what the paints copied, 32 bits a pixel, top row first
  const DWORD* shown_bits;
  std::vector<DWORD> now;  // a source the platform made, read whole for a comparison
};

// A paint in progress (between BeginPaint and EndPaint).
struct Painting {
  HWND window;  // null: a free slot
  HDC dc;       // the paint's context
  HRGN area;    // what the paint covers, client pixels; null when unknown
  int copies;   // bitmap copies made onto dc
};

constexpr int Window_Slots = 4;
constexpr int Paint_Slots = 4;
Shown shown[Window_Slots];
Painting paintings[Paint_Slots];
HDC reader_dc;  // the context a source bitmap is read through
CRITICAL_SECTION lock;
INIT_ONCE lock_once = INIT_ONCE_STATIC_INIT;

BOOL CALLBACK init_lock(PINIT_ONCE, PVOID, PVOID*) {
  InitializeCriticalSection(&lock);
  return TRUE;
}

void lock_up() {
  InitOnceExecuteOnce(&lock_once, init_lock, nullptr, nullptr);
  EnterCriticalSection(&lock);
}

void unlock() {
  LeaveCriticalSection(&lock);
}

Shown* find_shown(HWND w) {
  for (Shown& s : shown)
    if (s.window == w && w != nullptr) return &s;
  return nullptr;
}

Painting* find_painting(HDC dc) {
  for (Painting& p : paintings)
    if (p.window != nullptr && p.dc == dc) return &p;
  return nullptr;
}

void drop_bitmaps(Shown* s) {
  if (s->shown_dc != nullptr) DeleteDC(s->shown_dc);
  if (s->shown_bitmap != nullptr) DeleteObject(s->shown_bitmap);
  s->shown_dc = nullptr;
  s->shown_bitmap = nullptr;
  s->shown_bits = nullptr;
  s->now = std::vector<DWORD>();
}

// The description of a 32-bit bitmap of w x h px, top row first.
BITMAPINFO top_down_32(int w, int h) {
  BITMAPINFO bi;
  ZeroMemory(&bi, sizeof bi);
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  return bi;
}

// A 32-bit, top-down bitmap of w x h in a memory context of its own.
bool make_surface(int w, int h, HDC* dc, HBITMAP* bitmap, const DWORD** bits) {
  BITMAPINFO bi = top_down_32(w, h);
  void* p = nullptr;
  *bitmap = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
  *dc = CreateCompatibleDC(nullptr);
  *bits = static_cast<const DWORD*>(p);
  if (*bitmap == nullptr || *dc == nullptr || p == nullptr) return false;
  SelectObject(*dc, *bitmap);
  return true;
}

// The slot for a window whose paint copies w x h from (sx, sy) of source to (x, y); made
// again, as not yet complete, when the copy is not the one it knew. Null when none is free or
// the memory for it cannot be had.
Shown* shown_for(HWND window, HBITMAP source, int x, int y, int w, int h, int sx, int sy) {
  Shown* s = find_shown(window);
  if (s != nullptr && s->source == source && s->dst_x == x && s->dst_y == y && s->width == w &&
      s->height == h && s->src_x == sx && s->src_y == sy)
    return s;
  if (s == nullptr) {
    // A slot is free when it holds no window or one that is gone: windows are made and
    // destroyed for the life of the process, and the slots must serve every one of them.
    for (Shown& free : shown)
      if (free.window == nullptr || !IsWindow(free.window)) {
        s = &free;
        break;
      }
    if (s == nullptr) return nullptr;
  }
  drop_bitmaps(s);
  bool untracked = s->window == window && s->untracked;
  *s = Shown{};
  s->window = window;
  s->source = source;
  s->dst_x = x;
  s->dst_y = y;
  s->width = w;
  s->height = h;
  s->src_x = sx;
  s->src_y = sy;
  s->untracked = untracked;
  if (!make_surface(w, h, &s->shown_dc, &s->shown_bitmap, &s->shown_bits)) {
    drop_bitmaps(s);
    s->window = nullptr;
    return nullptr;
  }
  return s;
}

// Whether area covers the whole rectangle.
bool covers(HRGN area, int x, int y, int w, int h) {
  HRGN rest = CreateRectRgn(x, y, x + w, y + h);
  if (rest == nullptr) return false;
  int kind = CombineRgn(rest, rest, area, RGN_DIFF);
  DeleteObject(rest);
  return kind == NULLREGION;
}

// Rows [top, bottom) whose pixels differ somewhere in columns [left, right).
struct Band {
  int top, bottom, left, right;  // px of the copy
};
constexpr int Max_Bands = 64;
// Bands this close (rows) are taken as one: a band costs the paint more than a few rows do.
constexpr int Band_Gap = 8;

// A pixel's colour; the fourth byte of a 32-bit pixel is no colour, and the two ways a
// picture is read here (a copy into a bitmap of ours, the bitmap's bits) need not agree on it.
constexpr DWORD Colour = 0x00FFFFFF;

// Whether n pixels are the same colours. A plain loop, which the compiler makes wide: the
// runtime's memcmp goes a byte at a time, and this runs over the whole picture every tick.
bool same_pixels(const DWORD* a, const DWORD* b, int n) {
  DWORD diff = 0;
  for (int i = 0; i < n; ++i) diff |= a[i] ^ b[i];
  return (diff & Colour) == 0;
}

bool same_pixel(DWORD a, DWORD b) {
  return ((a ^ b) & Colour) == 0;
}

// The bands where the source as it is now and what was shown differ; count 0 when they are
// equal. The source's row r (of the whole bitmap) starts at rows + r * stride pixels.
int changed_bands(const Shown* s, const DWORD* rows, ptrdiff_t stride, Band* bands) {
  int count = 0;
  const int w = s->width;
  for (int y = 0; y < s->height; ++y) {
    const DWORD* a = rows + (s->src_y + y) * stride + s->src_x;
    const DWORD* b = s->shown_bits + static_cast<size_t>(y) * w;
    if (same_pixels(a, b, w)) continue;
    int left = 0;
    while (left < w && same_pixel(a[left], b[left])) ++left;
    int right = w;
    while (right > left && same_pixel(a[right - 1], b[right - 1])) --right;
    Band* last = count > 0 ? &bands[count - 1] : nullptr;
    if (last != nullptr && y - last->bottom <= Band_Gap) {
      last->bottom = y + 1;
      if (left < last->left) last->left = left;
      if (right > last->right) last->right = right;
    } else if (count < Max_Bands) {
      bands[count++] = {y, y + 1, left, right};
    } else {  // too many: the last one takes in the rest
      last->bottom = y + 1;
      last->left = 0;
      last->right = w;
    }
  }
  return count;
}

// The bitmaps tvx_CreateCompatibleBitmap made: 32 bits a pixel, top row first. Kept by their
// handle and bits, so that a handle the platform gives again to another bitmap is not taken
// for one of them (the platform cannot say which way up a bitmap's rows are).
struct Own_Bitmap {
  HBITMAP handle;
  const void* bits;
  int width, height;  // px
};
constexpr int Own_Slots = 8;
Own_Bitmap own_bitmaps[Own_Slots];
int own_next;  // the slot the next one takes, round the ring

void remember_bitmap(HBITMAP b, const void* bits, int w, int h) {
  own_bitmaps[own_next] = {b, bits, w, h};
  own_next = (own_next + 1) % Own_Slots;
}

// Whether b (with bm, its GetObject record) is a bitmap the layer made.
bool layers_bitmap(HBITMAP b, const BITMAP& bm) {
  if (bm.bmBits == nullptr || bm.bmBitsPixel != 32) return false;
  for (const Own_Bitmap& o : own_bitmaps)
    if (o.handle == b && o.bits == bm.bmBits && o.width == bm.bmWidth && o.height == bm.bmHeight)
      return true;
  return false;
}

// Asks for the repaint of what differs between the window's bitmap now and what its paints
// showed; nothing when they are equal. False when it cannot tell (the bitmap cannot be read
// here), and the caller then asks for the whole window.
bool narrow(Shown* s) {
  if (!s->complete || s->untracked) return false;
  BITMAP bm;
  if (GetObjectW(s->source, sizeof bm, &bm) == 0 || bm.bmWidth < s->src_x + s->width ||
      bm.bmHeight < s->src_y + s->height)
    return false;  // gone, or not the bitmap the paint copied
  const DWORD* rows = nullptr;
  ptrdiff_t stride = 0;
  if (layers_bitmap(s->source, bm)) {
    // A bitmap of the layer's (see tvx_CreateCompatibleBitmap): its bits are read in place,
    // top row first, as it was made.
    GdiFlush();
    rows = static_cast<const DWORD*>(bm.bmBits);
    stride = bm.bmWidth;
  } else {
    // Any other is read whole, without selecting it anywhere (a selection costs the platform
    // requests of its server): on the window's thread between messages, nothing has it
    // selected or draws it.
    if (reader_dc == nullptr) reader_dc = CreateCompatibleDC(nullptr);
    if (reader_dc == nullptr) return false;
    const size_t pixels = static_cast<size_t>(bm.bmWidth) * static_cast<size_t>(bm.bmHeight);
    if (s->now.size() != pixels) s->now.assign(pixels, 0);
    BITMAPINFO bi = top_down_32(bm.bmWidth, bm.bmHeight);
    GdiFlush();
    if (GetDIBits(reader_dc, s->source, 0, static_cast<UINT>(bm.bmHeight), s->now.data(), &bi,
                  DIB_RGB_COLORS) != bm.bmHeight)
      return false;
    rows = s->now.data();
    stride = bm.bmWidth;
  }
  Band bands[Max_Bands];
  int count = changed_bands(s, rows, stride, bands);
  if (count == 0) return true;
  HRGN area = CreateRectRgn(0, 0, 0, 0);
  if (area == nullptr) return false;
  for (int i = 0; i < count; ++i) {
    const Band& b = bands[i];
    HRGN r =
        CreateRectRgn(s->dst_x + b.left, s->dst_y + b.top, s->dst_x + b.right, s->dst_y + b.bottom);
    if (r == nullptr) {
      DeleteObject(area);
      return false;
    }
    CombineRgn(area, area, r, RGN_OR);
    DeleteObject(r);
  }
  BOOL ok = InvalidateRgn(s->window, area, FALSE);
  DeleteObject(area);
  return ok != FALSE;
}

// The window's procedure is the layer's class procedure, which runs a narrowing posted to it.
UINT narrow_message() {
  static const UINT m = RegisterWindowMessageW(L"tarvex.repaint.narrow");
  return m;
}

}  // namespace

void tvx_win32_set_slow_paint(bool slow) {
  bool was = slow_paint.exchange(slow);
  if (was && !slow) {
    // Paints of the old way were not followed: what they showed is not known.
    lock_up();
    for (Shown& s : shown) s.complete = false;
    unlock();
  }
}

bool tvx_win32_slow_paint() {
  return slow_paint.load();
}

UINT tvx_repaint_message() {
  return narrow_message();
}

void tvx_repaint_narrowed(HWND hWnd) {
  lock_up();
  Shown* s = find_shown(hWnd);
  bool done = false;
  if (s != nullptr) {
    s->posted = false;
    done = !slow_paint.load() && narrow(s);
  }
  unlock();
  if (!done) InvalidateRect(hWnd, nullptr, FALSE);
}

BOOL tvx_InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase) {
  if (lpRect != nullptr || bErase || slow_paint.load() || hWnd == nullptr)
    return InvalidateRect(hWnd, lpRect, bErase);
  lock_up();
  Shown* s = find_shown(hWnd);
  if (s == nullptr || !s->complete || s->untracked) {
    unlock();
    return InvalidateRect(hWnd, lpRect, bErase);
  }
  // The bitmap is read on the window's own thread, where nothing draws it between messages;
  // from another thread the narrowing is posted to the window (once until it has run).
  if (GetWindowThreadProcessId(hWnd, nullptr) != GetCurrentThreadId()) {
    bool post = tvx_has_class_procedure(hWnd) && !s->posted;
    bool pending = s->posted;
    if (post) s->posted = PostMessageW(hWnd, narrow_message(), 0, 0) != FALSE;
    bool queued = pending || s->posted;
    unlock();
    return queued ? TRUE : InvalidateRect(hWnd, lpRect, bErase);
  }
  bool done = narrow(s);
  unlock();
  return done ? TRUE : InvalidateRect(hWnd, lpRect, bErase);
}

HDC tvx_BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint) {
  if (slow_paint.load()) return BeginPaint(hWnd, lpPaint);
  HDC dc = BeginPaint(hWnd, lpPaint);
  if (dc == nullptr) return dc;
  // What the paint can reach: the context's own clipping, the part of the window that is to
  // be painted and can be seen, in client pixels (the platform gives it in screen pixels).
  HRGN area = CreateRectRgn(0, 0, 0, 0);
  POINT origin = {0, 0};
  if (area != nullptr && (GetRandomRgn(dc, area, SYSRGN) != 1 || !GetDCOrgEx(dc, &origin) ||
                          OffsetRgn(area, -origin.x, -origin.y) == ERROR)) {
    DeleteObject(area);
    area = nullptr;
  }
  lock_up();
  Painting* p = nullptr;
  for (Painting& free : paintings)
    if (free.window == nullptr) {
      p = &free;
      break;
    }
  if (p != nullptr) {
    *p = Painting{hWnd, dc, area, 0};
    area = nullptr;
  } else {
    // Not followed: what this paint shows is not known.
    Shown* s = find_shown(hWnd);
    if (s != nullptr) s->complete = false;
  }
  unlock();
  if (area != nullptr) DeleteObject(area);
  return dc;
}

bool tvx_paint_skips(HDC hdc, const RECT& reach) {
  if (slow_paint.load() || hdc == nullptr) return false;
  lock_up();
  Painting* p = find_painting(hdc);
  bool skip = p != nullptr && p->area != nullptr && !RectInRegion(p->area, &reach);
  unlock();
  return skip;
}

BOOL tvx_EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint) {
  if (lpPaint != nullptr) {
    lock_up();
    Painting* p = find_painting(lpPaint->hdc);
    if (p != nullptr) {
      if (p->area != nullptr) DeleteObject(p->area);
      *p = Painting{};
    }
    unlock();
  }
  return EndPaint(hWnd, lpPaint);
}

BOOL tvx_BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop) {
  BOOL ok = BitBlt(hdc, x, y, cx, cy, hdcSrc, x1, y1, rop);
  if (slow_paint.load() || hdc == nullptr) return ok;
  lock_up();
  Painting* p = find_painting(hdc);
  if (p == nullptr) {
    unlock();
    return ok;
  }
  p->copies++;
  HBITMAP source =
      hdcSrc != nullptr ? static_cast<HBITMAP>(GetCurrentObject(hdcSrc, OBJ_BITMAP)) : nullptr;
  if (!ok || rop != SRCCOPY || source == nullptr || cx <= 0 || cy <= 0 || p->copies > 1) {
    // A paint the narrowing does not model: the window is repainted whole from now on.
    Shown* s = find_shown(p->window);
    if (s == nullptr) s = shown_for(p->window, nullptr, 0, 0, 1, 1, 0, 0);
    if (s != nullptr) s->untracked = true;
    unlock();
    return ok;
  }
  Shown* s = shown_for(p->window, source, x, y, cx, cy, x1, y1);
  if (s != nullptr && !s->untracked) {
    if (p->area == nullptr) {
      s->complete = false;
    } else {
      // The copy shows the bitmap only inside the paint's area: so does the record of it.
      HRGN clip = CreateRectRgn(0, 0, 0, 0);
      if (clip != nullptr && CombineRgn(clip, p->area, nullptr, RGN_COPY) != ERROR &&
          OffsetRgn(clip, -x, -y) != ERROR && SelectClipRgn(s->shown_dc, clip) != ERROR &&
          BitBlt(s->shown_dc, 0, 0, cx, cy, hdcSrc, x1, y1, SRCCOPY)) {
        if (covers(p->area, x, y, cx, cy)) s->complete = true;
      } else {
        s->complete = false;
      }
      SelectClipRgn(s->shown_dc, nullptr);
      if (clip != nullptr) DeleteObject(clip);
      GdiFlush();
    }
  }
  unlock();
  return ok;
}

// --- The picture's bitmap and contexts ----------------------------------------------------
// Under Wine every selection of a bitmap the platform made into a memory context costs the
// platform's server a request or two, and so does a selection into a context made after a
// window's: the display tick and each paint make two. A bitmap the system makes compatible
// with a window of a 32-bit screen is a 32-bit bitmap of the layer's own (a DIB section:
// the same pixels, drawn the same way, and its bits are read in place to tell what changed),
// and a memory context made after a window's context is made after the screen's, which the
// window's is on. The old way (TARVEX_SLOW_PAINT=1) has the platform's own.

namespace {

// Whether the screen has 32 bits a pixel in one plane. Asked once: under Wine each question
// about a window's context costs its server requests, and the display tick makes its context
// at every tick.
bool screen_32() {
  static const bool is_32 = [] {
    HDC screen = GetDC(nullptr);
    bool yes = screen != nullptr && GetDeviceCaps(screen, BITSPIXEL) == 32 &&
               GetDeviceCaps(screen, PLANES) == 1;
    if (screen != nullptr) ReleaseDC(nullptr, screen);
    return yes;
  }();
  return is_32;
}

// Whether hdc is the context of a window on a screen of 32 bits a pixel, one plane.
bool window_context_32(HDC hdc) {
  return hdc != nullptr && WindowFromDC(hdc) != nullptr && screen_32();
}

}  // namespace

HBITMAP tvx_CreateCompatibleBitmap(HDC hdc, int cx, int cy) {
  if (slow_paint.load() || cx <= 0 || cy <= 0 || !window_context_32(hdc))
    return CreateCompatibleBitmap(hdc, cx, cy);
  BITMAPINFO bi = top_down_32(cx, cy);
  void* bits = nullptr;
  HBITMAP b = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (b == nullptr) return CreateCompatibleBitmap(hdc, cx, cy);
  lock_up();
  remember_bitmap(b, bits, cx, cy);
  unlock();
  return b;
}

HDC tvx_CreateCompatibleDC(HDC hdc) {
  if (slow_paint.load() || !window_context_32(hdc)) return CreateCompatibleDC(hdc);
  return CreateCompatibleDC(nullptr);
}
