// gdi.cpp — device contexts, bitmaps, pens, brushes and text, drawn on RGB32 images.
//
// Every drawing target is a QImage: a memory DC draws on the bitmap selected into it, a paint
// or window DC on the window's client surface (gui_surface). Fills, lines and block copies
// write the pixels directly, so right and bottom edges and line end points come out exactly;
// text goes through a QPainter made for the one call. Coordinates are clipped to the target
// in 64-bit arithmetic, so any int position is safe.
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>
#include <set>

#include "gui_internal.h"
#include "gui_test.h"

struct tvx_gdiobj {
  enum kind_t { bitmap, pen, brush } kind = brush;
  bool stock = false;             // never freed, may be selected anywhere
  std::shared_ptr<QImage> image;  // bitmap pixels (RGB32); null for the stock bitmap
  HDC selected_in = nullptr;      // bitmap: the memory DC that holds it
  int selections = 0;             // pen, brush: DCs that hold it selected
  QRgb color = 0xff000000;        // pen, brush colour
  int width = 1;                  // pen width, pixels
  bool hollow = false;            // null pen or hollow brush: draws nothing
};

struct tvx_dc {
  enum kind_t { memory, paint, window } kind = memory;
  HWND hwnd = nullptr;             // paint and window DCs
  std::shared_ptr<QImage> target;  // where drawing goes; null draws nothing
  HBITMAP bitmap = nullptr;        // memory DC: the selected bitmap
  HPEN pen = nullptr;              // selected pen
  HBRUSH brush = nullptr;          // selected brush
  UINT align = TA_LEFT | TA_TOP;   // text alignment
  bool opaque = true;              // background mode OPAQUE
  QRgb bk_color = 0xffffffff;      // background colour: white
  QRgb text_color = 0xff000000;    // text colour: black
  int64_t cur_x = 0, cur_y = 0;    // current position, pixels
};

