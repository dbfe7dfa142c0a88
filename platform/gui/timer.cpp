// timer.cpp — window timers: every one on one precise system timer the loop watches, ticking
// on a common beat, a quarter of a millisecond into the wall clock's millisecond.
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <pthread.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <deque>
#include <set>

#include "gui_internal.h"
#include "gui_test.h"

namespace {

// Timers run at least this often apart and at most this long (the platform's own limits).
constexpr UINT kTimerMinimum = 10;
constexpr UINT kTimerMaximum = 0x7fffffff;
constexpr int64_t kMillisecond = 1000000;  // ns
// A timer set less than this after a beat of another starts on that beat.
constexpr int64_t kTimerSameBeat = kMillisecond;
// Ticks fall this far into a millisecond of the wall clock, which the program reads in whole
// milliseconds (ftime) to time its ticks: a tick that came at the edge of a millisecond
// would read as 9 or 11 ms by turns, however steady it is. One that drifts out of
// [low, high] is put back.
constexpr int64_t kTickPhase = 250000;      // ns
constexpr int64_t kTickPhaseLow = 100000;   // ns
constexpr int64_t kTickPhaseHigh = 600000;  // ns

typedef void (*timer_proc_fn)(HWND, UINT, UINT_PTR, DWORD);

// Window timers (GUI thread): the windows that have any, the timer that wakes the loop for
// the earliest tick, and a count that orders them by when they were set.
struct timer_state {
  std::set<HWND> timed;
  QPointer<QTimer> beat;                // the toolkit's timer, when the system's cannot be had
  int beat_fd = -1;                     // the system's timer: a monotonic timerfd
  bool beat_fd_tried = false;           // timerfd_create has been called
  bool beat_fallback = false;           // tests: the toolkit's timer even when the fd works
  QPointer<QSocketNotifier> beat_wake;  // the loop's watch on beat_fd
  int64_t beat_armed_ns = 0;            // when beat_fd is set to expire; 0: not set
  // In a child made by fork: beat_wake is the parent's watch, on a descriptor the child has
  // closed. Set by the fork handler, which may touch nothing of the toolkit.
  bool beat_wake_stale = false;
  uint64_t timers_set = 0;
  unsigned long timer_wakeups = 0;  // times run_timers found a timer due
};

timer_state& reg() {
  static timer_state* r = new timer_state;  // lives as long as the process
  return *r;
}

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
// A forked child's first use of the timers stops the watch that came from its parent, on a
// descriptor the child has closed.
void retire_stale_watch(timer_state& r) {
  if (!r.beat_wake_stale) return;
  r.beat_wake_stale = false;
  if (!r.beat_wake.isNull()) r.beat_wake->setEnabled(false);
  r.beat_wake.clear();
}

bool beat_fd_ready() {
  timer_state& r = reg();
  retire_stale_watch(r);
  if (r.beat_fallback) return false;
  if (!r.beat_fd_tried) {
    r.beat_fd_tried = true;
    r.beat_fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    // A child made by fork shares the parent's timer, whose settings would then move both
    // processes' ticks: the child makes one of its own on first use. The toolkit forks from
    // a thread of its own (to start a helper program), and after fork in a threaded process
    // only async-signal-safe work is allowed until exec: the handler closes the descriptor
    // and clears plain fields, nothing more.
    static bool forks_watched = false;
    if (!forks_watched) {
      forks_watched = true;
      pthread_atfork(nullptr, nullptr, [] {
        timer_state& child = reg();
        if (child.beat_fd >= 0) close(child.beat_fd);
        child.beat_fd = -1;
        child.beat_fd_tried = false;
        child.beat_armed_ns = 0;
        child.beat_wake_stale = true;
      });
    }
  }
  if (r.beat_fd < 0) return false;
  if (r.beat_wake.isNull()) {
    r.beat_wake =
        new QSocketNotifier(r.beat_fd, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(r.beat_wake.data(), &QSocketNotifier::activated, r.beat_wake.data(), [] {
      timer_state& reg_ = reg();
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
  timer_state& r = reg();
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
  timer_state& r = reg();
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
        reinterpret_cast<timer_proc_fn>(it->second.timer_proc)(k.h, WM_TIMER, k.id, gui_now_ms());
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
  timer_state& r = reg();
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
  timer_state& r = reg();
  retire_stale_watch(r);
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

int64_t tvx_gui_timer_armed_ns() {
  return reg().beat_armed_ns;
}

unsigned long tvx_gui_timer_wakeups() {
  return reg().timer_wakeups;
}

void gui_forget_timers(HWND h) {
  h->timers.clear();
  reg().timed.erase(h);
}
