// window.cpp — window objects, classes, controls, messages, the message loop and timers on Qt.
//
// Toolkit events are turned into messages and handed to the window procedure right away,
// from inside the toolkit's event processing; only the quit message goes through our own
// posted-message queue. A window's client area is a persistent RGB32 surface: WM_PAINT draws
// onto it through BeginPaint and the widget shows it, so what is not repainted keeps what was
// drawn before, as on the screen of the original platform.
#include <clocale>
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QPushButton>
#include <QSocketNotifier>
#include <QThread>
#include <QWheelEvent>

#include <pthread.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>

#include "gui_internal.h"
#include "gui_test.h"
#include "sys/cp949.h"
#include "sys/hooks.h"

namespace {

// Error codes of the window manager that platform.h does not name.
constexpr DWORD kErrorInvalidWindowHandle = 1400;
constexpr DWORD kErrorTlwWithWsChild = 1406;
constexpr DWORD kErrorCannotFindWndClass = 1407;
constexpr DWORD kErrorClassAlreadyExists = 1410;
constexpr DWORD kErrorControlIdNotFound = 1421;

// Key-state flags of mouse messages.
constexpr WPARAM kMkLButton = 0x0001;
constexpr WPARAM kMkRButton = 0x0002;
constexpr WPARAM kMkShift = 0x0004;
constexpr WPARAM kMkControl = 0x0008;
constexpr WPARAM kMkMButton = 0x0010;

// The frame of an overlapped window as the original platform draws it (sizing border 8,
// caption 23): an outer rectangle of w by h has a client area of w - 16 by h - 39. The main
// window's 1050 x 650 thus gives 1034 x 611 client pixels, room for the 700 x 600 picture.
constexpr int kFrameSide = 8;
constexpr int kCaption = 23;
// CW_USEDEFAULT gets this outer rectangle.
constexpr int kDefaultX = 100;
constexpr int kDefaultY = 100;
constexpr int kDefaultW = 800;
constexpr int kDefaultH = 600;
// Timers run at least this often apart and at most this long (the platform's own limits).
constexpr UINT kTimerMinimum = 10;
constexpr UINT kTimerMaximum = 0x7fffffff;
constexpr int64_t kMillisecond = 1000000;  // ns
// A timer set less than this after a beat of another starts on that beat.
constexpr int64_t kTimerSameBeat = kMillisecond;
// The most pixels a window's surface is shown in one copy.
constexpr int kShowBand = 32768;
// Ticks fall this far into a millisecond of the wall clock, which the program reads in whole
// milliseconds (ftime) to time its ticks: a tick that came at the edge of a millisecond
// would read as 9 or 11 ms by turns, however steady it is. One that drifts out of
// [low, high] is put back.
constexpr int64_t kTickPhase = 250000;      // ns
constexpr int64_t kTickPhaseLow = 100000;   // ns
constexpr int64_t kTickPhaseHigh = 600000;  // ns

struct window_class {
  std::string name;  // as registered
  WNDPROC proc;
  UINT style;
  QColor background;  // invalid: no brush, no erase
};

struct pending_update {
  bool whole = false;        // the whole client area
  bool erase = false;        // erase before the next paint
  RECT rect = {0, 0, 0, 0};  // union of the rectangles asked for, when not whole
};

// The relay receives the queued repaint requests on the GUI thread.
class repaint_relay : public QObject {
 protected:
  void customEvent(QEvent*) override;
};

struct registry {
  std::mutex mutex;                              // guards live, pending, flush_posted
  std::set<HWND> live;                           // every window that exists
  std::map<HWND, pending_update> pending;        // repaints asked for, not yet passed on
  bool flush_posted = false;                     // a relay event is on its way
  repaint_relay* relay = nullptr;                // made once on the GUI thread, never freed
  std::vector<std::unique_ptr<tvx_window>> all;  // every window ever made (GUI thread)
  std::map<std::string, window_class> classes;   // by lower-case name (GUI thread)
  ATOM next_atom = 0xC000;
  std::vector<QPointer<QWidget>> zombies;  // widgets of destroyed windows, deleted later
  int dispatch_depth = 0;                  // toolkit events being handed to procedures
  std::mutex queue_mutex;                  // guards queue
  std::deque<MSG> queue;                   // posted messages
  QElapsedTimer clock;                     // message times
  // Window timers (GUI thread): the windows that have any, the toolkit timer that wakes for
  // the earliest tick, and a count that orders them by when they were set.
  std::set<HWND> timed;
  QPointer<QTimer> beat;                // the toolkit's timer, when the system's cannot be had
  int beat_fd = -1;                     // the system's timer: a monotonic timerfd
  bool beat_fd_tried = false;           // timerfd_create has been called
  bool beat_fallback = false;           // tests: the toolkit's timer even when the fd works
  QPointer<QSocketNotifier> beat_wake;  // the loop's watch on beat_fd
  int64_t beat_armed_ns = 0;            // when beat_fd is set to expire; 0: not set
  uint64_t timers_set = 0;
  unsigned long timer_wakeups = 0;  // times run_timers found a timer due
  // Repaints asked for on the GUI thread are done when it next waits, not posted (GUI
  // thread): flush_owed stands for the relay event, showing lists the windows whose widgets
  // have changes to take.
  bool flush_owed = false;
  std::set<HWND> showing;
  bool at_idle = false;  // gui_at_idle is running
};

registry& reg() {
  static registry* r = new registry;  // never destroyed: threads may ask until exit
  return *r;
}

std::string lower(const std::string& s) {
  std::string out = s;
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

DWORD now_ms() {
  registry& r = reg();
  if (!r.clock.isValid()) r.clock.start();
  return static_cast<DWORD>(r.clock.elapsed() & 0xffffffff);
}

int clamp_int(int64_t v) {
  if (v < INT_MIN) return INT_MIN;
  if (v > INT_MAX) return INT_MAX;
  return static_cast<int>(v);
}

// Low and high 16 bits, as the platform packs two coordinates into one parameter.
LPARAM pack_point(int x, int y) {
  uint32_t v = (static_cast<uint32_t>(x) & 0xffffu) | ((static_cast<uint32_t>(y) & 0xffffu) << 16);
  return static_cast<LPARAM>(v);
}

WPARAM key_flags(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
  WPARAM f = 0;
  if (buttons & Qt::LeftButton) f |= kMkLButton;
  if (buttons & Qt::RightButton) f |= kMkRButton;
  if (buttons & Qt::MiddleButton) f |= kMkMButton;
  if (mods & Qt::ShiftModifier) f |= kMkShift;
  if (mods & Qt::ControlModifier) f |= kMkControl;
  return f;
}

bool is_top_level(HWND h) {
  return (h->style & WS_CHILD) == 0;
}

tvx_window* new_window() {
  reg().all.push_back(std::make_unique<tvx_window>());
  return reg().all.back().get();
}

void make_live(HWND h, QWidget* w) {
  w->setProperty("tvx_hwnd", QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(h)));
  h->widget = w;
  std::lock_guard<std::mutex> lock(reg().mutex);
  reg().live.insert(h);
}

void notify_parent(HWND h, WORD code) {
  HWND parent = h->parent;
  if (!gui_live(parent)) return;
  WPARAM w = (static_cast<WPARAM>(code) << 16) | (static_cast<WPARAM>(h->id) & 0xffff);
  gui_send(parent, WM_COMMAND, w, reinterpret_cast<LPARAM>(h));
}

// Bytes a key press gives as WM_CHAR: what an ANSI window of code page 949 receives.
std::string key_bytes(const QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return "\r";
    case Qt::Key_Backspace:
      return "\b";
    case Qt::Key_Tab:
      return "\t";
    case Qt::Key_Escape:
      return "\x1b";
    case Qt::Key_Delete:
      return "";  // a key without a character on the original platform
    default:
      break;
  }
  QString text = e->text();
  if (text.isEmpty()) {
    // Control with a letter is the letter's control character.
    if ((e->modifiers() & Qt::ControlModifier) && e->key() >= Qt::Key_A && e->key() <= Qt::Key_Z)
      return std::string(1, static_cast<char>(e->key() - Qt::Key_A + 1));
    return "";
  }
  return gui_to_cp949(text);
}

