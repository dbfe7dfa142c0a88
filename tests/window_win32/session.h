// session.h — the real main window of the Windows program inside the test process, driven
// through its messages: WinMain runs on a thread of its own, the test sends it what the
// operator's clicks and keys would send, and reads the shared records under the lock.
//
// One session per test program run: WinMain starts the receive thread and opens the port,
// which stay until the process ends (the Wine runner runs each case in a process of its
// own). The emulated board, when the test has one, is on COM4; the runner names its log in
// TARVEX_BOARD_LOG.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "mainwnd.h"
#include "tarvex.h"
#include "test_files.h"
#include "window_expect.h"

namespace ws {

// --- Files --------------------------------------------------------------------------------------
// A fresh directory, removed with its files when the object goes; the file helpers and the
// settings file's bytes. The same on both platforms.
using tvx_test::RangeBytes;
using tvx_test::ReadFile;  // empty when it cannot be read
using tvx_test::TempDir;
using tvx_test::WriteFile;

// --- The emulated board -------------------------------------------------------------------------
// The board the runner started on COM4; ok() is false when the test has none.
// Log() gives the JSON lines so far, Items(kind) those of one kind.
class Board : public tvx_test::BoardLog {
 public:
  Board();
  bool ok() const { return !log_.empty(); }
  bool WaitItems(const char* kind, size_t n, int limit_ms) const;
};

// The raw text of one field of a JSON line (strings without their quotes); empty if absent.
using tvx_test::Field;

// --- The session --------------------------------------------------------------------------------
// Starts WinMain in dir and waits until start-up has reached its message loop. The
// destructor closes the window (WM_CLOSE) and waits for WinMain to return.
class Session {
 public:
  explicit Session(const std::string& dir);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  bool ok() const { return started_; }
  // WM_CLOSE now; true when WinMain returned within limit_ms. Its return value in *code.
  bool Close(int limit_ms, int* code);

 private:
  bool started_ = false;
  bool closed_ = false;
  std::string old_dir_;
};

// Pred polled until it holds; false when limit_ms, and at least Wait_Floor_ms, passed first.
// A wait asserts that something comes, never how soon: limit_ms is what a quiet machine
// needs, and a loaded one may take many times that. Pred runs on the test's thread, so it
// reads shared records through the helpers below.
constexpr int Wait_Floor_ms = 30000;
bool WaitFor(const std::function<bool()>& pred, int limit_ms);

// What the window thread takes from its queue, counted by message hooks on that thread for
// as long as a Watch lives (one at a time): the two ticks, the paints of the main window and
// of the other windows, the test's markers, and the frame paints (WM_NCPAINT) sent to the
// main window. on_taken, when set, also sees each message taken, on the window thread.
struct Taken {
  LONG machine_ticks, display_ticks, main_paints, other_paints, markers, main_frames;
};
class Watch {
 public:
  explicit Watch(std::function<void(const MSG&)> on_taken = nullptr);
  ~Watch();
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;
  bool ok() const { return hook_ != nullptr; }
  Taken Now() const;  // the counts so far
  void Reset();       // all counts back to 0

 private:
  HHOOK hook_ = nullptr;
  HHOOK sent_hook_ = nullptr;
};

// With a Watch living: waits (bounded) until the window thread has taken n more ticks of
// the timer (Timer_Machine or Timer_Display) from its queue.
bool WaitTicks(UINT_PTR timer, LONG n);
// With a Watch living: posts a marker to the main window and waits (bounded) until the
// window thread has taken it, and so everything any thread posted to it before (a repaint
// asked for from another thread among them).
bool FlushPosted();

// A pane's lines in order, read under the lock; its last; whether they end with a tail.
using tvx_test::EndsWith;
using tvx_test::LastLine;
using tvx_test::Lines;
// Runs f with the lock held.
void Locked(const std::function<void()>& f);
// Waits (bounded) until the receive thread has begun its second poll: it is polling the port
// now.
bool WaitReceiveThreadPolling();

// What the operator's input sends: a button's WM_COMMAND, keys as WM_CHAR to the main
// window, the text of an edit control (its EN_CHANGE follows).
void Click(int id);
void TypeToWindow(const char* text);
void SetText(int id, const char* text);

}  // namespace ws
