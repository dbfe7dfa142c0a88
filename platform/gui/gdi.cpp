// gdi.cpp — device contexts, bitmaps, pens, brushes and text, drawn on RGB32 images.
//
// Every drawing target is a QImage: a memory DC draws on the bitmap selected into it, a paint
// or window DC on the window's client surface (gui_surface). Fills, lines and block copies
// write the pixels directly, so right and bottom edges and line end points come out exactly;
// text is set from a cache of the cell font's glyphs, or goes through a QPainter made for the
// one call where the cache cannot serve. Coordinates are clipped to the target in 64-bit
// arithmetic, so any int position is safe.
//
// On a window's surface every write first compares: only pixels that change are written and
// recorded in the surface's damage record, which tells the window what to show. The off-screen
// bitmaps keep no record and are written straight.
#include <QFontMetrics>
#include <QPainter>
#include <QRawFont>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <set>

#include "gui_internal.h"
#include "gui_test.h"

// One drawing call on a bitmap, kept with everything that decides its pixels (positions
// already aligned and clipped where the call clips). Each writes a colour fixed by the call
// at pixels fixed by the call, whatever was there before.
struct tvx_draw {
  enum kind_t : uint8_t { fill, line, glyphs } kind = fill;
  // fill: l, t, r, b; line: x0, y0, x1, y1; glyphs: left, top, width
  int64_t a = 0, b = 0, c = 0, d = 0;
  QRgb color = 0;       // fill and line colour; text colour
  QRgb back = 0;        // text: background colour
  int width = 1;        // line: pen width
  bool opaque = false;  // text: the cell is filled first
  QString text;         // text: what is drawn
  // text: the glyph cache's generation its width was measured with from plain ASCII bytes;
  // 0 for any other text. Not compared: it only says whether the width may be taken over.
  uint32_t measured = 0;
  bool operator==(const tvx_draw& o) const {
    return kind == o.kind && a == o.a && b == o.b && c == o.c && d == o.d && color == o.color &&
           back == o.back && width == o.width && opaque == o.opaque && same_text(o);
  }
  // A text taken over from the call made last time shares its characters: equal at once.
  bool same_text(const tvx_draw& o) const {
    return text.size() == o.text.size() &&
           (text.constData() == o.text.constData() || text == o.text);
  }
};

// What a bitmap's rows are known to hold: row y is colour bg[y] everywhere outside the span
// of columns [lo[y], hi[y]) (empty when lo >= hi). A span may hold that colour too; it only
// marks where something else may have been drawn. A fill of a row's known colour then writes
// only the span, so the display tick's clearing fills cost what was drawn, not the window.
//
// It also keeps, by row, the span written since the bitmap was last copied onto a window's
// surface, and which surface and where: copied again the same way, only those spans (and
// what changed on the surface meanwhile) can differ.
struct tvx_rows {
  int width = 0;
  std::vector<int> lo, hi;
  std::vector<QRgb> bg;
  std::vector<int> wlo, whi;      // by row: written since the last copy out
  uint64_t serial = 0;            // this bitmap, as copies remember it
  uint64_t copied_to = 0;         // the surface's serial; 0: no copy to trust
  int64_t copy_geometry[6] = {};  // sx, sy, dx, dy, w, h of that copy
  // Drawing calls not yet made on the pixels, and the calls that made them last time. The
  // display tick draws much the same calls every time: when it does, only where a call
  // differs is drawn again. chained: `done` is what the pixels hold, drawn over what they
  // held before, and nothing else has written them since.
  std::vector<tvx_draw> pending, done;
  bool chained = false;
};

struct tvx_gdiobj {
  enum kind_t { bitmap, pen, brush } kind = brush;
  bool stock = false;              // never freed, may be selected anywhere
  std::shared_ptr<QImage> image;   // bitmap pixels (RGB32); null for the stock bitmap
  std::shared_ptr<tvx_rows> rows;  // bitmap: what its rows are known to hold; null: not known
  HDC selected_in = nullptr;       // bitmap: the memory DC that holds it
  int selections = 0;              // pen, brush: DCs that hold it selected
  QRgb color = 0xff000000;         // pen, brush colour
  int width = 1;                   // pen width, pixels
  bool hollow = false;             // null pen or hollow brush: draws nothing
};

struct tvx_dc {
  enum kind_t { memory, paint, window } kind = memory;
  HWND hwnd = nullptr;                 // paint and window DCs
  std::shared_ptr<QImage> target;      // where drawing goes; null draws nothing
  std::shared_ptr<tvx_damage> damage;  // a window surface's record of changed pixels, or null
  std::shared_ptr<tvx_rows> rows;      // memory DC: the selected bitmap's row record, or null
  HBITMAP bitmap = nullptr;            // memory DC: the selected bitmap
  HPEN pen = nullptr;                  // selected pen
  HBRUSH brush = nullptr;              // selected brush
  UINT align = TA_LEFT | TA_TOP;       // text alignment
  bool opaque = true;                  // background mode OPAQUE
  QRgb bk_color = 0xffffffff;          // background colour: white
  QRgb text_color = 0xff000000;        // text colour: black
  int64_t cur_x = 0, cur_y = 0;        // current position, pixels
};