void send_chars(HWND h, const std::string& bytes) {
  for (unsigned char c : bytes) {
    if (!gui_live(h)) return;
    gui_send(h, WM_CHAR, static_cast<WPARAM>(c), 1);
  }
}

bool grabbing();

// The widget of a window of a registered class.
class custom_widget : public QWidget {
 public:
  custom_widget(HWND h, QWidget* parent) : QWidget(parent), hwnd_(h) {
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAttribute(Qt::WA_OpaquePaintEvent);  // the surface covers every pixel
  }

 protected:
  void paintEvent(QPaintEvent* e) override {
    HWND h = hwnd_;
    std::shared_ptr<QImage> surface = gui_surface(h);
    // A grab renders the widget into a picture of its own: what the screen has been given,
    // and what the relay has painted for it ahead, stay as they are.
    bool grab = grabbing();
    bool ahead = false;  // all of this paint was painted ahead by the relay
    if (!grab) {
      ahead = !gui_slow_paint() && h->damage && (e->region() - h->painted_ahead).isEmpty();
      h->painted_ahead -= e->region();
    }
    if (surface && !h->destroying && !ahead) {
      if (h->erase_pending) {
        // What is being repainted is erased; the rest keeps its pixels.
        h->erase_pending = false;
        if (h->background.isValid())
          gui_fill_surface(surface.get(), h->damage.get(), e->region(), h->background.rgb());
      }
      QRect r = e->rect();
      h->in_paint = true;
      h->paint_rect = {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
      {
        gui_dispatch_guard guard;
        gui_send(h, WM_PAINT, 0, 0);
      }
      h->in_paint = false;
    }
    QPainter p(this);
    if (surface) {
      // What is to be shown, in bands of at most kShowBand pixels: the toolkit splits a
      // larger copy among a pool of threads that it starts for it, which then stay for half a
      // minute with their stacks and heaps (seven threads, a quarter of a megabyte) for a
      // copy done as fast in one.
      for (const QRect& r : e->region()) {
        QRect area = r & surface->rect();
        if (area.isEmpty()) continue;
        int rows = std::max(1, kShowBand / area.width());
        for (int y = area.top(); y <= area.bottom(); y += rows) {
          QRect band(area.left(), y, area.width(), std::min(rows, area.bottom() + 1 - y));
          p.drawImage(band.topLeft(), *surface, band);
        }
      }
    } else {
      p.fillRect(rect(), Qt::white);
    }
    if (!grab && surface) gui_clear_damage(h->damage.get(), e->region());
  }

  void keyPressEvent(QKeyEvent* e) override {
    std::string bytes = key_bytes(e);
    if (bytes.empty()) {
      QWidget::keyPressEvent(e);
      return;
    }
    e->accept();
    gui_dispatch_guard guard;
    send_chars(hwnd_, bytes);
  }

  void inputMethodEvent(QInputMethodEvent* e) override {
    // A composed syllable arrives as its code-page bytes, one WM_CHAR each.
    e->accept();
    if (e->commitString().isEmpty()) return;
    gui_dispatch_guard guard;
    send_chars(hwnd_, gui_to_cp949(e->commitString()));
  }

  void mousePressEvent(QMouseEvent* e) override {
    setFocus(Qt::MouseFocusReason);
    e->accept();
  }

  void mouseMoveEvent(QMouseEvent* e) override {
    QPoint p = e->position().toPoint();
    // A move over a child control is the control's, not ours.
    if (childAt(p) != nullptr) return;
    e->accept();
    gui_dispatch_guard guard;
    gui_send(hwnd_, WM_MOUSEMOVE, key_flags(e->buttons(), e->modifiers()),
             pack_point(p.x(), p.y()));
  }

  void wheelEvent(QWheelEvent* e) override {
    int delta = e->angleDelta().y();
    if (delta == 0) {
      e->ignore();
      return;
    }
    delta = std::max(-32768, std::min(32767, delta));
    e->accept();
    WPARAM w = (static_cast<WPARAM>(static_cast<uint16_t>(static_cast<int16_t>(delta))) << 16) |
               key_flags(e->buttons(), e->modifiers());
    QPoint g = e->globalPosition().toPoint();
    gui_dispatch_guard guard;
    gui_send(hwnd_, WM_MOUSEWHEEL, w, pack_point(g.x(), g.y()));
  }

  void closeEvent(QCloseEvent* e) override {
    // The procedure decides; DefWindowProcA destroys the window.
    e->ignore();
    if (!gui_live(hwnd_) || hwnd_->destroying) return;
    gui_dispatch_guard guard;
    gui_send(hwnd_, WM_CLOSE, 0, 0);
  }

  bool focusNextPrevChild(bool) override { return false; }  // Tab is a character here

 private:
  HWND hwnd_;
};

// A dialog's top-level widget. There is no dialog keyboard handling.
class dialog_widget : public QWidget {
 public:
  dialog_widget(HWND h, QWidget* owner)
      : QWidget(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
        hwnd_(h) {}

 protected:
  void closeEvent(QCloseEvent* e) override {
    // The close box asks the procedure (WM_CLOSE, then IDCANCEL); only it may destroy us.
    e->ignore();
    if (!gui_live(hwnd_) || hwnd_->destroying) return;
    gui_dispatch_guard guard;
    gui_send(hwnd_, WM_CLOSE, 0, 0);
  }
  bool focusNextPrevChild(bool) override { return false; }

 private:
  HWND hwnd_;
};

// A check box answers a click anywhere in its rectangle, as the platform's does, not only
// on its mark and caption.
class check_widget : public QCheckBox {
 public:
  check_widget(const QString& text, QWidget* parent) : QCheckBox(text, parent) {}