namespace {

constexpr DWORD kGdiError = 0xFFFFFFFF;
constexpr int kPsNull = 5;
// Text alignment bits beyond TA_LEFT | TA_TOP.
constexpr UINT kTaUpdateCp = 1;
constexpr UINT kTaRight = 2;
constexpr UINT kTaCenter = 6;
constexpr UINT kTaBottom = 8;
constexpr UINT kTaBaseline = 24;
// The largest bitmap made: 32767 pixels a side, 64 Mi pixels.
constexpr int kMaxSide = 32767;
constexpr int64_t kMaxPixels = int64_t(1) << 26;
constexpr int kMaxPenWidth = 64;

// Stock objects, by GetStockObject index.
enum stock_index {
  kWhiteBrush = 0,
  kLtGrayBrush = 1,
  kGrayBrush = 2,
  kDkGrayBrush = 3,
  kBlackBrush = 4,
  kNullBrush = 5,
  kWhitePen = 6,
  kBlackPen = 7,
  kNullPen = 8,
  kStockCount = 9
};

struct gdi_state {
  std::mutex mutex;  // guards everything here and the objects' fields
  std::set<HDC> dcs;
  std::set<HGDIOBJ> objects;
  tvx_gdiobj stock[kStockCount];
  tvx_gdiobj window_brush;  // GetSysColorBrush(COLOR_WINDOW)
  tvx_gdiobj text_brush;    // GetSysColorBrush(COLOR_WINDOWTEXT)
  tvx_gdiobj face_brush;    // GetSysColorBrush(COLOR_BTNFACE)
  tvx_gdiobj stock_bitmap;  // what a new memory DC holds: draws nothing
};

tvx_gdiobj make_stock(tvx_gdiobj::kind_t kind, QRgb color, bool hollow) {
  tvx_gdiobj o;
  o.kind = kind;
  o.stock = true;
  o.color = color;
  o.hollow = hollow;
  return o;
}

gdi_state& gdi() {
  static gdi_state* g = [] {
    gdi_state* s = new gdi_state;  // never destroyed: DCs may be in use until exit
    s->stock[kWhiteBrush] = make_stock(tvx_gdiobj::brush, 0xffffffff, false);
    s->stock[kLtGrayBrush] = make_stock(tvx_gdiobj::brush, 0xffc0c0c0, false);
    s->stock[kGrayBrush] = make_stock(tvx_gdiobj::brush, 0xff808080, false);
    s->stock[kDkGrayBrush] = make_stock(tvx_gdiobj::brush, 0xff404040, false);
    s->stock[kBlackBrush] = make_stock(tvx_gdiobj::brush, 0xff000000, false);
    s->stock[kNullBrush] = make_stock(tvx_gdiobj::brush, 0xff000000, true);
    s->stock[kWhitePen] = make_stock(tvx_gdiobj::pen, 0xffffffff, false);
    s->stock[kBlackPen] = make_stock(tvx_gdiobj::pen, 0xff000000, false);
    s->stock[kNullPen] = make_stock(tvx_gdiobj::pen, 0xff000000, true);
    s->window_brush = make_stock(tvx_gdiobj::brush, 0xffffffff, false);
    s->text_brush = make_stock(tvx_gdiobj::brush, 0xff000000, false);
    s->face_brush = make_stock(tvx_gdiobj::brush, 0xfff0f0f0, false);
    s->stock_bitmap = make_stock(tvx_gdiobj::bitmap, 0, false);
    for (tvx_gdiobj& o : s->stock) s->objects.insert(&o);
    s->objects.insert(&s->window_brush);
    s->objects.insert(&s->text_brush);
    s->objects.insert(&s->face_brush);
    s->objects.insert(&s->stock_bitmap);
    return s;
  }();
  return *g;
}

tvx_dc* find_dc(HDC h) {
  if (h == nullptr || gdi().dcs.count(h) == 0) return nullptr;
  return h;
}

tvx_gdiobj* find_obj(HGDIOBJ h) {
  if (h == nullptr || gdi().objects.count(h) == 0) return nullptr;
  return h;
}

QRgb to_rgb(COLORREF c) {
  return qRgb(static_cast<int>(c & 0xff), static_cast<int>((c >> 8) & 0xff),
              static_cast<int>((c >> 16) & 0xff));
}

HDC new_dc(tvx_dc::kind_t kind, HWND hwnd, std::shared_ptr<QImage> target) {
  tvx_dc* dc = new tvx_dc;
  dc->kind = kind;
  dc->hwnd = hwnd;
  dc->target = std::move(target);
  dc->pen = &gdi().stock[kBlackPen];
  dc->brush = &gdi().stock[kWhiteBrush];
  if (kind == tvx_dc::memory) dc->bitmap = &gdi().stock_bitmap;
  gdi().dcs.insert(dc);
  return dc;
}

// Gives back what the DC holds selected, then frees it.
void free_dc(tvx_dc* dc) {
  if (dc->bitmap != nullptr && !dc->bitmap->stock) dc->bitmap->selected_in = nullptr;
  if (dc->pen != nullptr && !dc->pen->stock) --dc->pen->selections;
  if (dc->brush != nullptr && !dc->brush->stock) --dc->brush->selections;
  gdi().dcs.erase(dc);
  delete dc;
}

void fill_span(QImage& img, int64_t l, int64_t t, int64_t r, int64_t b, QRgb c) {
  l = std::max<int64_t>(l, 0);
  t = std::max<int64_t>(t, 0);
  r = std::min<int64_t>(r, img.width());
  b = std::min<int64_t>(b, img.height());
  if (l >= r || t >= b) return;
  for (int64_t y = t; y < b; ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(img.scanLine(static_cast<int>(y)));
    std::fill(row + l, row + r, c);
  }
}

void plot(QImage& img, int64_t x, int64_t y, int width, QRgb c) {
  if (width <= 1) {
    if (x >= 0 && y >= 0 && x < img.width() && y < img.height())
      reinterpret_cast<QRgb*>(img.scanLine(static_cast<int>(y)))[x] = c;
    return;
  }
  int64_t half = (width - 1) / 2;
  fill_span(img, x - half, y - half, x - half + width, y - half + width, c);
}

__extension__ typedef __int128 wide_int;

// The pixels of the line from (x0,y0) towards (x1,y1), the end point left out: along the
// major axis one pixel a step, the minor coordinate rounded (halves away from the start).
// Only the steps whose major coordinate falls on the image are visited.
void draw_line(QImage& img, int64_t x0, int64_t y0, int64_t x1, int64_t y1, int width, QRgb c) {
  int64_t dx = x1 - x0, dy = y1 - y0;
  int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
  int64_t n = std::max(adx, ady);
  if (n == 0) return;
  bool x_major = adx >= ady;
  int64_t major0 = x_major ? x0 : y0;
  int64_t minor0 = x_major ? y0 : x0;
  int64_t smaj = (x_major ? dx : dy) < 0 ? -1 : 1;
  int64_t amin = x_major ? ady : adx;
  int64_t smin = (x_major ? dy : dx) < 0 ? -1 : 1;
  int64_t pad = width;
  int64_t lo = -pad, hi = static_cast<int64_t>(x_major ? img.width() : img.height()) + pad;
  // Steps i in [0, n) with lo <= major0 + smaj * i < hi.
  int64_t first, last;  // last excluded
  if (smaj > 0) {
    first = std::max<int64_t>(0, lo - major0);
    last = std::min<int64_t>(n, hi - major0);
  } else {
    first = std::max<int64_t>(0, major0 - hi + 1);
    last = std::min<int64_t>(n, major0 - lo + 1);
  }
  for (int64_t i = first; i < last; ++i) {
    wide_int num = wide_int(2) * i * amin + n;
    int64_t off = static_cast<int64_t>(num / (wide_int(2) * n));
    int64_t major = major0 + smaj * i;
    int64_t minor = minor0 + smin * off;
    if (x_major)
      plot(img, major, minor, width, c);
    else
      plot(img, minor, major, width, c);
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Layer-internal calls
// ---------------------------------------------------------------------------------------------

// One font for every DC and control: NanumGothicCoding at 16 pixels is an 8 x 16 cell for
// Latin text and 16 x 16 for Hangul, the cell of the original platform's Korean system font,
// so blank runs and number columns measure as they did; a row fits the 20-pixel rows.
// NanumGothic stands in where the coding face is missing. Drawn without antialiasing, as
// that bitmap font was: text pixels are the text colour or the background.
const QFont& gui_default_font() {
  static QFont* font = [] {
    QFont* f = new QFont;
    f->setFamilies({"NanumGothicCoding", "NanumGothic", "Noto Sans CJK KR", "Sans Serif"});
    f->setPixelSize(16);
    f->setStyleStrategy(QFont::NoAntialias);
    return f;
  }();
  return *font;
}

// The templates name "System" at 10 points, which is that same 8 x 16 system font: its
// average character width (8) and height (16) make a dialog unit 2 pixels each way.
const QFont& gui_dialog_font() {
  return gui_default_font();
}

bool gui_brush_color(HBRUSH brush, QColor* color) {
  std::lock_guard<std::mutex> lock(gdi().mutex);
  tvx_gdiobj* o = find_obj(brush);
  if (o == nullptr || o->kind != tvx_gdiobj::brush || o->hollow) return false;
  if (color != nullptr) *color = QColor::fromRgb(o->color);
  return true;
}

QImage tvx_bitmap_image(HBITMAP hBitmap) {
  std::lock_guard<std::mutex> lock(gdi().mutex);
  tvx_gdiobj* o = find_obj(hBitmap);
  if (o == nullptr || o->kind != tvx_gdiobj::bitmap || !o->image) return QImage();
  return o->image->copy();
}

// ---------------------------------------------------------------------------------------------
// Device contexts
// ---------------------------------------------------------------------------------------------

HDC BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint) {
  if (lpPaint == nullptr || !gui_live(hWnd)) return nullptr;
  std::shared_ptr<QImage> surface;
  RECT rc = {0, 0, 0, 0};
  // Outside WM_PAINT there is nothing to paint: the DC draws nowhere.
  if (hWnd->in_paint) {
    surface = gui_surface(hWnd);
    rc = hWnd->paint_rect;
  }
  std::lock_guard<std::mutex> lock(gdi().mutex);
  std::memset(lpPaint, 0, sizeof(*lpPaint));
  lpPaint->hdc = new_dc(tvx_dc::paint, hWnd, std::move(surface));
  lpPaint->fErase = FALSE;  // the layer has erased with the class brush already
  lpPaint->rcPaint = rc;
  return lpPaint->hdc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* lpPaint) {
  if (lpPaint == nullptr) return FALSE;
  std::lock_guard<std::mutex> lock(gdi().mutex);
  tvx_dc* dc = find_dc(lpPaint->hdc);
  if (dc == nullptr || dc->kind != tvx_dc::paint) return FALSE;
  free_dc(dc);
  return TRUE;
}

HDC GetDC(HWND hWnd) {
  std::shared_ptr<QImage> surface;
  if (hWnd != nullptr) {
    if (!gui_live(hWnd)) return nullptr;
    surface = gui_surface(hWnd);  // null for controls and dialogs: they draw nowhere
  }
  std::lock_guard<std::mutex> lock(gdi().mutex);
  return new_dc(tvx_dc::window, hWnd, std::move(surface));
}

int ReleaseDC(HWND, HDC hDC) {
  HWND drawn = nullptr;
  {
    std::lock_guard<std::mutex> lock(gdi().mutex);
    tvx_dc* dc = find_dc(hDC);
    if (dc == nullptr || dc->kind != tvx_dc::window) return 0;
    if (dc->target) drawn = dc->hwnd;
    free_dc(dc);
  }
  if (drawn != nullptr) gui_surface_drawn(drawn);
  return 1;
}

HDC CreateCompatibleDC(HDC hdc) {
  std::lock_guard<std::mutex> lock(gdi().mutex);
  if (hdc != nullptr && find_dc(hdc) == nullptr) return nullptr;
  return new_dc(tvx_dc::memory, nullptr, nullptr);
}

BOOL DeleteDC(HDC hdc) {
  std::lock_guard<std::mutex> lock(gdi().mutex);
  tvx_dc* dc = find_dc(hdc);
  if (dc == nullptr || dc->kind != tvx_dc::memory) return FALSE;
  free_dc(dc);
  return TRUE;
}

// RGB32 whatever DC it is made for. A new bitmap is black, as the platform's fresh bitmaps
// are; an empty size gives a 1 x 1 bitmap.
HBITMAP CreateCompatibleBitmap(HDC hdc, int cx, int cy) {
  std::lock_guard<std::mutex> lock(gdi().mutex);
  if (find_dc(hdc) == nullptr || cx < 0 || cy < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  int w = std::max(cx, 1), h = std::max(cy, 1);
  if (w > kMaxSide || h > kMaxSide || static_cast<int64_t>(w) * h > kMaxPixels) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto image = std::make_shared<QImage>(w, h, QImage::Format_RGB32);
  if (image->isNull()) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  image->fill(0xff000000);
  tvx_gdiobj* o = new tvx_gdiobj;
  o->kind = tvx_gdiobj::bitmap;
  o->image = std::move(image);
  gdi().objects.insert(o);
  return o;
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h) {
  std::lock_guard<std::mutex> lock(gdi().mutex);
  tvx_dc* dc = find_dc(hdc);
  tvx_gdiobj* o = find_obj(h);
  if (dc == nullptr || o == nullptr) return nullptr;
  switch (o->kind) {
    case tvx_gdiobj::bitmap: {
      // Only a memory DC holds a bitmap, and a bitmap is held by one DC at a time.
      if (dc->kind != tvx_dc::memory) return nullptr;
      if (!o->stock && o->selected_in != nullptr && o->selected_in != dc) return nullptr;
      HGDIOBJ prev = dc->bitmap;
      if (prev != nullptr && !prev->stock) prev->selected_in = nullptr;
      dc->bitmap = o;
      if (!o->stock) o->selected_in = dc;
      dc->target = o->image;
      return prev;
    }
    case tvx_gdiobj::pen: {
      HGDIOBJ prev = dc->pen;
      if (!o->stock) ++o->selections;
      if (prev != nullptr && !prev->stock) --prev->selections;
      dc->pen = o;
      return prev;
    }
    case tvx_gdiobj::brush: {
      HGDIOBJ prev = dc->brush;
      if (!o->stock) ++o->selections;
      if (prev != nullptr && !prev->stock) --prev->selections;
      dc->brush = o;
      return prev;
    }
  }
  return nullptr;
}

// A stock object, or one still selected into a DC, is not freed.
BOOL DeleteObject(HGDIOBJ ho) {
  std::lock_guard<std::mutex> lock(gdi().mutex);
  tvx_gdiobj* o = find_obj(ho);
  if (o == nullptr || o->stock) return FALSE;
  if (o->selected_in != nullptr || o->selections > 0) return FALSE;
  gdi().objects.erase(o);
  delete o;
  return TRUE;
}

HGDIOBJ GetStockObject(int i) {
  if (i < 0 || i >= kStockCount) return nullptr;
  std::lock_guard<std::mutex> lock(gdi().mutex);
  return &gdi().stock[i];
}

// The system colours the layer knows: the window (white), its text (black), a button face.
HBRUSH GetSysColorBrush(int nIndex) {
  std::lock_guard<std::mutex> lock(gdi().mutex);
  switch (nIndex) {
    case COLOR_WINDOW:
      return &gdi().window_brush;
    case 8:  // COLOR_WINDOWTEXT
      return &gdi().text_brush;
    case 15:  // COLOR_BTNFACE
      return &gdi().face_brush;
    default:
      return nullptr;
  }
}

// ---------------------------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------------------------

BOOL SetRect(LPRECT lprc, int xLeft, int yTop, int xRight, int yBottom) {
  if (lprc == nullptr) return FALSE;
  *lprc = {xLeft, yTop, xRight, yBottom};
  return TRUE;
}

// Fills [left, right) x [top, bottom); a rectangle with right <= left or bottom <= top fills
// nothing.
int FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr) {
  if (lprc == nullptr) return 0;
  std::lock_guard<std::mutex> lock(gdi().mutex);
  tvx_dc* dc = find_dc(hDC);
  tvx_gdiobj* b = find_obj(hbr);
  if (dc == nullptr || b == nullptr || b->kind != tvx_gdiobj::brush) return 0;
  if (dc->target && !b->hollow)
    fill_span(*dc->target, lprc->left, lprc->top, lprc->right, lprc->bottom, b->color);
  return 1;
}

// Draws c bytes of CP949 text (up to a zero byte, which ends the text) with its top-left at
// (x, y): the text's cell is filled with the background colour first (opaque mode), then the
// text is drawn in the text colour. Control characters are drawn as blanks.
BOOL TextOutA(HDC hdc, int x, int y, LPCSTR lpString, int c) {
  if (c < 0 || (lpString == nullptr && c > 0)) return FALSE;
  std::lock_guard<std::mutex> lock(gdi().mutex);
  tvx_dc* dc = find_dc(hdc);
  if (dc == nullptr) return FALSE;
  if (c == 0) return TRUE;
  const void* nul = std::memchr(lpString, 0, static_cast<size_t>(c));
  size_t n = nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - lpString)
                            : static_cast<size_t>(c);
  QString text = gui_from_cp949(lpString, n);
  for (QChar& ch : text)
    if (ch.unicode() < 0x20 || ch.unicode() == 0x7f) ch = QLatin1Char(' ');
  const QFont& font = gui_default_font();
  QFontMetrics fm(font);
  int64_t width = fm.horizontalAdvance(text);
  int64_t height = fm.height();
  int64_t left = x, top = y;
  if (dc->align & kTaUpdateCp) {
    left = dc->cur_x;
    top = dc->cur_y;
  }
  if ((dc->align & kTaCenter) == kTaCenter)
    left -= width / 2;
  else if (dc->align & kTaRight)
    left -= width;
  if ((dc->align & kTaBaseline) == kTaBaseline)
    top -= fm.ascent();
  else if (dc->align & kTaBottom)
    top -= height;
  if (dc->align & kTaUpdateCp) {
    // The current position moves past the text: right for left-aligned text, left for
    // right-aligned, not at all for centred.
    bool centred = (dc->align & kTaCenter) == kTaCenter;
    if (!centred) dc->cur_x += (dc->align & kTaRight) ? -width : width;
  }
  if (!dc->target) return TRUE;
  QImage& img = *dc->target;
  if (left >= img.width() || top >= img.height() || left + width <= 0 || top + height <= 0)
    return TRUE;
  QPainter p(&img);
  p.setFont(font);
  if (dc->opaque)
    p.fillRect(QRect(static_cast<int>(left), static_cast<int>(top), static_cast<int>(width),
                     static_cast<int>(height)),
               QColor::fromRgb(dc->bk_color));
  // The panes clear their rows with runs of blanks on every tick; blanks paint no glyph, so
  // the cell fill above is all they draw and the text engine is spared.
  bool blank = true;
  for (QChar ch : text)
    if (ch != QLatin1Char(' ')) {
      blank = false;
      break;
    }
  if (blank) return TRUE;
  p.setPen(QColor::fromRgb(dc->text_color));
  p.drawText(static_cast<int>(left), static_cast<int>(top + fm.ascent()), text);
  return TRUE;
}

UINT SetTextAlign(HDC hdc, UINT align) {
  std::lock_guard<std::mutex> lock(gdi().mutex);
  tvx_dc* dc = find_dc(hdc);
  if (dc == nullptr) return kGdiError;
  UINT prev = dc->align;
  dc->align = align;
  return prev;
}

HPEN CreatePen(int iStyle, int cWidth, COLORREF color) {
  std::lock_guard<std::mutex> lock(gdi().mutex);
  tvx_gdiobj* o = new tvx_gdiobj;
  o->kind = tvx_gdiobj::pen;
  o->color = to_rgb(color);
  o->width = std::max(1, std::min(kMaxPenWidth, cWidth));  // 0 is one pixel
  o->hollow = iStyle == kPsNull;
  gdi().objects.insert(o);
  return o;
}

BOOL MoveToEx(HDC hdc, int x, int y, POINT* lppt) {
  std::lock_guard<std::mutex> lock(gdi().mutex);
  tvx_dc* dc = find_dc(hdc);
  if (dc == nullptr) return FALSE;
  if (lppt != nullptr) {
    lppt->x = static_cast<LONG>(std::max<int64_t>(INT_MIN, std::min<int64_t>(INT_MAX, dc->cur_x)));
    lppt->y = static_cast<LONG>(std::max<int64_t>(INT_MIN, std::min<int64_t>(INT_MAX, dc->cur_y)));
  }
  dc->cur_x = x;
  dc->cur_y = y;
  return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y) {
  std::lock_guard<std::mutex> lock(gdi().mutex);
  tvx_dc* dc = find_dc(hdc);
  if (dc == nullptr) return FALSE;
  tvx_gdiobj* pen = dc->pen;
  if (dc->target && pen != nullptr && !pen->hollow)
    draw_line(*dc->target, dc->cur_x, dc->cur_y, x, y, pen->width, pen->color);
  dc->cur_x = x;
  dc->cur_y = y;
  return TRUE;
}

// SRCCOPY only. Source pixels outside the source image copy nothing: the destination keeps
// what it had there.
BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop) {
  std::lock_guard<std::mutex> lock(gdi().mutex);
  tvx_dc* dst = find_dc(hdc);
  tvx_dc* src = find_dc(hdcSrc);
  if (dst == nullptr || src == nullptr) return FALSE;
  if (rop != SRCCOPY) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  if (cx <= 0 || cy <= 0 || !dst->target || !src->target) return TRUE;
  QImage& d = *dst->target;
  QImage& s = *src->target;
  int64_t sx = x1, sy = y1, dx = x, dy = y, w = cx, h = cy;
  if (sx < 0) {
    dx -= sx;
    w += sx;
    sx = 0;
  }
  if (sy < 0) {
    dy -= sy;
    h += sy;
    sy = 0;
  }
  if (dx < 0) {
    sx -= dx;
    w += dx;
    dx = 0;
  }
  if (dy < 0) {
    sy -= dy;
    h += dy;
    dy = 0;
  }
  w = std::min({w, static_cast<int64_t>(s.width()) - sx, static_cast<int64_t>(d.width()) - dx});
  h = std::min({h, static_cast<int64_t>(s.height()) - sy, static_cast<int64_t>(d.height()) - dy});
  if (w <= 0 || h <= 0) return TRUE;
  (void)d.bits();  // detach first, so the source rows read below stay where they are
  bool same = &d == &s;
  bool upwards = same && dy > sy;  // overlapping rows of one image: copy from the bottom
  for (int64_t k = 0; k < h; ++k) {
    int64_t row = upwards ? h - 1 - k : k;
    const QRgb* from = reinterpret_cast<const QRgb*>(s.constScanLine(static_cast<int>(sy + row)));
    QRgb* to = reinterpret_cast<QRgb*>(d.scanLine(static_cast<int>(dy + row)));
    std::memmove(to + dx, from + sx, static_cast<size_t>(w) * sizeof(QRgb));
  }
  return TRUE;
}