namespace {

constexpr DWORD kGdiError = 0xFFFFFFFF;
// An empty span of a row record is [INT_MAX, INT_MIN), so adding to it is a min and a max.
constexpr int kNoLo = INT_MAX;
constexpr int kNoHi = INT_MIN;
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
// The most drawing calls a bitmap keeps before they are made.
constexpr size_t kMaxPendingDraws = 1 << 16;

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

// The DC found last: the display tick makes many calls on one DC in a row. Cleared when
// that DC is freed, so a stale handle is still looked up (and refused).
tvx_dc* last_dc = nullptr;

tvx_dc* find_dc(HDC h) {
  if (h != nullptr && h == last_dc) return h;
  if (h == nullptr || gdi().dcs.count(h) == 0) return nullptr;
  last_dc = h;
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

HDC new_dc(tvx_dc::kind_t kind, HWND hwnd, std::shared_ptr<QImage> target,
           std::shared_ptr<tvx_damage> damage = nullptr) {
  tvx_dc* dc = new tvx_dc;
  dc->kind = kind;
  dc->hwnd = hwnd;
  dc->target = std::move(target);
  if (dc->target && damage && damage->lo.size() == static_cast<size_t>(dc->target->height()) &&
      damage->width == dc->target->width())
    dc->damage = std::move(damage);
  else if (damage)
    ++damage->changes;  // the DC writes on the surface without the record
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
  if (last_dc == dc) last_dc = nullptr;
  delete dc;
}

// Bytes from one row to the next, and the first row, of an image about to be written: the
// image is detached once here, not on every row.
struct pixels {
  QRgb* bits;
  int64_t stride;  // pixels a row
  int64_t w, h;
  explicit pixels(QImage& img)
      : bits(reinterpret_cast<QRgb*>(img.bits())),
        stride(img.bytesPerLine() / 4),
        w(img.width()),
        h(img.height()) {}
  pixels(QRgb* b, int64_t s, int64_t width, int64_t height)
      : bits(b), stride(s), w(width), h(height) {}
  QRgb* row(int64_t y) const { return bits + y * stride; }
};

// A text's pixels composed aside before they go onto a surface; kept between calls (the
// caller holds the layer's lock).
std::vector<QRgb>& scratch_pixels() {
  static std::vector<QRgb>* v = new std::vector<QRgb>;
  return *v;
}

// n pixels of colour c. A colour whose four bytes are alike (white, black) is a byte fill.
inline void fill_row(QRgb* p, int64_t n, QRgb c) {
  if (n <= 0) return;
  if ((c & 0xff) * 0x01010101u == c) {
    std::memset(p, static_cast<int>(c & 0xff), static_cast<size_t>(n) * sizeof(QRgb));
    return;
  }
  for (int64_t i = 0; i < n; ++i) p[i] = c;
}

// Narrows [*a, *b) of two rows to the part from the first differing pixel to the last; false
// when none differs. Eight pixels are compared at a time until a difference is near.
inline bool differing(const QRgb* t, const QRgb* f, int64_t* a, int64_t* b) {
  constexpr size_t kBlock = 8 * sizeof(QRgb);
  int64_t l = *a, r = *b;
  while (r - l >= 8 && std::memcmp(t + l, f + l, kBlock) == 0) l += 8;
  while (l < r && t[l] == f[l]) ++l;
  if (l == r) return false;
  while (r - l >= 8 && std::memcmp(t + r - 8, f + r - 8, kBlock) == 0) r -= 8;
  while (t[r - 1] == f[r - 1]) --r;
  *a = l;
  *b = r;
  return true;
}

void damage_add(tvx_damage* d, int64_t y, int64_t l, int64_t r) {
  ++d->changes;
  int& clo = d->changed_lo[static_cast<size_t>(y)];
  int& chi = d->changed_hi[static_cast<size_t>(y)];
  clo = std::min<int>(clo, static_cast<int>(l));
  chi = std::max<int>(chi, static_cast<int>(r));
  d->dirty_top = std::min<int>(d->dirty_top, static_cast<int>(y));
  d->dirty_bottom = std::max<int>(d->dirty_bottom, static_cast<int>(y) + 1);
  int& lo = d->lo[static_cast<size_t>(y)];
  int& hi = d->hi[static_cast<size_t>(y)];
  if (lo >= hi) {
    lo = static_cast<int>(l);
    hi = static_cast<int>(r);
  } else {
    lo = std::min<int>(lo, static_cast<int>(l));
    hi = std::max<int>(hi, static_cast<int>(r));
  }
}

// Something other than the row's known colour may now lie in [l, r) of row y.

// [l, r) of row y has been written (in any colour).
inline void rows_written(tvx_rows* k, int64_t y, int64_t l, int64_t r) {
  int& lo = k->wlo[static_cast<size_t>(y)];
  int& hi = k->whi[static_cast<size_t>(y)];
  lo = std::min<int>(lo, static_cast<int>(l));
  hi = std::max<int>(hi, static_cast<int>(r));
}

// [l, r) of row y has been written, maybe in another colour than the row's known one.
inline void rows_add(tvx_rows* k, int64_t y, int64_t l, int64_t r) {
  int& lo = k->lo[static_cast<size_t>(y)];
  int& hi = k->hi[static_cast<size_t>(y)];
  lo = std::min<int>(lo, static_cast<int>(l));
  hi = std::max<int>(hi, static_cast<int>(r));
  rows_written(k, y, l, r);
}

// Fills [l, r) of row y (already clipped) with c on a bitmap whose rows are known.
inline void rows_fill(QRgb* row, tvx_rows* k, int64_t y, int64_t l, int64_t r, QRgb c) {
  size_t i = static_cast<size_t>(y);
  int& lo = k->lo[i];
  int& hi = k->hi[i];
  if (l == 0 && r == k->width) {  // the whole row: it is c now, whatever it was
    if (k->bg[i] == c) {
      if (lo < hi) {
        fill_row(row + lo, hi - lo, c);
        rows_written(k, y, lo, hi);
      }
    } else {
      fill_row(row, r, c);
      rows_written(k, y, 0, r);
      k->bg[i] = c;
    }
    lo = kNoLo;
    hi = kNoHi;
    return;
  }
  if (k->bg[i] != c) {
    fill_row(row + l, r - l, c);
    rows_add(k, y, l, r);
    return;
  }
  // The row's own colour: only the part of the span inside [l, r) can change.
  int64_t a = std::max<int64_t>(l, lo), b = std::min<int64_t>(r, hi);
  if (a >= b) return;
  fill_row(row + a, b - a, c);
  rows_written(k, y, a, b);
  if (l <= lo && r >= hi) {
    lo = kNoLo;
    hi = kNoHi;
  } else if (l <= lo)
    lo = static_cast<int>(r);
  else if (r >= hi)
    hi = static_cast<int>(l);
}

void rows_all(tvx_rows* k) {
  if (k == nullptr) return;
  std::fill(k->lo.begin(), k->lo.end(), 0);
  std::fill(k->hi.begin(), k->hi.end(), k->width);
  std::fill(k->wlo.begin(), k->wlo.end(), 0);
  std::fill(k->whi.begin(), k->whi.end(), k->width);
}

// Pixels [l, r) of row y (already clipped) become c. On a surface (damage not null) only
// what differs is written and recorded, so drawing what is already there shows nothing.
inline void put_span(const pixels& px, tvx_damage* d, int64_t y, int64_t l, int64_t r, QRgb c) {
  QRgb* row = px.row(y);
  if (d == nullptr) {
    fill_row(row + l, r - l, c);
    return;
  }
  int64_t a = l, b = r;
  while (a < b && row[a] == c) ++a;
  if (a == b) return;
  while (row[b - 1] == c) --b;
  fill_row(row + a, b - a, c);
  damage_add(d, y, a, b);
}

void fill_span(QImage& img, tvx_damage* d, int64_t l, int64_t t, int64_t r, int64_t b, QRgb c,
               tvx_rows* k = nullptr) {
  l = std::max<int64_t>(l, 0);
  t = std::max<int64_t>(t, 0);
  r = std::min<int64_t>(r, img.width());
  b = std::min<int64_t>(b, img.height());
  if (l >= r || t >= b) return;
  if (gui_slow_paint()) {
    for (int64_t y = t; y < b; ++y) {
      QRgb* row = reinterpret_cast<QRgb*>(img.scanLine(static_cast<int>(y)));
      std::fill(row + l, row + r, c);
    }
    if (d != nullptr)
      for (int64_t y = t; y < b; ++y) damage_add(d, y, l, r);
    if (k != nullptr)
      for (int64_t y = t; y < b; ++y) rows_add(k, y, l, r);
    return;
  }
  pixels px(img);
  if (k != nullptr) {
    for (int64_t y = t; y < b; ++y) rows_fill(px.row(y), k, y, l, r, c);
    return;
  }
  for (int64_t y = t; y < b; ++y) put_span(px, d, y, l, r, c);
}

inline void plot(const pixels& px, tvx_damage* d, tvx_rows* k, int64_t x, int64_t y, int width,
                 QRgb c) {
  if (width <= 1) {
    if (x < 0 || y < 0 || x >= px.w || y >= px.h) return;
    QRgb& p = px.row(y)[x];
    if (k != nullptr) {
      if (c != k->bg[static_cast<size_t>(y)])
        rows_add(k, y, x, x + 1);
      else
        rows_written(k, y, x, x + 1);
    }
    if (d != nullptr) {
      if (p == c) return;
      damage_add(d, y, x, x + 1);
    }
    p = c;
    return;
  }
  int64_t half = (width - 1) / 2;
  int64_t l = std::max<int64_t>(x - half, 0), r = std::min<int64_t>(x - half + width, px.w);
  int64_t t = std::max<int64_t>(y - half, 0), b = std::min<int64_t>(y - half + width, px.h);
  if (l >= r) return;
  for (int64_t row = t; row < b; ++row) {
    if (k != nullptr) rows_add(k, row, l, r);
    put_span(px, d, row, l, r, c);
  }
}

// A row's span of what was written or changed since the last copy, once the copy is made:
// the copied columns are alike on both sides now, and no other columns are ever read (the
// spans are only looked at for a copy made the same way again), so nothing is left.
inline void span_copied(int* lo, int* hi) {
  *lo = kNoLo;
  *hi = kNoHi;
}

__extension__ typedef __int128 wide_int;

// One pixel a step onto a bitmap: the loop long outlines spend their time in, with the row
// record's arrays and the image's rows held in locals so the stores do not reload them.
template <bool XMajor>
void thin_line(const pixels& px, tvx_rows* k, int64_t major, int64_t smaj, int64_t minor,
               int64_t smin, int64_t rem, int64_t step, int64_t two_n, int64_t count, QRgb c) {
  QRgb* const bits = px.bits;
  const int64_t stride = px.stride;
  const uint64_t w = static_cast<uint64_t>(px.w), h = static_cast<uint64_t>(px.h);
  int* const lo = k != nullptr ? k->lo.data() : nullptr;
  int* const hi = k != nullptr ? k->hi.data() : nullptr;
  int* const wlo = k != nullptr ? k->wlo.data() : nullptr;
  int* const whi = k != nullptr ? k->whi.data() : nullptr;
  const QRgb* const bg = k != nullptr ? k->bg.data() : nullptr;
  if (XMajor) {
    // Along x the steps on one row are a run of adjacent pixels, written and recorded as one.
    int64_t i = 0;
    while (i < count) {
      int64_t start = major, y = minor;
      bool next_row = false;
      do {
        major += smaj;
        rem += step;
        ++i;
        if (rem >= two_n) {
          rem -= two_n;
          minor += smin;
          next_row = true;
        }
      } while (!next_row && i < count);
      int64_t x_end = major - smaj;
      int64_t a = std::max<int64_t>(std::min(start, x_end), 0);
      int64_t b = std::min<int64_t>(std::max(start, x_end) + 1, px.w);
      if (static_cast<uint64_t>(y) >= h || a >= b) continue;
      for (QRgb *p = bits + y * stride + a, *e = bits + y * stride + b; p < e; ++p) *p = c;
      if (bg != nullptr) {
        wlo[y] = std::min<int>(wlo[y], static_cast<int>(a));
        whi[y] = std::max<int>(whi[y], static_cast<int>(b));
        if (c != bg[y]) {
          lo[y] = std::min<int>(lo[y], static_cast<int>(a));
          hi[y] = std::max<int>(hi[y], static_cast<int>(b));
        }
      }
    }
    return;
  }
  for (int64_t i = 0; i < count; ++i) {
    int64_t x = XMajor ? major : minor, y = XMajor ? minor : major;
    if (static_cast<uint64_t>(x) < w && static_cast<uint64_t>(y) < h) {
      bits[y * stride + x] = c;
      if (bg != nullptr) {
        wlo[y] = std::min<int>(wlo[y], static_cast<int>(x));
        whi[y] = std::max<int>(whi[y], static_cast<int>(x) + 1);
        if (c != bg[y]) {
          lo[y] = std::min<int>(lo[y], static_cast<int>(x));
          hi[y] = std::max<int>(hi[y], static_cast<int>(x) + 1);
        }
      }
    }
    major += smaj;
    rem += step;
    if (rem >= two_n) {
      rem -= two_n;
      minor += smin;
    }
  }
}

// The pixels of the line from (x0,y0) towards (x1,y1), the end point left out: along the
// major axis one pixel a step, the minor coordinate rounded (halves away from the start).
// Only the steps whose major coordinate falls on the image are visited.
//
// Step i's minor offset is floor((2 i amin + n) / 2n). It is found once for the first step
// visited and then carried along: each step adds 2 amin to the remainder, which passes 2n at
// most once since amin <= n. The old way divides on every step; both give the same pixels.
void draw_line(const pixels& px, tvx_damage* d, tvx_rows* k, int64_t x0, int64_t y0, int64_t x1,
               int64_t y1, int width, QRgb c) {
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
  int64_t lo = -pad, hi = (x_major ? px.w : px.h) + pad;
  // Steps i in [0, n) with lo <= major0 + smaj * i < hi.
  int64_t first, last;  // last excluded
  if (smaj > 0) {
    first = std::max<int64_t>(0, lo - major0);
    last = std::min<int64_t>(n, hi - major0);
  } else {
    first = std::max<int64_t>(0, major0 - hi + 1);
    last = std::min<int64_t>(n, major0 - lo + 1);
  }
  if (first >= last) return;
  if (gui_slow_paint()) {
    for (int64_t i = first; i < last; ++i) {
      wide_int num = wide_int(2) * i * amin + n;
      int64_t off = static_cast<int64_t>(num / (wide_int(2) * n));
      int64_t major = major0 + smaj * i;
      int64_t minor = minor0 + smin * off;
      if (x_major)
        plot(px, d, k, major, minor, width, c);
      else
        plot(px, d, k, minor, major, width, c);
    }
    return;
  }
  int64_t two_n = 2 * n, step = 2 * amin;
  wide_int num0 = wide_int(2) * first * amin + n;
  int64_t off = static_cast<int64_t>(num0 / two_n);
  int64_t rem = static_cast<int64_t>(num0 % two_n);
  int64_t major = major0 + smaj * first;
  if (width <= 1 && d == nullptr) {
    int64_t minor = minor0 + smin * off;
    if (x_major)
      thin_line<true>(px, k, major, smaj, minor, smin, rem, step, two_n, last - first, c);
    else
      thin_line<false>(px, k, major, smaj, minor, smin, rem, step, two_n, last - first, c);
    return;
  }
  for (int64_t i = first; i < last; ++i) {
    int64_t minor = minor0 + smin * off;
    if (x_major)
      plot(px, d, k, major, minor, width, c);
    else
      plot(px, d, k, minor, major, width, c);
    major += smaj;
    rem += step;
    if (rem >= two_n) {
      rem -= two_n;
      ++off;
    }
  }
}

// --- The glyph cache ---------------------------------------------------------------------------
// Every character of the cell font is drawn once by the text engine onto a scratch image and
// kept as runs of text pixels; TextOutA then fills the cell and writes those runs. The font
// draws without antialiasing, so a text pixel is the text colour whatever the colour is, and
// every advance is a whole number of pixels, so glyph k of a text starts where the engine
// puts it: the sum of the advances before it. Characters the font itself lacks (the engine
// would take them from another font), characters with a fractional or empty advance, glyphs
// with any pixel neither text nor background, and any text holding one of those, still go
// through the text engine, as does everything when the font fails the check made first
// (a font that kerns or joins its letters draws texts unlike their glyphs set side by side).

std::atomic<bool> slow_paint_flag{[] {
  const char* v = std::getenv("TARVEX_SLOW_PAINT");
  return v != nullptr && v[0] == '1';
}()};
std::atomic<bool> fail_allocations{false};

struct glyph_run {
  int16_t dy;      // row below the cell's top
  int16_t x0, x1;  // columns [x0, x1) from the glyph's pen position
};

struct glyph {
  enum state_t : uint8_t { unknown, cached, engine } state = unknown;
  int advance = 0;              // pixels
  std::vector<glyph_run> runs;  // the text pixels
};

constexpr int kPageBits = 6;
constexpr int kPages = 0x10000 >> kPageBits;

struct glyph_cache {
  bool checked = false;  // the font has been looked at
  bool usable = false;   // it passed: glyphs set side by side draw as the engine draws
  int ascent = 0;        // pixels
  int height = 0;        // pixels
  int margin = 0;        // room around a glyph on its scratch image, pixels
  // How far the cached glyphs' pixels reach out of their cells, pixels (never below 0).
  int ink_left = 0, ink_right = 0, ink_top = 0, ink_bottom = 0;
  QRawFont raw;  // the font itself, without the engine's fallback fonts
  std::unique_ptr<glyph[]> pages[kPages];
  // The advances of cached ASCII glyphs, pixels, read without the page lookup; 0 for one not
  // looked up yet or left to the engine (a cached glyph always advances).
  int16_t ascii_advance[128] = {};
  // Counts emptyings of the cache: widths measured in one generation stay true in it (a
  // character's glyph is looked at once, and kept until the cache is emptied).
  uint32_t generation = 1;
};

glyph_cache& cache() {
  static glyph_cache* c = new glyph_cache;  // never destroyed, like the DCs
  return *c;
}

void clear_cache() {
  glyph_cache& c = cache();
  // The glyphs' reach is kept: drawing calls made with the old glyphs are still compared
  // within it.
  for (auto& p : c.pages) p.reset();
  std::fill(std::begin(c.ascii_advance), std::end(c.ascii_advance), int16_t(0));
  if (++c.generation == 0) c.generation = 1;
  c.checked = false;
  c.usable = false;
}

// The engine's way: the cell filled (opaque mode), then the text drawn at its baseline.
void engine_text(QImage& img, int64_t left, int64_t top, int64_t width, int64_t height, int ascent,
                 const QString& text, bool opaque, QRgb bk, QRgb fg) {
  QPainter p(&img);
  p.setFont(gui_default_font());
  if (opaque)
    p.fillRect(QRect(static_cast<int>(left), static_cast<int>(top), static_cast<int>(width),
                     static_cast<int>(height)),
               QColor::fromRgb(bk));
  // The panes clear their rows with runs of blanks on every tick; blanks paint no glyph, so
  // the cell fill above is all they draw and the text engine is spared.
  bool blank = true;
  for (QChar ch : text)
    if (ch != QLatin1Char(' ')) {
      blank = false;
      break;
    }
  if (blank) return;
  p.setPen(QColor::fromRgb(fg));
  p.drawText(static_cast<int>(left), static_cast<int>(top + ascent), text);
}

// Draws one character through the engine and keeps its pixels; false leaves it to the engine.
bool render_glyph(glyph_cache& c, char16_t ch, glyph* g) {
  if (fail_allocations.load()) return false;
  if (!c.raw.isValid() || !c.raw.supportsCharacter(QChar(ch))) return false;
  QString one{QChar(ch)};
  const QFont& font = gui_default_font();
  qreal exact = QFontMetricsF(font).horizontalAdvance(one);
  int advance = QFontMetrics(font).horizontalAdvance(one);
  if (advance <= 0 || exact != advance || advance > 4 * c.height) return false;
  int m = c.margin;
  QImage scratch(advance + 2 * m, c.height + 2 * m, QImage::Format_RGB32);
  if (scratch.isNull()) return false;
  scratch.fill(0xffffffff);
  engine_text(scratch, m, m, advance, c.height, c.ascent, one, false, 0xffffffff, 0xff000000);
  std::vector<glyph_run> runs;
  try {
    for (int y = 0; y < scratch.height(); ++y) {
      const QRgb* row = reinterpret_cast<const QRgb*>(scratch.constScanLine(y));
      int x = 0;
      while (x < scratch.width()) {
        if (row[x] == 0xffffffff) {
          ++x;
          continue;
        }
        if (row[x] != 0xff000000) return false;  // a grey pixel: not a cell-font glyph
        int start = x;
        while (x < scratch.width() && row[x] == 0xff000000) ++x;
        // Ink on the scratch image's edge may have been cut off there.
        if (y == 0 || y == scratch.height() - 1 || start == 0 || x == scratch.width()) return false;
        runs.push_back({static_cast<int16_t>(y - m), static_cast<int16_t>(start - m),
                        static_cast<int16_t>(x - m)});
      }
    }
    runs.shrink_to_fit();
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (const glyph_run& r : runs) {
    c.ink_left = std::max(c.ink_left, -r.x0);
    c.ink_right = std::max(c.ink_right, r.x1 - advance);
    c.ink_top = std::max(c.ink_top, -r.dy);
    c.ink_bottom = std::max(c.ink_bottom, r.dy + 1 - c.height);
  }
  g->advance = advance;
  g->runs = std::move(runs);
  return true;
}

// The cached glyph of ch, made on first use; nullptr when ch goes through the engine.
const glyph* find_glyph(glyph_cache& c, char16_t ch) {
  if (QChar::isSurrogate(ch)) return nullptr;
  std::unique_ptr<glyph[]>& page = c.pages[ch >> kPageBits];
  if (!page) {
    if (fail_allocations.load()) return nullptr;
    page.reset(new (std::nothrow) glyph[1 << kPageBits]);
    if (!page) return nullptr;
  }
  glyph* g = &page[ch & ((1 << kPageBits) - 1)];
  if (g->state == glyph::unknown) g->state = render_glyph(c, ch, g) ? glyph::cached : glyph::engine;
  return g->state == glyph::cached ? g : nullptr;
}

// The cached glyphs of a text, set side by side from (left, top): the cell filled first in
// opaque mode. Every glyph must be cached (sum_advances has said so).
void draw_glyphs(const pixels& px, int64_t left, int64_t top, int64_t width, const glyph_cache& c,
                 const QString& text, bool opaque, QRgb bk, QRgb fg, tvx_rows* k = nullptr) {
  if (opaque && k != nullptr) {
    int64_t l = std::max<int64_t>(left, 0), r = std::min<int64_t>(left + width, px.w);
    int64_t t = std::max<int64_t>(top, 0), b = std::min<int64_t>(top + c.height, px.h);
    if (l < r)
      for (int64_t y = t; y < b; ++y) rows_fill(px.row(y), k, y, l, r, bk);
  } else if (opaque) {
    int64_t l = std::max<int64_t>(left, 0), r = std::min<int64_t>(left + width, px.w);
    int64_t t = std::max<int64_t>(top, 0), b = std::min<int64_t>(top + c.height, px.h);
    if (l < r)
      for (int64_t y = t; y < b; ++y) fill_row(px.row(y) + l, r - l, bk);
  }
  int64_t gx = left;
  for (QChar ch : text) {
    if (gx - c.margin >= px.w) break;
    const glyph& g = c.pages[ch.unicode() >> kPageBits][ch.unicode() & ((1 << kPageBits) - 1)];
    if (gx + g.advance + c.margin > 0) {
      for (const glyph_run& r : g.runs) {
        int64_t y = top + r.dy;
        if (y < 0 || y >= px.h) continue;
        int64_t x0 = std::max<int64_t>(gx + r.x0, 0), x1 = std::min<int64_t>(gx + r.x1, px.w);
        if (x0 >= x1) continue;
        fill_row(px.row(y) + x0, x1 - x0, fg);
        if (k == nullptr) continue;
        if (fg != k->bg[static_cast<size_t>(y)])
          rows_add(k, y, x0, x1);
        else
          rows_written(k, y, x0, x1);
      }
    }
    gx += g.advance;
  }
}

// What a text drawn on a surface left in the pixels it can reach. Drawing a text writes
// colours fixed by the call at pixels fixed by the call, so drawing it again over what it
// left changes nothing: while those pixels are still the same, the same call is skipped.
// The window's labels are drawn so on every paint.
struct text_memo {
  int64_t left = 0, top = 0, width = 0;
  int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // the pixels kept, clipped to the surface
  QRgb bk = 0, fg = 0;
  bool opaque = false;
  uint32_t generation = 0;  // of the glyph cache the text was drawn with
  QString text;
  std::vector<QRgb> after;  // row by row
  // The surface, and its count of changes, when its pixels there were last known to be
  // `after`: while the count stays, nothing has been written over them since.
  uint64_t surface = 0;
  uint64_t changes = 0;
};

std::vector<text_memo>& text_memos() {
  static std::vector<text_memo>* v = new std::vector<text_memo>;
  return *v;
}

// The text onto an image. On a surface the text is composed on a copy of the pixels it can
// reach first and only what differs from before is written, so a label drawn again over
// itself changes nothing and shows nothing.
void cached_text(QImage& img, tvx_damage* d, int64_t left, int64_t top, int64_t width,
                 const glyph_cache& c, const QString& text, bool opaque, QRgb bk, QRgb fg,
                 tvx_rows* k = nullptr) {
  pixels px(img);
  if (d == nullptr) {
    draw_glyphs(px, left, top, width, c, text, opaque, bk, fg, k);
    return;
  }
  // Every pixel the text can write lies within its cell and the glyphs' reach out of it.
  int64_t x0 = std::max<int64_t>(left - c.ink_left, 0);
  int64_t x1 = std::min<int64_t>(left + width + c.ink_right, px.w);
  int64_t y0 = std::max<int64_t>(top - c.ink_top, 0);
  int64_t y1 = std::min<int64_t>(top + c.height + c.ink_bottom, px.h);
  if (x0 >= x1 || y0 >= y1) return;
  int64_t ew = x1 - x0, eh = y1 - y0;
  constexpr size_t kMemos = 16;
  constexpr int64_t kMemoPixels = 2048;  // larger texts are not kept: labels are small
  std::vector<text_memo>& memos = text_memos();
  text_memo* memo = nullptr;
  for (text_memo& m : memos)
    if (m.left == left && m.top == top && m.width == width && m.x0 == x0 && m.y0 == y0 &&
        m.x1 == x1 && m.y1 == y1 && m.bk == bk && m.fg == fg && m.opaque == opaque &&
        m.generation == c.generation && m.text.size() == text.size() && m.text == text) {
      memo = &m;
      break;
    }
  if (memo != nullptr) {
    // Nothing written on the surface since it was last seen to hold what the label leaves:
    // the label is there still, without a look at its pixels.
    if (memo->surface == d->serial && memo->changes == d->changes) return;
    bool same = true;
    for (int64_t y = y0; y < y1 && same; ++y)
      same = std::memcmp(px.row(y) + x0, &memo->after[static_cast<size_t>((y - y0) * ew)],
                         static_cast<size_t>(ew) * sizeof(QRgb)) == 0;
    if (same) {
      memo->surface = d->serial;
      memo->changes = d->changes;
      return;
    }
  }
  std::vector<QRgb>& copy = scratch_pixels();
  try {
    copy.resize(static_cast<size_t>(ew * eh));
  } catch (const std::bad_alloc&) {
    draw_glyphs(px, left, top, width, c, text, opaque, bk, fg);
    for (int64_t y = y0; y < y1; ++y) damage_add(d, y, x0, x1);
    return;
  }
  for (int64_t y = y0; y < y1; ++y)
    std::memcpy(&copy[static_cast<size_t>((y - y0) * ew)], px.row(y) + x0,
                static_cast<size_t>(ew) * sizeof(QRgb));
  pixels sp(copy.data(), ew, ew, eh);
  draw_glyphs(sp, left - x0, top - y0, width, c, text, opaque, bk, fg);
  for (int64_t y = y0; y < y1; ++y) {
    const QRgb* f = sp.row(y - y0);
    QRgb* t = px.row(y) + x0;
    int64_t a = 0, b = ew;
    if (!differing(t, f, &a, &b)) continue;
    std::memcpy(t + a, f + a, static_cast<size_t>(b - a) * sizeof(QRgb));
    damage_add(d, y, x0 + a, x0 + b);
  }
  // The pixels within reach are now the copy's.
  if (ew * eh > kMemoPixels || fail_allocations.load()) return;
  try {
    if (memo == nullptr) {
      if (memos.size() >= kMemos) memos.erase(memos.begin());
      memos.emplace_back();
      memo = &memos.back();
      memo->left = left, memo->top = top, memo->width = width;
      memo->x0 = x0, memo->y0 = y0, memo->x1 = x1, memo->y1 = y1;
      memo->bk = bk, memo->fg = fg, memo->opaque = opaque;
      memo->generation = c.generation;
      memo->text = text;
    }
    memo->after = copy;
    memo->surface = d->serial;
    memo->changes = d->changes;
  } catch (const std::bad_alloc&) {
    memos.clear();
  }
}

// The advance of one character; 0 when it goes through the engine.
inline int advance_of(glyph_cache& c, char16_t ch) {
  if (ch < 128 && c.ascii_advance[ch] > 0) return c.ascii_advance[ch];
  const glyph* g = find_glyph(c, ch);
  if (g == nullptr) return 0;
  if (ch < 128) c.ascii_advance[ch] = static_cast<int16_t>(g->advance);
  return g->advance;
}

// The text's width from its cached glyphs; false when any of them goes through the engine.
bool sum_advances(glyph_cache& c, const QString& text, int64_t* width) {
  int64_t w = 0;
  const QChar* p = text.constData();
  for (qsizetype i = 0, n = text.size(); i < n; ++i) {
    int a = advance_of(c, p[i].unicode());
    if (a == 0) return false;
    w += a;
  }
  *width = w;
  return true;
}

// The same for n bytes, each printable ASCII and so the character of its code: the text
// need not be made first. False also for any other byte (*plain says which).
bool sum_advances(glyph_cache& c, const char* bytes, size_t n, int64_t* width, bool* plain) {
  int64_t w = 0;
  *plain = true;
  // The panes clear their rows with runs of blanks: eight at a time, one advance each.
  const int blank = c.ascii_advance[' '];
  for (size_t i = 0; i < n; ++i) {
    while (blank > 0 && n - i >= 8 && std::memcmp(bytes + i, "        ", 8) == 0) {
      w += 8 * blank;
      i += 8;
    }
    if (i == n) break;
    unsigned char ch = static_cast<unsigned char>(bytes[i]);
    if (ch < 0x20 || ch >= 0x7f) {
      *plain = false;
      return false;
    }
    int a = advance_of(c, ch);
    if (a == 0) return false;
    w += a;
  }
  *width = w;
  return true;
}

// Looks at the font once: its metrics, and whether sample texts come out of the cache
// exactly as the engine draws them (kerning and ligature pairs, digits, Hangul). The samples
// are few: every glyph read from the font file costs resident memory.
bool cache_usable() {
  glyph_cache& c = cache();
  if (c.checked) return c.usable;
  if (fail_allocations.load()) return false;
  c.checked = true;
  const QFont& font = gui_default_font();
  QFontMetrics fm(font);
  c.ascent = fm.ascent();
  c.height = fm.height();
  c.margin = 2 * std::max(1, c.height);
  c.raw = QRawFont::fromFont(font);
  if (c.height <= 0 || c.height > 256 || !c.raw.isValid()) return false;
  const QString samples[] = {
      QStringLiteral("AVAWATToTaYoLTLYPAWAVoFAyv ff fi fl ffi -1.000 12.345 (%d) = x_y"),
      // Few Hangul syllables: each one read from the font file costs resident memory.
      QString::fromUtf8("X길이 시작점 중간점 끝점"),
  };
  for (const QString& t : samples) {
    int64_t width = 0;
    if (!sum_advances(c, t, &width)) continue;  // left to the engine anyway
    if (width != fm.horizontalAdvance(t)) return false;
    QImage a(static_cast<int>(width) + 2 * c.margin, c.height + 2 * c.margin, QImage::Format_RGB32);
    QImage b(a.size(), QImage::Format_RGB32);
    if (a.isNull() || b.isNull()) return false;
    a.fill(0xffffffff);
    b.fill(0xffffffff);
    engine_text(a, c.margin, c.margin, width, c.height, c.ascent, t, true, 0xffffffff, 0xff000000);
    cached_text(b, nullptr, c.margin, c.margin, width, c, t, true, 0xffffffff, 0xff000000);
    if (a != b) return false;
  }
  c.usable = true;
#ifdef __GLIBC__
  // The check's scratch images and painters are freed; give their pages back.
  malloc_trim(0);
#endif
  return true;
}

void damage_all(tvx_damage* d) {
  if (d == nullptr) return;
  ++d->changes;
  std::fill(d->lo.begin(), d->lo.end(), 0);
  std::fill(d->hi.begin(), d->hi.end(), d->width);
  d->dirty_top = 0;
  d->dirty_bottom = static_cast<int>(d->lo.size());
  std::fill(d->changed_lo.begin(), d->changed_lo.end(), 0);
  std::fill(d->changed_hi.begin(), d->changed_hi.end(), d->width);
}

std::atomic<uint64_t> next_serial{1};

// Where a drawing call may write, clipped to a w x h bitmap; empty for nothing.
QRect draw_box(const tvx_draw& op, const glyph_cache& gc, int64_t w, int64_t h) {
  int64_t l = 0, t = 0, r = 0, b = 0;
  switch (op.kind) {
    case tvx_draw::fill:
      l = op.a, t = op.b, r = op.c, b = op.d;
      break;
    case tvx_draw::line: {
      int64_t pad = op.width + 1;
      l = std::min(op.a, op.c) - pad, r = std::max(op.a, op.c) + pad;
      t = std::min(op.b, op.d) - pad, b = std::max(op.b, op.d) + pad;
      break;
    }
    case tvx_draw::glyphs:
      l = op.a - gc.ink_left, r = op.a + op.c + gc.ink_right;
      t = op.b - gc.ink_top, b = op.b + gc.height + gc.ink_bottom;
      break;
  }
  l = std::max<int64_t>(l, 0), t = std::max<int64_t>(t, 0);
  r = std::min<int64_t>(r, w), b = std::min<int64_t>(b, h);
  if (l >= r || t >= b) return QRect();
  return QRect(static_cast<int>(l), static_cast<int>(t), static_cast<int>(r - l),
               static_cast<int>(b - t));
}

// Makes one drawing call on px, whose top-left pixel is (ox, oy) of the bitmap; k is the
// bitmap's row record when px is all of it, else null.
void apply_draw(const tvx_draw& op, QImage& img, const pixels& px, int64_t ox, int64_t oy,
                tvx_rows* k) {
  switch (op.kind) {
    case tvx_draw::fill:
      if (k != nullptr) {
        fill_span(img, nullptr, op.a, op.b, op.c, op.d, op.color, k);
      } else {
        int64_t l = std::max<int64_t>(op.a - ox, 0), r = std::min<int64_t>(op.c - ox, px.w);
        int64_t t = std::max<int64_t>(op.b - oy, 0), b = std::min<int64_t>(op.d - oy, px.h);
        if (l < r)
          for (int64_t y = t; y < b; ++y) fill_row(px.row(y) + l, r - l, op.color);
      }
      break;
    case tvx_draw::line:
      draw_line(px, nullptr, k, op.a - ox, op.b - oy, op.c - ox, op.d - oy, op.width, op.color);
      break;
    case tvx_draw::glyphs: {
      glyph_cache& gc = cache();
      int64_t width = 0;
      if (cache_usable() && sum_advances(gc, op.text, &width) && width == op.c) {
        draw_glyphs(px, op.a - ox, op.b - oy, op.c, gc, op.text, op.opaque, op.back, op.color, k);
      } else {
        // The cache was emptied since the call: the engine draws the same pixels.
        QFontMetrics fm(gui_default_font());
        QImage view(reinterpret_cast<uchar*>(px.bits), static_cast<int>(px.w),
                    static_cast<int>(px.h), static_cast<qsizetype>(px.stride * 4),
                    QImage::Format_RGB32);
        engine_text(view, op.a - ox, op.b - oy, op.c, fm.height(), fm.ascent(), op.text, op.opaque,
                    op.back, op.color);
        rows_all(k);
      }
      break;
    }
  }
}

// Makes the calls not yet made on a bitmap's pixels, before anything reads or writes them
// otherwise. When they are the calls made last time, pixels outside every differing call's
// box come out as they are (the same calls write the same values there, and what no call
// writes keeps its pixels), so only those boxes are drawn again, with every call clipped to
// them.
void settle(tvx_rows* k, QImage& img) {
  if (k == nullptr || k->pending.empty()) return;
  pixels px(img);
  bool redrawn = false;
  if (k->chained && k->pending.size() == k->done.size()) {
    const glyph_cache& gc = cache();
    QRegion boxes;
    int64_t area = 0;  // of the boxes, overlaps counted twice
    bool few = true;   // the boxes are few and small enough to be worth it
    for (size_t i = 0; i < k->pending.size() && few; ++i)
      if (!(k->pending[i] == k->done[i])) {
        for (const QRect& r :
             {draw_box(k->pending[i], gc, px.w, px.h), draw_box(k->done[i], gc, px.w, px.h)}) {
          area += int64_t(r.width()) * r.height();
          boxes += r;
        }
        few = boxes.rectCount() <= 64 && area * 4 <= px.w * px.h;
      }
    if (few) {
      // A call whose box misses the part writes nothing there. Text boxes are only trusted
      // while the glyphs are cached (the engine would draw them otherwise).
      bool text_boxes = gc.checked && gc.usable;
      for (const QRect& r : boxes) {
        pixels part(px.row(r.top()) + r.left(), px.stride, r.width(), r.height());
        for (const tvx_draw& op : k->pending) {
          if ((op.kind != tvx_draw::glyphs || text_boxes) &&
              !draw_box(op, gc, px.w, px.h).intersects(r))
            continue;
          apply_draw(op, img, part, r.left(), r.top(), nullptr);
        }
        for (int y = r.top(); y <= r.bottom(); ++y) rows_add(k, y, r.left(), r.left() + r.width());
      }
      redrawn = true;
    }
  }
  if (!redrawn)
    for (const tvx_draw& op : k->pending) apply_draw(op, img, px, 0, 0, k);
  k->done.swap(k->pending);
  k->pending.clear();
  k->chained = true;
}

// Something else is about to write the bitmap's pixels: the calls are made first, and the
// next ones will not be compared with them.
void settle_for_write(tvx_rows* k, QImage& img) {
  if (k == nullptr) return;
  settle(k, img);
  k->chained = false;
  k->done.clear();
}

// The text of CP949 bytes. The window's labels are drawn on every paint: the last few
// conversions are kept, by their bytes.
QString converted(const char* bytes, size_t n) {
  constexpr size_t kKept = 32;
  constexpr size_t kLongest = 256;  // bytes; longer texts are converted every time
  static std::vector<std::pair<std::string, QString>>* kept =
      new std::vector<std::pair<std::string, QString>>;
  if (n > kLongest || fail_allocations.load()) return gui_from_cp949(bytes, n);
  for (const auto& e : *kept)
    if (e.first.size() == n && std::memcmp(e.first.data(), bytes, n) == 0) return e.second;
  QString text = gui_from_cp949(bytes, n);
  try {
    if (kept->size() >= kKept) kept->clear();
    kept->emplace_back(std::string(bytes, n), text);
  } catch (const std::bad_alloc&) {
    kept->clear();
  }
  return text;
}

// Keeps a drawing call for later on a bitmap with a row record; false when it must be made
// now (the old way of drawing, or no memory to keep it).
bool keep_draw(tvx_dc* dc, tvx_draw&& op) {
  tvx_rows* k = dc->rows.get();
  if (k == nullptr || !dc->target || gui_slow_paint() || fail_allocations.load()) return false;
  // A bitmap drawn on and never read keeps a bounded list (it is also settled whenever it is
  // selected into a DC again, so a hidden window's picture is drawn once a tick).
  if (k->pending.size() >= kMaxPendingDraws) settle(k, *dc->target);
  try {
    k->pending.push_back(std::move(op));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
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

bool gui_slow_paint() {
  return slow_paint_flag.load(std::memory_order_relaxed);
}

void tvx_gui_set_slow_paint(bool slow) {
  slow_paint_flag.store(slow);
}

void tvx_gui_fail_allocations(bool fail) {
  std::lock_guard<std::mutex> lock(gdi().mutex);
  fail_allocations.store(fail);
  clear_cache();
}

std::shared_ptr<tvx_damage> gui_make_damage(int w, int h) {
  if (w <= 0 || h <= 0) return nullptr;
  std::lock_guard<std::mutex> lock(gdi().mutex);
  if (fail_allocations.load()) return nullptr;
  try {
    auto d = std::make_shared<tvx_damage>();
    d->width = w;
    d->lo.assign(static_cast<size_t>(h), 0);
    d->hi.assign(static_cast<size_t>(h), w);
    d->dirty_top = 0;
    d->dirty_bottom = h;
    d->changed_lo.assign(static_cast<size_t>(h), 0);
    d->changed_hi.assign(static_cast<size_t>(h), w);
    d->serial = next_serial.fetch_add(1);
    return d;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

QRegion gui_take_damage(tvx_damage* d, const QRect& within) {
  QRegion out;
  if (d == nullptr) return out;
  std::lock_guard<std::mutex> lock(gdi().mutex);
  int rows = static_cast<int>(d->lo.size());
  int l = std::max(within.left(), 0), r = std::min(within.left() + within.width(), d->width);
  int t = std::max(within.top(), 0), b = std::min(within.top() + within.height(), rows);
  if (l >= r || t >= b) return out;
  // Only the dirty rows can give anything; those left damaged in them make the new bounds,
  // with the dirty rows above and below the ones looked at.
  int from = std::max(t, d->dirty_top), to = std::min(b, d->dirty_bottom);
  int left_top = INT_MAX, left_bottom = INT_MIN;
  if (d->dirty_top < from) left_top = d->dirty_top, left_bottom = std::min(d->dirty_bottom, from);
  if (d->dirty_bottom > std::max(to, from)) {
    left_top = std::min(left_top, std::max(d->dirty_top, std::max(to, from)));
    left_bottom = d->dirty_bottom;
  }
  // Consecutive damaged rows whose spans overlap make one band: a changed text row is one
  // rectangle, not sixteen.
  int band_top = -1, band_l = 0, band_r = 0;
  auto flush = [&](int y) {
    if (band_top >= 0) out += QRect(band_l, band_top, band_r - band_l, y - band_top);
    band_top = -1;
  };
  for (int y = from; y < to; ++y) {
    int& lo = d->lo[static_cast<size_t>(y)];
    int& hi = d->hi[static_cast<size_t>(y)];
    int a = std::max(lo, l), z = std::min(hi, r);
    if (a >= z) {
      flush(y);
      if (lo < hi) left_top = std::min(left_top, y), left_bottom = std::max(left_bottom, y + 1);
      continue;
    }
    if (band_top >= 0 && (a > band_r || z < band_l)) flush(y);
    if (band_top < 0) {
      band_top = y;
      band_l = a;
      band_r = z;
    } else {
      band_l = std::min(band_l, a);
      band_r = std::max(band_r, z);
    }
    // What is left of the row's span once [l, r) is taken off it, when it stays one span.
    if (l <= lo && r >= hi) {
      lo = hi = 0;
    } else if (l <= lo) {
      lo = r;
    } else if (r >= hi) {
      hi = l;
    }
    if (lo < hi) left_top = std::min(left_top, y), left_bottom = std::max(left_bottom, y + 1);
  }
  flush(std::max(from, to));  // the rows below are clean
  if (left_top >= left_bottom) left_top = left_bottom = 0;
  d->dirty_top = left_top;
  d->dirty_bottom = left_bottom;
  return out;
}

void gui_clear_damage(tvx_damage* d, const QRegion& shown) {
  if (d == nullptr) return;
  for (const QRect& rect : shown) (void)gui_take_damage(d, rect);
}

void gui_fill_surface(QImage* surface, tvx_damage* d, const QRegion& region, QRgb color) {
  if (surface == nullptr) return;
  std::lock_guard<std::mutex> lock(gdi().mutex);
  if (d != nullptr &&
      (d->width != surface->width() || d->lo.size() != static_cast<size_t>(surface->height()))) {
    ++d->changes;  // written on without its record: nothing kept of the old pixels holds
    d = nullptr;
  }
  for (const QRect& r : region)
    fill_span(*surface, d, r.left(), r.top(), static_cast<int64_t>(r.left()) + r.width(),
              static_cast<int64_t>(r.top()) + r.height(), color);
}

QImage tvx_bitmap_image(HBITMAP hBitmap) {
  std::lock_guard<std::mutex> lock(gdi().mutex);
  tvx_gdiobj* o = find_obj(hBitmap);
  if (o == nullptr || o->kind != tvx_gdiobj::bitmap || !o->image) return QImage();
  settle(o->rows.get(), *o->image);
  return o->image->copy();
}

// ---------------------------------------------------------------------------------------------
// Device contexts
// ---------------------------------------------------------------------------------------------

HDC BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint) {
  if (lpPaint == nullptr || !gui_live(hWnd)) return nullptr;
  std::shared_ptr<QImage> surface;
  std::shared_ptr<tvx_damage> damage;
  RECT rc = {0, 0, 0, 0};
  // Outside WM_PAINT there is nothing to paint: the DC draws nowhere.
  if (hWnd->in_paint) {
    surface = gui_surface(hWnd);
    damage = hWnd->damage;
    rc = hWnd->paint_rect;
  }
  std::lock_guard<std::mutex> lock(gdi().mutex);
  std::memset(lpPaint, 0, sizeof(*lpPaint));
  lpPaint->hdc = new_dc(tvx_dc::paint, hWnd, std::move(surface), std::move(damage));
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
  std::shared_ptr<tvx_damage> damage;
  if (hWnd != nullptr) {
    if (!gui_live(hWnd)) return nullptr;
    surface = gui_surface(hWnd);  // null for controls and dialogs: they draw nowhere
    damage = hWnd->damage;
  }
  std::lock_guard<std::mutex> lock(gdi().mutex);
  return new_dc(tvx_dc::window, hWnd, std::move(surface), std::move(damage));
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
  // Known rows need a few bytes a row; without them the bitmap is written straight.
  if (!fail_allocations.load()) {
    try {
      auto rows = std::make_shared<tvx_rows>();
      rows->width = w;
      rows->lo.assign(static_cast<size_t>(h), kNoLo);
      rows->hi.assign(static_cast<size_t>(h), kNoHi);
      rows->bg.assign(static_cast<size_t>(h), 0xff000000);
      rows->wlo.assign(static_cast<size_t>(h), kNoLo);
      rows->whi.assign(static_cast<size_t>(h), kNoHi);
      rows->serial = next_serial.fetch_add(1);
      o->rows = std::move(rows);
    } catch (const std::bad_alloc&) {
      o->rows = nullptr;
    }
  }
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
      // The calls of the last time it was selected are made now: one round of drawing is
      // compared with the round before.
      if (o->rows && o->image) settle(o->rows.get(), *o->image);
      dc->bitmap = o;
      if (!o->stock) o->selected_in = dc;
      dc->target = o->image;
      dc->rows = o->rows;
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
  if (!dc->target || b->hollow) return 1;
  tvx_draw op;
  op.kind = tvx_draw::fill;
  op.a = lprc->left, op.b = lprc->top, op.c = lprc->right, op.d = lprc->bottom;
  op.color = b->color;
  if (keep_draw(dc, std::move(op))) return 1;
  settle_for_write(dc->rows.get(), *dc->target);
  fill_span(*dc->target, dc->damage.get(), lprc->left, lprc->top, lprc->right, lprc->bottom,
            b->color, dc->rows.get());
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
  // Printable ASCII is the same text in the code page, each byte its character: it is
  // measured from the bytes, and taken as it is, without the conversion to UTF-8 and back.
  glyph_cache& gc = cache();
  int64_t width = 0, height = 0, ascent = 0;
  bool slow = gui_slow_paint();
  QString text;
  bool cached = false, plain = false;
  // The kept call at this place last time drew the same text mostly: when it is the same
  // plain text, measured in this generation of the cache, its characters are shared and its
  // width taken over, not made again.
  tvx_rows* k = dc->rows.get();
  size_t at = k != nullptr ? k->pending.size() : 0;
  const tvx_draw* last = k != nullptr && at < k->done.size() ? &k->done[at] : nullptr;
  QLatin1StringView bytes(lpString, static_cast<qsizetype>(n));
  if (!slow && cache_usable() && last != nullptr && last->kind == tvx_draw::glyphs &&
      last->measured == gc.generation && last->text == bytes) {
    cached = plain = true;
    text = last->text;
    width = last->c;
  } else if (!slow && cache_usable() && sum_advances(gc, lpString, n, &width, &plain)) {
    cached = true;
    if (last != nullptr && last->kind == tvx_draw::glyphs && last->text == bytes)
      text = last->text;
    else
      text = QString(bytes);
  } else {
    bool ascii = true;
    for (size_t i = 0; i < n && ascii; ++i) ascii = static_cast<unsigned char>(lpString[i]) < 0x80;
    text =
        ascii ? QString::fromLatin1(lpString, static_cast<qsizetype>(n)) : converted(lpString, n);
    for (QChar& ch : text)
      if (ch.unicode() < 0x20 || ch.unicode() == 0x7f) ch = QLatin1Char(' ');
    cached = !slow && cache_usable() && sum_advances(gc, text, &width);
  }
  if (cached) {
    height = gc.height;
    ascent = gc.ascent;
  } else {
    QFontMetrics fm(gui_default_font());
    width = fm.horizontalAdvance(text);
    height = fm.height();
    ascent = fm.ascent();
  }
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
    top -= ascent;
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
  if (cached) {
    tvx_draw op;
    op.kind = tvx_draw::glyphs;
    op.a = left, op.b = top, op.c = width;
    op.color = dc->text_color;
    op.back = dc->bk_color;
    op.opaque = dc->opaque;
    op.text = text;
    op.measured = plain ? gc.generation : 0;
    if (keep_draw(dc, std::move(op))) return TRUE;
    settle_for_write(dc->rows.get(), img);
    cached_text(img, dc->damage.get(), left, top, width, gc, text, dc->opaque, dc->bk_color,
                dc->text_color, dc->rows.get());
    return TRUE;
  }
  settle_for_write(dc->rows.get(), img);
  engine_text(img, left, top, width, height, static_cast<int>(ascent), text, dc->opaque,
              dc->bk_color, dc->text_color);
  // Where the engine drew is not known to the pixel (a glyph of another font may reach out of
  // its cell): all of a surface is shown again.
  damage_all(dc->damage.get());
  rows_all(dc->rows.get());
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
  if (dc->target && pen != nullptr && !pen->hollow) {
    tvx_draw op;
    op.kind = tvx_draw::line;
    op.a = dc->cur_x, op.b = dc->cur_y, op.c = x, op.d = y;
    op.width = pen->width;
    op.color = pen->color;
    if (!keep_draw(dc, std::move(op))) {
      settle_for_write(dc->rows.get(), *dc->target);
      draw_line(pixels(*dc->target), dc->damage.get(), dc->rows.get(), dc->cur_x, dc->cur_y, x, y,
                pen->width, pen->color);
    }
  }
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
  settle(src->rows.get(), s);
  settle_for_write(dst->rows.get(), d);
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
  tvx_damage* damage = dst->damage.get();
  tvx_rows* from_rows = src->rows.get();
  bool slow = gui_slow_paint();
  // The same bitmap copied the same way onto the same surface as last time: only rows and
  // columns written on the bitmap, or changed on the surface, since then can differ.
  const int64_t geometry[6] = {sx, sy, dx, dy, w, h};
  bool again = !slow && !same && damage != nullptr && from_rows != nullptr &&
               from_rows->copied_to == damage->serial && damage->copied_from == from_rows->serial &&
               std::equal(geometry, geometry + 6, damage->copy_geometry) &&
               std::equal(geometry, geometry + 6, from_rows->copy_geometry);
  // Rows found from the first one: scanLine would ask for a detached image on every row.
  const pixels to_px(d);
  const QRgb* from_bits = reinterpret_cast<const QRgb*>(s.constBits());
  const int64_t from_stride = s.bytesPerLine() / 4;
  // Copied again: a row with nothing written on either side since is skipped at once, and
  // each row's spans are taken off as it is done (no other row reads them).
  const bool merged = again && !dst->rows;
  if (merged) {
    for (int64_t row = 0; row < h; ++row) {
      size_t sr = static_cast<size_t>(sy + row), dr = static_cast<size_t>(dy + row);
      int &wl = from_rows->wlo[sr], &wh = from_rows->whi[sr];
      int &cl = damage->changed_lo[dr], &ch = damage->changed_hi[dr];
      if (wl >= wh && cl >= ch) continue;
      int64_t a = std::max<int64_t>(0, std::min<int64_t>(int64_t(wl) - sx, int64_t(cl) - dx));
      int64_t b = std::min<int64_t>(w, std::max<int64_t>(int64_t(wh) - sx, int64_t(ch) - dx));
      const QRgb* f = from_bits + (sy + row) * from_stride + sx;
      QRgb* t = to_px.row(dy + row) + dx;
      if (a < b && std::memcmp(t + a, f + a, static_cast<size_t>(b - a) * sizeof(QRgb)) != 0 &&
          differing(t, f, &a, &b)) {
        std::memmove(t + a, f + a, static_cast<size_t>(b - a) * sizeof(QRgb));
        damage_add(damage, dy + row, dx + a, dx + b);
      }
      span_copied(&wl, &wh);
      span_copied(&cl, &ch);
    }
  }
  for (int64_t k = 0; k < h && !merged; ++k) {
    int64_t row = upwards ? h - 1 - k : k;
    const QRgb* from = from_bits + (sy + row) * from_stride;
    QRgb* to = to_px.row(dy + row);
    if (dst->rows) rows_add(dst->rows.get(), dy + row, dx, dx + w);
    if (damage == nullptr || slow) {
      std::memmove(to + dx, from + sx, static_cast<size_t>(w) * sizeof(QRgb));
      if (damage != nullptr) damage_add(damage, dy + row, dx, dx + w);
      continue;
    }
    // Onto a surface: only the part of the row that differs is copied and recorded, so the
    // picture of an idle tick, copied again, shows nothing.
    int64_t a = 0, b = w;  // the part of the row to compare, from dx
    if (again) {
      size_t sr = static_cast<size_t>(sy + row), dr = static_cast<size_t>(dy + row);
      int64_t l =
          std::min<int64_t>(int64_t(from_rows->wlo[sr]) - sx, int64_t(damage->changed_lo[dr]) - dx);
      int64_t r =
          std::max<int64_t>(int64_t(from_rows->whi[sr]) - sx, int64_t(damage->changed_hi[dr]) - dx);
      a = std::max<int64_t>(a, l);
      b = std::min<int64_t>(b, r);
      if (a >= b) continue;
    }
    const QRgb* f = from + sx;
    QRgb* t = to + dx;
    if (!same && std::memcmp(t + a, f + a, static_cast<size_t>(b - a) * sizeof(QRgb)) == 0)
      continue;
    if (!differing(t, f, &a, &b)) continue;
    std::memmove(t + a, f + a, static_cast<size_t>(b - a) * sizeof(QRgb));
    damage_add(damage, dy + row, dx + a, dx + b);
  }
  // Remember this copy: the copied part of the surface now equals the bitmap's.
  if (damage != nullptr && from_rows != nullptr && !same && !slow) {
    for (int64_t k = 0; k < h && !merged; ++k) {
      size_t sr = static_cast<size_t>(sy + k), dr = static_cast<size_t>(dy + k);
      span_copied(&from_rows->wlo[sr], &from_rows->whi[sr]);
      span_copied(&damage->changed_lo[dr], &damage->changed_hi[dr]);
    }
    from_rows->copied_to = damage->serial;
    damage->copied_from = from_rows->serial;
    std::copy(geometry, geometry + 6, damage->copy_geometry);
    std::copy(geometry, geometry + 6, from_rows->copy_geometry);
  } else {
    if (damage != nullptr) damage->copied_from = 0;
    if (from_rows != nullptr) from_rows->copied_to = 0;
  }
  return TRUE;
}