 protected:
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

// An edit box keeps its keys: nothing typed into it reaches the window behind.
class edit_widget : public QLineEdit {
 public:
  explicit edit_widget(QWidget* parent) : QLineEdit(parent) {}

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    QLineEdit::keyPressEvent(e);
    e->accept();
  }
  void keyReleaseEvent(QKeyEvent* e) override {
    QLineEdit::keyReleaseEvent(e);
    e->accept();
  }
};

bool grabbing_flag = false;  // tvx_grab_window is rendering a widget
bool grabbing() {
  return grabbing_flag;
}

void gui_at_idle();

// Connects gui_at_idle to the GUI thread's event loop, once per loop (a test may make a new
// application after the first is gone).
void hook_idle() {
  static QPointer<QAbstractEventDispatcher> hooked;
  QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance();
  if (d == nullptr || hooked.data() == d) return;
  hooked = d;
  QObject::connect(d, &QAbstractEventDispatcher::aboutToBlock, d, gui_at_idle);
  QObject::connect(d, &QAbstractEventDispatcher::awake, d, gui_at_idle);
}

// Takes what changed on the surface within `area`, for the widget to be handed when the
// loop next wakes or waits; its paint event there then only shows the surface, as the
// window has drawn it already.
void show_changes(HWND h, const QRect& area) {
  QRegion changed = gui_take_damage(h->damage.get(), area);
  if (changed.isEmpty()) return;
  h->painted_ahead += changed;
  h->to_show += changed;
  reg().showing.insert(h);
  hook_idle();
}

// Paints a shown window's requested area now, onto its surface, and hands the widget only
// what changed there. WM_PAINT goes to the window as it would from the paint event, with the
// same area; the paint event that follows only shows the surface. An idle tick that composes
// the same picture thus gives the display server nothing, a changed coordinate row repaints
// that row, and child controls away from the changes are left alone. False when the window
// is painted the slow way (hidden, no surface or damage record, or TARVEX_SLOW_PAINT).
bool paint_ahead(HWND h, QWidget* w, const pending_update& p) {
  if (gui_slow_paint() || h->kind != tvx_kind::custom || h->destroying || !w->isVisible())
    return false;
  std::shared_ptr<QImage> surface = gui_surface(h);
  if (!surface || surface->isNull() || !h->damage) return false;
  QRect area = w->rect();
  if (!p.whole) {
    QRect r(p.rect.left, p.rect.top, 0, 0);
    r.setRight(p.rect.right - 1);
    r.setBottom(p.rect.bottom - 1);
    area &= r;
  }
  if (area.isEmpty()) return true;
  if (p.erase && h->background.isValid())
    gui_fill_surface(surface.get(), h->damage.get(), area, h->background.rgb());
  h->in_paint = true;
  h->paint_rect = {area.left(), area.top(), area.left() + area.width(), area.top() + area.height()};
  {
    gui_dispatch_guard guard;
    gui_send(h, WM_PAINT, 0, 0);
  }
  h->in_paint = false;
  if (!gui_live(h) || h->widget.data() != w) return true;
  show_changes(h, area);
  return true;
}

void flush_pending() {
  std::map<HWND, pending_update> todo;
  {
    std::lock_guard<std::mutex> lock(reg().mutex);
    todo.swap(reg().pending);
    reg().flush_posted = false;
  }
  for (auto& [h, p] : todo) {
    QWidget* w = gui_widget(h);
    if (w == nullptr) continue;
    if (paint_ahead(h, w, p)) continue;
    if (p.erase) h->erase_pending = true;
    if (p.whole) {
      w->update();
    } else {
      QRect r(p.rect.left, p.rect.top, 0, 0);
      r.setRight(p.rect.right - 1);
      r.setBottom(p.rect.bottom - 1);
      w->update(r);
    }
  }
}

void repaint_relay::customEvent(QEvent*) {
  flush_pending();
}

bool on_gui_thread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app != nullptr && QThread::currentThread() == app->thread();
}

// Runs each time the GUI thread's event loop wakes or is about to wait: the repaints asked
// for on that thread since are painted ahead, and what changed is handed to the widgets,
// which paint it at once. The platform likewise makes WM_PAINT when the queue is empty. An
// idle tick thus posts nothing and wakes the thread no second time. A repaint asked for
// during this goes the posted way, so that it does not wait for the next wake-up.
void gui_at_idle() {
  registry& r = reg();
  if (r.at_idle) return;
  r.at_idle = true;
  if (r.flush_owed) {
    r.flush_owed = false;
    flush_pending();
  }
  std::set<HWND> windows;
  windows.swap(r.showing);
  for (HWND h : windows) {
    QRegion area = h->to_show;
    h->to_show = QRegion();
    QWidget* w = gui_widget(h);
    if (w != nullptr && !area.isEmpty()) {
      gui_dispatch_guard guard;
      w->repaint(area);
    }
  }
  bool again = r.flush_owed || !r.showing.empty();
  r.flush_owed = false;
  r.at_idle = false;
  if (again && r.relay != nullptr) {
    // The relay event takes the pending repaints; the widgets' changes follow when the loop
    // next wakes or waits.
    QCoreApplication::postEvent(r.relay, new QEvent(QEvent::User));
  }
}

// Keeps a rectangle within the 16-bit range that a widget can take.
RECT clip_rect(const RECT& rc) {
  auto c = [](LONG v) { return std::max<LONG>(-32768, std::min<LONG>(32767, v)); };
  return {c(rc.left), c(rc.top), c(rc.right), c(rc.bottom)};
}

void add_pending(HWND h, const RECT* rc, BOOL erase) {
  pending_update& p = reg().pending[h];
  if (erase) p.erase = true;
  if (rc == nullptr) {
    p.whole = true;
    return;
  }
  RECT r = clip_rect(*rc);
  if (r.right <= r.left || r.bottom <= r.top) return;
  if (p.rect.right <= p.rect.left || p.rect.bottom <= p.rect.top) {
    p.rect = r;
  } else {
    p.rect.left = std::min(p.rect.left, r.left);
    p.rect.top = std::min(p.rect.top, r.top);
    p.rect.right = std::max(p.rect.right, r.right);
    p.rect.bottom = std::max(p.rect.bottom, r.bottom);
  }
}

// InvalidateRect from any thread: the request is recorded under the registry's lock and
// handed to the relay on the GUI thread, which alone touches widgets.
BOOL gui_invalidate(HWND hWnd, const RECT* lpRect, BOOL bErase) {
  bool post = false;
  repaint_relay* relay = nullptr;
  {
    std::lock_guard<std::mutex> lock(reg().mutex);
    if (hWnd == nullptr) {
      // No window: every top-level window is repainted, as the platform does.
      for (HWND h : reg().live)
        if ((h->style & WS_CHILD) == 0) add_pending(h, nullptr, bErase);
    } else {
      if (reg().live.count(hWnd) == 0) return FALSE;
      add_pending(hWnd, lpRect, bErase);
    }
    if (!reg().flush_posted && reg().relay != nullptr && !reg().pending.empty()) {
      reg().flush_posted = true;
      if (on_gui_thread()) {
        reg().flush_owed = true;  // done when the loop next wakes or waits
        hook_idle();
      } else {
        post = true;
        relay = reg().relay;
      }
    }
  }
  // The event is made inside the toolkit and carries no data of ours.
  if (post) QCoreApplication::postEvent(relay, new QEvent(QEvent::User));
  return TRUE;
}

// Destroys a window and its children: WM_DESTROY to the window first, then to its children.
void destroy_tree(HWND h) {
  h->destroying = true;
  for (auto& [id, t] : h->timers) {
    t.active = false;
    ++t.generation;
  }
  if (h->kind == tvx_kind::custom || h->kind == tvx_kind::dialog) gui_send(h, WM_DESTROY, 0, 0);
  std::vector<HWND> kids = h->children;
  for (HWND c : kids)
    if (gui_live(c) && !c->destroying) destroy_tree(c);
  {
    std::lock_guard<std::mutex> lock(reg().mutex);
    reg().live.erase(h);
    reg().pending.erase(h);
  }
  h->children.clear();
  h->timers.clear();
  reg().timed.erase(h);
  h->surface.reset();
  h->damage.reset();
  h->painted_ahead = QRegion();
  h->to_show = QRegion();
  reg().showing.erase(h);
}

LRESULT control_proc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT dialog_default(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);

QString control_text(HWND h) {
  QWidget* w = h->widget.data();
  if (w == nullptr) return {};
  switch (h->kind) {
    case tvx_kind::button:
    case tvx_kind::checkbox:
      return static_cast<QAbstractButton*>(w)->text();
    case tvx_kind::edit:
      return static_cast<QLineEdit*>(w)->text();
    case tvx_kind::label:
      return static_cast<QLabel*>(w)->text();
    default:
      return w->windowTitle();
  }
}

LRESULT control_proc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  QWidget* w = h->widget.data();
  if (w == nullptr) return 0;
  switch (msg) {
    case WM_GETTEXT:
      return gui_copy_text(gui_to_cp949(control_text(h)), reinterpret_cast<char*>(lParam),
                           static_cast<size_t>(wParam));
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(gui_to_cp949(control_text(h)).size());
    case WM_SETTEXT: {
      QString text = gui_from_cp949(reinterpret_cast<const char*>(lParam));
      switch (h->kind) {
        case tvx_kind::button:
        case tvx_kind::checkbox:
          static_cast<QAbstractButton*>(w)->setText(text);
          break;
        case tvx_kind::label:
          static_cast<QLabel*>(w)->setText(text);
          break;
        case tvx_kind::edit:
          static_cast<QLineEdit*>(w)->setText(text);
          // A set text is a change like a typed one.
          notify_parent(h, EN_CHANGE);
          break;
        default:
          break;
      }
      return TRUE;
    }
    case BM_GETCHECK:
      if (h->kind != tvx_kind::checkbox) return BST_UNCHECKED;
      return static_cast<QCheckBox*>(w)->isChecked() ? BST_CHECKED : BST_UNCHECKED;
    case BM_SETCHECK:
      if (h->kind == tvx_kind::checkbox)
        static_cast<QCheckBox*>(w)->setChecked(wParam == BST_CHECKED);
      return 0;
    default:
      return 0;
  }
}

