// session.h — runs the real main window headless in a child process and drives it with real
// Qt input: fixture directories, the emulated board, panes, clicks and keys.
//
// One program start per test: WinMain starts the receive thread, opens the port exclusively
// and never lets either go, so every session runs in a process of its own (forked from the
// test, which waits for it with a bound). Inside the session the script runs in the message
// loop; timers, paints and dialogs go on while it pumps events.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "mainwnd.h"
#include "tarvex.h"
#include "test_files.h"
#include "window_expect.h"

class QWidget;

namespace wt {

// ThreadSanitizer suppressions for the toolkit's uninstrumented libraries, also handed to
// the program when a test starts the executable.
constexpr const char* kToolkitSuppressions =
    "called_from_lib:libQt6Core.so.6\n"
    "called_from_lib:libQt6Gui.so.6\n"
    "called_from_lib:libQt6Widgets.so.6\n";

// --- Files --------------------------------------------------------------------------------------
// A fresh directory, removed with its files when the object goes; the file helpers and the
// settings file's bytes. The same on both platforms.
using tvx_test::RangeBytes;
using tvx_test::ReadFile;  // empty when it cannot be read
using tvx_test::TempDir;
using tvx_test::WriteFile;
bool FileExists(const std::string& path);
// The examples' three line files, copied into dir.
void CopyLineFiles(const std::string& dir);

// --- The emulated board -------------------------------------------------------------------------
// A running boardsim with its log in a file; stopped (SIGTERM) when the object goes. With
// TARVEX_KEEP_BOARD_LOG=path in the environment the log is copied there at that point.
class Board : public tvx_test::BoardLog {
 public:
  // mode: "now", "timed" or "never".
  Board(const std::string& dir, const std::string& name, const char* mode = "now");
  ~Board();
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;
  bool ok() const { return !pty_.empty(); }
  const std::string& pty() const { return pty_; }
  // Log() gives the JSON lines logged so far, Items(kind) those of one kind.
  // Waits until at least n items of the kind have been logged; false after limit_ms.
  bool WaitItems(const char* kind, size_t n, int limit_ms) const;

 private:
  pid_t pid_ = -1;
  std::string pty_;
};

// The value of a field of one JSON line as its raw text (strings without their quotes);
// empty when the line has no such field.
using tvx_test::Field;

// --- Sessions -----------------------------------------------------------------------------------
struct Setup {
  std::string dir;                                       // the working directory
  std::vector<std::pair<std::string, std::string>> env;  // e.g. {"TARVEX_COM4", pty}
  int limit_s = 150;                                     // the whole session, seconds
};

// Starts the program in a child process: the environment and working directory of `s`,
// WinMain up to its message loop, then `script` inside the loop, then WM_CLOSE and the end
// of WinMain. Failures inside the child fail the calling test; so does a child that dies or
// overruns its limit.
void RunSession(const Setup& s, const std::function<void()>& script);

// --- Inside a session ---------------------------------------------------------------------------
// Runs events (both ticks, paints, queued repaints) for about ms milliseconds.
void Pump(int ms);
// Pumps until pred holds; false when limit_ms, and at least Wait_Floor_ms, passed first.
// A wait asserts that something comes, never how soon: limit_ms is what a quiet machine
// needs, and a loaded one may take many times that.
constexpr int Wait_Floor_ms = 30000;
bool WaitFor(const std::function<bool()>& pred, int limit_ms);

// Pumps until the machine tick has read the wall clock n more times, each time a tick of its
// own; false when they did not come (within Wait_Floor_ms).
bool WaitMachineTicks(int n);

// Pumps until a display tick has composed the picture after now (the first one when there is
// no picture yet); false when none came (within Wait_Floor_ms).
bool WaitDisplayTick();

// A pane's lines in order (read under crit), its last, and whether they end with a tail.
using tvx_test::EndsWith;
using tvx_test::LastLine;
using tvx_test::Lines;

QWidget* MainWidget();
QWidget* ControlWidget(int id);
// A left click at a client position of the main window, on the control found there.
// False when no control is there.
bool ClickAt(int x, int y);
// A left click on the middle of control `id`.
bool Click(int id);
// Keys typed to the main window itself, and into an edit control of the main window.
void TypeToWindow(const char* text);
void TypeInto(int id, const char* text);

// Reads the shared records under crit.
int ConfirmSet();
void SetConfirmSet(int v);
HANDLE ReadHandle();  // hComm
// Pumps until the receive thread has begun its second poll: it is polling the port now.
bool WaitReceiveThreadPolling();

}  // namespace wt