LRESULT dialog_default(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CLOSE: {
      // The close box is the cancel command; a modeless dialog stays unless its procedure
      // destroys it.
      HWND cancel = GetDlgItem(h, IDCANCEL);
      gui_send(h, WM_COMMAND, IDCANCEL, reinterpret_cast<LPARAM>(cancel));
      return 0;
    }
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
    case WM_SETTEXT:
      return DefWindowProcA(h, msg, wParam, lParam);
    default:
      return 0;
  }
}

void place_top_level(QWidget* w, DWORD style, int x, int y, int cx, int cy) {
  if (x == CW_USEDEFAULT) {
    x = kDefaultX;
    y = kDefaultY;
  }
  if (cx == CW_USEDEFAULT) {
    cx = kDefaultW;
    cy = kDefaultH;
  }
  bool caption = (style & WS_CAPTION) == WS_CAPTION;
  bool frame = caption || (style & WS_THICKFRAME) != 0;
  int side = frame ? kFrameSide : ((style & WS_BORDER) ? 1 : 0);
  int top = side + (caption ? kCaption : 0);
  int64_t cw = std::max<int64_t>(0, static_cast<int64_t>(cx) - 2 * side);
  int64_t ch = std::max<int64_t>(0, static_cast<int64_t>(cy) - top - side);
  cw = std::min<int64_t>(cw, 16384);
  ch = std::min<int64_t>(ch, 16384);
  w->setGeometry(clamp_int(static_cast<int64_t>(x) + side),
                 clamp_int(static_cast<int64_t>(y) + top), static_cast<int>(cw),
                 static_cast<int>(ch));
  if (!caption) w->setWindowFlag(Qt::FramelessWindowHint, true);
}

struct create_struct {  // the platform's CREATESTRUCTA, handed with WM_CREATE
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy, cx, y, x;
  LONG style;
  LPCSTR lpszName;
  LPCSTR lpszClass;
  DWORD dwExStyle;
};

HWND create_window(const std::string& class_name, const QString& caption,
                   const std::string& caption_bytes, DWORD style, int x, int y, int cx, int cy,
                   HWND parent, HMENU menu, HINSTANCE inst, LPVOID param) {
  if (!gui_init()) return nullptr;
  std::string key = lower(class_name);
  bool child = (style & WS_CHILD) != 0;
  if (child && !gui_live(parent)) {
    SetLastError(parent == nullptr ? kErrorTlwWithWsChild : kErrorInvalidWindowHandle);
    return nullptr;
  }
  if (!child && parent != nullptr && !gui_live(parent)) {
    SetLastError(kErrorInvalidWindowHandle);
    return nullptr;
  }
  int id = static_cast<int>(reinterpret_cast<intptr_t>(menu));
  auto cls = reg().classes.find(key);
  if (cls == reg().classes.end()) {
    tvx_kind kind;
    if (key == "button") {
      DWORD type = style & 0x0f;
      kind = (type == BS_AUTOCHECKBOX || type == 2) ? tvx_kind::checkbox : tvx_kind::button;
    } else if (key == "edit") {
      kind = tvx_kind::edit;
    } else if (key == "static") {
      kind = tvx_kind::label;
    } else {
      SetLastError(kErrorCannotFindWndClass);
      return nullptr;
    }
    if (!child) {  // the layer's controls live inside a window
      SetLastError(kErrorTlwWithWsChild);
      return nullptr;
    }
    return gui_create_control(parent, kind, caption, style, x, y, cx, cy, id, nullptr);
  }

  tvx_window* h = new_window();
  h->kind = tvx_kind::custom;
  h->class_name = class_name;
  h->proc = cls->second.proc;
  h->style = style;
  h->parent = parent;
  h->id = child ? id : 0;
  h->background = cls->second.background;
  h->title = caption_bytes;
  custom_widget* w = new custom_widget(h, child ? parent->widget.data() : nullptr);
  w->setFont(gui_default_font());
  w->setWindowTitle(caption);
  if (child) {
    w->setGeometry(x, y, std::max(0, cx), std::max(0, cy));
    parent->children.push_back(h);
  } else {
    place_top_level(w, style, x, y, cx, cy);
  }
  if (!(style & WS_VISIBLE)) w->setVisible(false);
  make_live(h, w);

  create_struct cs = {param,
                      inst,
                      menu,
                      parent,
                      cy,
                      cx,
                      y,
                      x,
                      static_cast<LONG>(style),
                      caption_bytes.c_str(),
                      class_name.c_str(),
                      0};
  LRESULT r;
  {
    gui_dispatch_guard guard;  // a procedure that destroys the window keeps us safe
    r = gui_send(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs));
  }
  if (!gui_live(h)) return nullptr;
  if (r == -1) {
    DestroyWindow(h);
    return nullptr;
  }
  if (style & WS_VISIBLE) ShowWindow(h, SW_SHOW);
  return h;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Layer-internal calls
// ---------------------------------------------------------------------------------------------

gui_dispatch_guard::gui_dispatch_guard() {
  ++reg().dispatch_depth;
}
gui_dispatch_guard::~gui_dispatch_guard() {
  --reg().dispatch_depth;
}

bool gui_init() {
  if (!tvx_gui_ensure_app()) return false;
  registry& r = reg();
  if (r.relay == nullptr) {
    now_ms();
    QApplication::setQuitOnLastWindowClosed(false);
    // The toolkit takes the user's locale at start; numbers are read and written with a
    // point everywhere in the system (program files, panes, the generated program).
    setlocale(LC_NUMERIC, "C");
    repaint_relay* relay = new repaint_relay;
    {
      std::lock_guard<std::mutex> lock(r.mutex);
      r.relay = relay;
    }
    tvx_set_invalidate_hook(gui_invalidate);
  }
  return true;
}

bool gui_live(HWND hWnd) {
  if (hWnd == nullptr) return false;
  std::lock_guard<std::mutex> lock(reg().mutex);
  return reg().live.count(hWnd) != 0;
}

QWidget* gui_widget(HWND hWnd) {
  if (!gui_live(hWnd)) return nullptr;
  return hWnd->widget.data();
}

QWidget* gui_owner_widget(HWND hWnd) {
  for (int i = 0; i < 64 && gui_live(hWnd); ++i) {
    if (is_top_level(hWnd)) return hWnd->widget.data();
    hWnd = hWnd->parent;
  }
  return nullptr;
}

LRESULT gui_send(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!gui_live(h)) return 0;
  switch (h->kind) {
    case tvx_kind::custom:
      if (h->proc == nullptr) return DefWindowProcA(h, msg, wParam, lParam);
      return h->proc(h, msg, wParam, lParam);
    case tvx_kind::dialog: {
      INT_PTR r = h->dlgproc != nullptr ? h->dlgproc(h, msg, wParam, lParam) : FALSE;
      if (r != FALSE || msg == WM_INITDIALOG || !gui_live(h)) return r;
      return dialog_default(h, msg, wParam, lParam);
    }
    default:
      return control_proc(h, msg, wParam, lParam);
  }
}

HWND gui_create_control(HWND parent, tvx_kind kind, const QString& text, DWORD style, int x, int y,
                        int cx, int cy, int id, const QFont* font) {
  if (!gui_live(parent) || parent->widget.isNull()) {
    SetLastError(kErrorInvalidWindowHandle);
    return nullptr;
  }
  tvx_window* h = new_window();
  h->kind = kind;
  h->style = style | WS_CHILD;
  h->parent = parent;
  h->id = id;
  h->background = QColor();
  QWidget* pw = parent->widget.data();
  QWidget* w = nullptr;
  switch (kind) {
    case tvx_kind::checkbox: {
      h->class_name = "BUTTON";
      QCheckBox* b = new check_widget(text, pw);
      b->setFocusPolicy(Qt::NoFocus);  // keys stay with the window
      // clicked comes after the box has toggled itself, so the message tells the new state.
      QObject::connect(b, &QCheckBox::clicked, b, [h] {
        gui_dispatch_guard guard;
        notify_parent(h, BN_CLICKED);
      });
      w = b;
      break;
    }
    case tvx_kind::button: {
      h->class_name = "BUTTON";
      QPushButton* b = new QPushButton(text, pw);
      b->setFocusPolicy(Qt::NoFocus);
      b->setAutoDefault(false);
      QObject::connect(b, &QPushButton::clicked, b, [h] {
        gui_dispatch_guard guard;
        notify_parent(h, BN_CLICKED);
      });
      w = b;
      break;
    }
    case tvx_kind::edit: {
      h->class_name = "EDIT";
      edit_widget* e = new edit_widget(pw);
      e->setText(text);
      e->setFrame((style & WS_BORDER) != 0);
      e->setFocusPolicy(Qt::ClickFocus);
      // Typed changes (deletions and pastes included); set texts notify in WM_SETTEXT.
      QObject::connect(e, &QLineEdit::textEdited, e, [h] {
        gui_dispatch_guard guard;
        notify_parent(h, EN_CHANGE);
      });
      w = e;
      break;
    }
    case tvx_kind::label:
    default: {
      h->kind = tvx_kind::label;
      h->class_name = "STATIC";
      QLabel* l = new QLabel(text, pw);
      l->setTextFormat(Qt::PlainText);
      l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      w = l;
      break;
    }
  }
  w->setFont(font != nullptr ? *font : gui_default_font());
  w->setGeometry(x, y, std::max(0, cx), std::max(0, cy));
  w->setVisible((style & WS_VISIBLE) != 0);
  make_live(h, w);
  parent->children.push_back(h);
  return h;
}

HWND gui_create_dialog(HWND owner, DLGPROC proc, int template_id, const QString& caption, int cx,
                       int cy) {
  if (!gui_init()) return nullptr;
  if (owner != nullptr && !gui_live(owner)) {
    SetLastError(kErrorInvalidWindowHandle);
    return nullptr;
  }
  tvx_window* h = new_window();
  h->kind = tvx_kind::dialog;
  h->class_name = "#32770";
  h->dlgproc = proc;
  h->style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  h->parent = owner;
  h->template_id = template_id;
  h->title = gui_to_cp949(caption);
  QWidget* ow = gui_owner_widget(owner);
  dialog_widget* w = new dialog_widget(h, ow);
  w->setWindowTitle(caption);
  w->setFont(gui_dialog_font());
  // Placed over the owner's client area, as a template without a position is.
  QPoint at = ow != nullptr ? ow->geometry().topLeft() : QPoint(kDefaultX, kDefaultY);
  w->setGeometry(at.x(), at.y(), std::max(1, cx), std::max(1, cy));
  w->setVisible(false);
  make_live(h, w);
  return h;
}

std::shared_ptr<QImage> gui_surface(HWND h) {
  if (!gui_live(h) || h->kind != tvx_kind::custom) return nullptr;
  QWidget* w = h->widget.data();
  if (w == nullptr) return nullptr;
  QSize size = w->size().expandedTo(QSize(1, 1));
  if (!h->surface || h->surface->size() != size) {
    auto s = std::make_shared<QImage>(size, QImage::Format_RGB32);
    s->fill(h->background.isValid() ? h->background : QColor(Qt::white));
    if (h->surface) {
      QPainter p(s.get());
      p.drawImage(0, 0, *h->surface);
    }
    h->surface = s;
    // A new surface is all unshown; without a record it is shown the slow way.
    h->damage = s->isNull() ? nullptr : gui_make_damage(s->width(), s->height());
  }
  return h->surface;
}

// Drawing through a window DC shows what it changed (as on the screen of the original
// platform, where it draws on the window itself), with no WM_PAINT; the slow way repaints
// the window.
void gui_surface_drawn(HWND h) {
  QWidget* w = gui_widget(h);
  if (w == nullptr) return;
  if (gui_slow_paint() || !w->isVisible() || !h->damage) {
    w->update();
    return;
  }
  show_changes(h, w->rect());
}

void gui_flush_zombies() {
  registry& r = reg();
  if (r.dispatch_depth > 0) return;
  std::vector<QPointer<QWidget>> z;
  z.swap(r.zombies);
  for (QPointer<QWidget>& w : z) delete w.data();
}

QString gui_from_cp949(const char* bytes, size_t n) {
  if (bytes == nullptr || n == 0) return {};
  std::string u = tvx_cp949_to_utf8(bytes, n);
  return QString::fromUtf8(u.data(), static_cast<qsizetype>(u.size()));
}

QString gui_from_cp949(const char* zstr) {
  if (zstr == nullptr) return {};
  return gui_from_cp949(zstr, std::strlen(zstr));
}

std::string gui_to_cp949(const QString& text) {
  QByteArray u = text.toUtf8();
  return tvx_utf8_to_cp949(std::string(u.constData(), static_cast<size_t>(u.size())));
}

int gui_copy_text(const std::string& text, char* buf, size_t cap) {
  if (buf == nullptr || cap == 0) return 0;
  size_t limit = std::min<size_t>(cap - 1, INT_MAX);
  size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    size_t len = (c >= 0x81 && c <= 0xfe && i + 1 < text.size()) ? 2 : 1;
    if (i + len > limit) break;
    i += len;
  }
  std::memcpy(buf, text.data(), i);
  buf[i] = '\0';
  return static_cast<int>(i);
}

// ---------------------------------------------------------------------------------------------
// Test hooks
// ---------------------------------------------------------------------------------------------

void gui_prepare_toolkit() {
  // The window hands the X server a few small changed areas every second. Through shared
  // memory, each paint first waits for the server to have read the last one there (a round
  // trip per paint, most of an idle paint's cost); through the connection it need not. A
  // setting the user has made of their own is left alone.
  if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) qputenv("QT_XCB_NO_MITSHM", "1");
}

bool tvx_gui_ensure_app() {
  QCoreApplication* app = QCoreApplication::instance();
  if (app != nullptr) return qobject_cast<QApplication*>(app) != nullptr;
  gui_prepare_toolkit();
  static int argc = 1;
  static char arg0[] = "tarvex";
  static char* argv[] = {arg0, nullptr};
  new QApplication(argc, argv);  // lives as long as the process
  return true;
}

void tvx_gui_pump(int ms) {
  if (!gui_init()) return;
  QEventLoop loop;
  QTimer::singleShot(std::max(0, ms), &loop, &QEventLoop::quit);
  loop.exec();
  gui_flush_zombies();
}

unsigned long tvx_gui_timer_wakeups() {
  return reg().timer_wakeups;
}

QWidget* tvx_widget_of(HWND hWnd) {
  return gui_widget(hWnd);
}

HWND tvx_hwnd_of(const QWidget* widget) {
  if (widget == nullptr) return nullptr;
  QVariant v = widget->property("tvx_hwnd");
  if (!v.isValid()) return nullptr;
  HWND h = reinterpret_cast<HWND>(v.value<quintptr>());
  if (!gui_live(h) || h->widget.data() != widget) return nullptr;
  return h;
}

std::vector<HWND> tvx_top_level_windows() {
  std::vector<HWND> out;
  for (auto& w : reg().all)
    if (gui_live(w.get()) && is_top_level(w.get())) out.push_back(w.get());
  return out;
}

HWND tvx_find_dialog(int template_id) {
  for (auto it = reg().all.rbegin(); it != reg().all.rend(); ++it) {
    HWND h = it->get();
    if (h->kind == tvx_kind::dialog && h->template_id == template_id && gui_live(h)) return h;
  }
  return nullptr;
}

QImage tvx_grab_window(HWND hWnd) {
  QWidget* w = gui_widget(hWnd);
  if (w == nullptr) return QImage();
  grabbing_flag = true;
  QImage shot = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
  grabbing_flag = false;
  return shot;
}

// ---------------------------------------------------------------------------------------------
// Classes and windows
// ---------------------------------------------------------------------------------------------

HICON LoadIconA(HINSTANCE, LPCSTR) {
  static char icon;
  return &icon;
}

HCURSOR LoadCursorA(HINSTANCE, LPCSTR) {
  static char cursor;
  return &cursor;
}

ATOM RegisterClassA(const WNDCLASSA* wc) {
  if (wc == nullptr || wc->lpszClassName == nullptr || wc->lpfnWndProc == nullptr ||
      reinterpret_cast<uintptr_t>(wc->lpszClassName) < 0x10000) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (!gui_init()) return 0;
  std::string key = lower(wc->lpszClassName);
  registry& r = reg();
  if (r.classes.count(key) != 0 || key == "button" || key == "edit" || key == "static") {
    SetLastError(kErrorClassAlreadyExists);
    return 0;
  }
  window_class c;
  c.name = wc->lpszClassName;
  c.proc = wc->lpfnWndProc;
  c.style = wc->style;
  QColor bg;
  if (gui_brush_color(wc->hbrBackground, &bg)) c.background = bg;
  r.classes[key] = c;
  return r.next_atom < 0xFFFF ? r.next_atom++ : r.next_atom;
}

HWND CreateWindowExA(DWORD, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, int X, int Y,
                     int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance,
                     LPVOID lpParam) {
  if (lpClassName == nullptr || reinterpret_cast<uintptr_t>(lpClassName) < 0x10000) {
    SetLastError(kErrorCannotFindWndClass);
    return nullptr;
  }
  if (!gui_init()) return nullptr;
  std::string bytes = lpWindowName != nullptr ? std::string(lpWindowName) : std::string();
  return create_window(lpClassName, gui_from_cp949(bytes.data(), bytes.size()), bytes, dwStyle, X,
                       Y, nWidth, nHeight, hWndParent, hMenu, hInstance, lpParam);
}

static QString wide_text(LPCWSTR s) {
  if (s == nullptr) return {};
  size_t n = 0;
  while (n < 65536 && s[n] != 0) ++n;
  return QString::fromUtf16(s, static_cast<qsizetype>(n));
}

HWND CreateWindowExW(DWORD, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle, int X, int Y,
                     int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance,
                     LPVOID lpParam) {
  if (lpClassName == nullptr || reinterpret_cast<uintptr_t>(lpClassName) < 0x10000) {
    SetLastError(kErrorCannotFindWndClass);
    return nullptr;
  }
  if (!gui_init()) return nullptr;
  QString caption = wide_text(lpWindowName);
  return create_window(wide_text(lpClassName).toStdString(), caption, gui_to_cp949(caption),
                       dwStyle, X, Y, nWidth, nHeight, hWndParent, hMenu, hInstance, lpParam);
}

BOOL ShowWindow(HWND hWnd, int nCmdShow) {
  QWidget* w = gui_widget(hWnd);
  if (w == nullptr) {
    SetLastError(kErrorInvalidWindowHandle);
    return FALSE;
  }
  BOOL was = w->isHidden() ? FALSE : TRUE;
  bool top = is_top_level(hWnd);
  switch (nCmdShow) {
    case SW_HIDE:
      w->hide();
      break;
    case 2:  // SW_SHOWMINIMIZED
    case 6:  // SW_MINIMIZE
    case 7:  // SW_SHOWMINNOACTIVE
      if (top)
        w->showMinimized();
      else
        w->show();
      break;
    case 3:  // SW_SHOWMAXIMIZED
      if (top)
        w->showMaximized();
      else
        w->show();
      break;
    default:
      w->show();
      break;
  }
  if (top && nCmdShow != SW_HIDE) {
    // A shown window of ours has the keyboard itself, not its first edit box.
    if (hWnd->kind == tvx_kind::custom && w->focusWidget() == nullptr) w->setFocus();
    w->raise();
    w->activateWindow();
  }
  return was;
}

BOOL DestroyWindow(HWND hWnd) {
  if (!gui_live(hWnd) || hWnd->destroying) {
    SetLastError(kErrorInvalidWindowHandle);
    return FALSE;
  }
  // Owned windows (dialogs of this window) go first.
  std::vector<HWND> owned;
  for (auto& w : reg().all)
    if (w->parent == hWnd && is_top_level(w.get()) && gui_live(w.get())) owned.push_back(w.get());
  for (HWND o : owned)
    if (gui_live(o) && !o->destroying) DestroyWindow(o);

  QPointer<QWidget> widget = hWnd->widget;
  if (widget && is_top_level(hWnd)) widget->hide();
  HWND parent = hWnd->parent;
  destroy_tree(hWnd);
  if (!is_top_level(hWnd) && parent != nullptr) {
    auto& kids = parent->children;
    kids.erase(std::remove(kids.begin(), kids.end(), hWnd), kids.end());
  }
  if (widget) {
    widget->hide();
    reg().zombies.push_back(widget);
  }
  gui_flush_zombies();
  return TRUE;
}

BOOL IsWindow(HWND hWnd) {
  return gui_live(hWnd) ? TRUE : FALSE;
}

LRESULT DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  if (!gui_live(hWnd)) return 0;
  switch (Msg) {
    case WM_CLOSE:
      DestroyWindow(hWnd);
      return 0;
    case WM_GETTEXT:
      return gui_copy_text(hWnd->title, reinterpret_cast<char*>(lParam),
                           static_cast<size_t>(wParam));
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(hWnd->title.size());
    case WM_SETTEXT: {
      const char* s = reinterpret_cast<const char*>(lParam);
      hWnd->title = s != nullptr ? std::string(s) : std::string();
      if (QWidget* w = hWnd->widget.data())
        w->setWindowTitle(gui_from_cp949(hWnd->title.data(), hWnd->title.size()));
      return TRUE;
    }
    case WM_MOUSEWHEEL:
      // A child passes the wheel on to its parent.
      if (!is_top_level(hWnd) && gui_live(hWnd->parent))
        return gui_send(hWnd->parent, Msg, wParam, lParam);
      return 0;
    default:
      return 0;
  }
}

LRESULT SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  if (!gui_live(hWnd)) {
    SetLastError(kErrorInvalidWindowHandle);
    return 0;
  }
  return gui_send(hWnd, Msg, wParam, lParam);
}

// ---------------------------------------------------------------------------------------------
// The message loop
// ---------------------------------------------------------------------------------------------

BOOL GetMessageA(LPMSG lpMsg, HWND, UINT, UINT) {
  if (lpMsg == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  if (!gui_init()) return -1;
  registry& r = reg();
  // Waits for as long as the program runs: every toolkit event is handled inside, and the
  // loop ends when a message has been posted (the quit message at the latest).
  for (;;) {
    gui_flush_zombies();
    {
      std::lock_guard<std::mutex> lock(r.queue_mutex);
      if (!r.queue.empty()) {
        *lpMsg = r.queue.front();
        r.queue.pop_front();
        return lpMsg->message == WM_QUIT ? FALSE : TRUE;
      }
    }
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
  }
}

BOOL TranslateMessage(const MSG*) {
  return FALSE;
}  // keys already arrive as WM_CHAR

LRESULT DispatchMessageA(const MSG* lpMsg) {
  if (lpMsg == nullptr || !gui_live(lpMsg->hwnd)) return 0;
  return gui_send(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}

void PostQuitMessage(int nExitCode) {
  MSG m = {};
  m.message = WM_QUIT;
  m.wParam = static_cast<WPARAM>(static_cast<intptr_t>(nExitCode));
  m.time = now_ms();
  {
    std::lock_guard<std::mutex> lock(reg().queue_mutex);
    reg().queue.push_back(m);
  }
  if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance()) d->wakeUp();
}

// ---------------------------------------------------------------------------------------------
// Timers
// ---------------------------------------------------------------------------------------------

typedef void (*timer_proc_fn)(HWND, UINT, UINT_PTR, DWORD);

namespace {

// The clock timers keep: CLOCK_MONOTONIC, as the timerfd's.
int64_t monotonic_ns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// How far the wall clock (ftime's) is ahead of the monotonic one, ns.
int64_t wall_offset_ns() {
  timespec wall;
  clock_gettime(CLOCK_REALTIME, &wall);
  int64_t mono = monotonic_ns();
  return static_cast<int64_t>(wall.tv_sec) * 1000000000 + wall.tv_nsec - mono;
}

// Where a monotonic time falls within its millisecond of the wall clock, ns in [0, 1 ms).
int64_t wall_phase(int64_t t, int64_t offset) {
  int64_t p = (t + offset) % kMillisecond;
  return p < 0 ? p + kMillisecond : p;
}

// A tick time moved later, by less than a millisecond, to kTickPhase into a millisecond of
// the wall clock.
int64_t on_phase(int64_t t, int64_t offset) {
  int64_t shift = kTickPhase - wall_phase(t, offset);
  return t + (shift < 0 ? shift + kMillisecond : shift);
}

void run_timers();

// The system's timer, made once: a timerfd the loop watches. False when it cannot be had;
// the toolkit's timer is used then.
bool beat_fd_ready() {
  registry& r = reg();
  if (r.beat_fallback) return false;
  if (!r.beat_fd_tried) {
    r.beat_fd_tried = true;
    r.beat_fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    // A child made by fork shares the parent's timer, whose settings would then move both
    // processes' ticks: the child makes one of its own on first use.
    static bool forks_watched = false;
    if (!forks_watched) {
      forks_watched = true;
      pthread_atfork(nullptr, nullptr, [] {
        registry& child = reg();
        if (child.beat_fd >= 0) close(child.beat_fd);
        child.beat_fd = -1;
        child.beat_fd_tried = false;
        child.beat_armed_ns = 0;
        if (!child.beat_wake.isNull()) child.beat_wake->setEnabled(false);
        child.beat_wake.clear();
      });
    }
  }
  if (r.beat_fd < 0) return false;
  if (r.beat_wake.isNull()) {
    r.beat_wake =
        new QSocketNotifier(r.beat_fd, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(r.beat_wake.data(), &QSocketNotifier::activated, r.beat_wake.data(), [] {
      registry& reg_ = reg();
      uint64_t expiries = 0;
      ssize_t got = read(reg_.beat_fd, &expiries, sizeof expiries);  // empties it; EAGAIN is fine
      (void)got;
      reg_.beat_armed_ns = 0;
      run_timers();
    });
    r.beat_armed_ns = 0;
  }
  return true;
}

// Arms the layer's timer for the earliest tick due, or stops it when no timer runs. The
// system's timer wakes the loop at that very time; the toolkit's keeps whole milliseconds,
// rounded up, so a tick never comes before its time either way.
void arm_beat() {
  registry& r = reg();
  bool any = false;
  int64_t first = 0;
  for (HWND h : r.timed)
    for (const auto& [id, t] : h->timers)
      if (t.active && (!any || t.due_ns < first)) {
        first = t.due_ns;
        any = true;
      }
  if (beat_fd_ready()) {
    if (!r.beat.isNull()) r.beat->stop();
    if (any && first == r.beat_armed_ns) return;
    itimerspec when = {};
    if (any) {
      int64_t at = std::max<int64_t>(first, 1);  // 0 would stop it
      when.it_value.tv_sec = static_cast<time_t>(at / 1000000000);
      when.it_value.tv_nsec = static_cast<long>(at % 1000000000);
    }
    if (timerfd_settime(r.beat_fd, TFD_TIMER_ABSTIME, &when, nullptr) == 0) {
      r.beat_armed_ns = any ? first : 0;
      return;
    }
    // A timer that cannot be set leaves the ticks to the toolkit's from now on.
    r.beat_fallback = true;
    if (!r.beat_wake.isNull()) r.beat_wake->setEnabled(false);
  }
  if (!any) {
    if (!r.beat.isNull()) r.beat->stop();
    return;
  }
  if (r.beat.isNull()) {
    r.beat = new QTimer(QCoreApplication::instance());
    r.beat->setTimerType(Qt::PreciseTimer);
    r.beat->setSingleShot(true);
    QObject::connect(r.beat.data(), &QTimer::timeout, r.beat.data(), [] { run_timers(); });
  }
  int64_t wait_ns = std::max<int64_t>(0, first - monotonic_ns());
  int64_t wait_ms = std::min<int64_t>(INT_MAX, (wait_ns + kMillisecond - 1) / kMillisecond);
  r.beat->start(static_cast<int>(wait_ms));
}

// Ticks every timer that is due, oldest due first. Each timer's next tick is set, and the
// toolkit timer armed again, before any is handled: a tick that opens a modal loop leaves
// the other timers ticking inside it. Ticks missed by a late program are not made up, as
// the platform posts one WM_TIMER however late the thread is; the next stays on the beat.
void run_timers() {
  registry& r = reg();
  struct tick {
    int64_t due_ns;
    uint64_t order;
    HWND h;
    UINT_PTR id;
    uint64_t generation;
  };
  // A list of its own for each level of nesting (a tick may open a modal loop that ticks
  // again), kept from one wake-up to the next: a wake-up allocates nothing.
  static std::deque<std::vector<tick>> lists;
  static size_t depth = 0;
  if (lists.size() <= depth) lists.emplace_back();
  std::vector<tick>& ticks = lists[depth];
  ticks.clear();
  struct nesting {
    nesting() { ++depth; }
    ~nesting() { --depth; }
  } level;
  int64_t now = monotonic_ns();
  int64_t offset = wall_offset_ns();
  for (HWND h : r.timed) {
    if (!gui_live(h) || h->destroying) continue;
    for (auto& [id, t] : h->timers) {
      if (!t.active || t.due_ns > now) continue;
      ticks.push_back({t.due_ns, t.order, h, id, t.generation});
      t.due_ns += ((now - t.due_ns) / t.period_ns + 1) * t.period_ns;
      // The wall clock drifts against the monotonic one (and may be set): a tick that has
      // come near the edge of its millisecond is put back on phase.
      int64_t phase = wall_phase(t.due_ns, offset);
      if (phase < kTickPhaseLow || phase > kTickPhaseHigh) t.due_ns = on_phase(t.due_ns, offset);
    }
  }
  arm_beat();
  if (!ticks.empty()) ++r.timer_wakeups;
  std::sort(ticks.begin(), ticks.end(), [](const tick& a, const tick& b) {
    return a.due_ns != b.due_ns ? a.due_ns < b.due_ns : a.order < b.order;
  });
  for (const tick& k : ticks) {
    if (!gui_live(k.h) || k.h->destroying) continue;
    auto it = k.h->timers.find(k.id);
    if (it == k.h->timers.end() || !it->second.active || it->second.generation != k.generation ||
        it->second.running)
      continue;
    it->second.running = true;
    {
      gui_dispatch_guard guard;
      if (it->second.timer_proc != nullptr)
        reinterpret_cast<timer_proc_fn>(it->second.timer_proc)(k.h, WM_TIMER, k.id, now_ms());
      else
        gui_send(k.h, WM_TIMER, k.id, 0);
    }
    // The handler may have destroyed the window, which empties its timers.
    it = k.h->timers.find(k.id);
    if (it != k.h->timers.end()) it->second.running = false;
  }
}

// The first tick of a timer being set: one period from now, moved onto the beat of the
// oldest running timer whose period divides this one's or is divided by it. Timers of 10 ms
// and 50 ms thus wake the program together, not one after the other, for as long as both
// run. The move is later, by less than the shorter period, unless a beat lies less than a
// millisecond earlier: the platform's timers keep time in whole milliseconds at best, so
// two timers set within the same millisecond start together, and the second of the
// program's two timers, set just after the first, gets its first tick on time.
int64_t first_tick(HWND self, UINT_PTR self_id, int64_t period_ns, int64_t now) {
  int64_t due = now + period_ns;
  const tvx_timer* beat = nullptr;
  for (HWND h : reg().timed) {
    if (!gui_live(h) || h->destroying) continue;
    for (const auto& [id, t] : h->timers) {
      if (!t.active || (h == self && id == self_id)) continue;
      int64_t shorter = std::min(period_ns, t.period_ns);
      if (std::max(period_ns, t.period_ns) % shorter != 0) continue;
      if (beat == nullptr || t.order < beat->order) beat = &t;
    }
  }
  if (beat == nullptr) return on_phase(due, wall_offset_ns());
  int64_t step = std::min(period_ns, beat->period_ns);
  int64_t offset = (due - beat->due_ns) % step;  // beat->due_ns may lie on either side
  if (offset < 0) offset += step;
  if (offset < kTimerSameBeat) return due - offset;
  return due + (step - offset);
}

}  // namespace

UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, void* lpTimerFunc) {
  // Thread timers (no window) are not used by the system and not offered.
  if (!gui_live(hWnd) || hWnd->widget.isNull()) {
    SetLastError(kErrorInvalidWindowHandle);
    return 0;
  }
  UINT ms = std::max(kTimerMinimum, std::min(kTimerMaximum, uElapse));
  registry& r = reg();
  int64_t period = static_cast<int64_t>(ms) * kMillisecond;
  int64_t due = first_tick(hWnd, nIDEvent, period, monotonic_ns());
  // A second SetTimer of the id restarts it.
  tvx_timer& t = hWnd->timers[nIDEvent];
  t.timer_proc = lpTimerFunc;
  t.period_ns = period;
  t.due_ns = due;
  t.order = ++r.timers_set;
  ++t.generation;
  t.active = true;
  r.timed.insert(hWnd);
  arm_beat();
  return nIDEvent != 0 ? nIDEvent : 1;
}

BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent) {
  if (!gui_live(hWnd)) {
    SetLastError(kErrorInvalidWindowHandle);
    return FALSE;
  }
  auto it = hWnd->timers.find(uIDEvent);
  if (it == hWnd->timers.end() || !it->second.active) return FALSE;
  // Kept, not erased: KillTimer may come from inside the timer's own tick.
  it->second.active = false;
  ++it->second.generation;
  arm_beat();
  return TRUE;
}

void tvx_gui_set_toolkit_timer(bool toolkit) {
  registry& r = reg();
  r.beat_fallback = toolkit;
  if (!r.beat_wake.isNull()) r.beat_wake->setEnabled(!toolkit);
  if (!toolkit && r.beat_fd >= 0) {
    // The fd may hold an old expiry; it is set again from the timers' own times.
    itimerspec stop = {};
    timerfd_settime(r.beat_fd, TFD_TIMER_ABSTIME, &stop, nullptr);
    r.beat_armed_ns = 0;
  }
  arm_beat();
}

// ---------------------------------------------------------------------------------------------
// Window text and controls
// ---------------------------------------------------------------------------------------------

BOOL GetClientRect(HWND hWnd, LPRECT lpRect) {
  QWidget* w = gui_widget(hWnd);
  if (w == nullptr || lpRect == nullptr) {
    SetLastError(w == nullptr ? kErrorInvalidWindowHandle : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *lpRect = {0, 0, w->width(), w->height()};
  return TRUE;
}

HWND GetDlgItem(HWND hDlg, int nIDDlgItem) {
  if (!gui_live(hDlg)) {
    SetLastError(kErrorInvalidWindowHandle);
    return nullptr;
  }
  for (HWND c : hDlg->children)
    if (c->id == nIDDlgItem && gui_live(c)) return c;
  SetLastError(kErrorControlIdNotFound);
  return nullptr;
}

int GetWindowTextA(HWND hWnd, LPSTR lpString, int nMaxCount) {
  if (lpString == nullptr || nMaxCount <= 0) return 0;
  lpString[0] = '\0';
  if (!gui_live(hWnd)) {
    SetLastError(kErrorInvalidWindowHandle);
    return 0;
  }
  LRESULT n = gui_send(hWnd, WM_GETTEXT, static_cast<WPARAM>(nMaxCount),
                       reinterpret_cast<LPARAM>(lpString));
  if (n < 0 || n >= nMaxCount) return 0;
  return static_cast<int>(n);
}

int GetWindowTextLengthW(HWND hWnd) {
  if (!gui_live(hWnd)) {
    SetLastError(kErrorInvalidWindowHandle);
    return 0;
  }
  if (hWnd->kind == tvx_kind::custom || hWnd->kind == tvx_kind::dialog)
    return static_cast<int>(gui_from_cp949(hWnd->title.data(), hWnd->title.size()).size());
  return static_cast<int>(control_text(hWnd).size());
}

BOOL SetWindowTextA(HWND hWnd, LPCSTR lpString) {
  if (!gui_live(hWnd)) {
    SetLastError(kErrorInvalidWindowHandle);
    return FALSE;
  }
  static const char empty[] = "";
  const char* s = lpString != nullptr ? lpString : empty;
  return gui_send(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(s)) != 0 ? TRUE : FALSE;
}

BOOL CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck) {
  HWND b = GetDlgItem(hDlg, nIDButton);
  if (b == nullptr) return FALSE;
  gui_send(b, BM_SETCHECK, uCheck, 0);
  return TRUE;
}
