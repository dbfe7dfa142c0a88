// gui_test.h — test hooks of the window layer: the toolkit without main(), dialogs that answer
// themselves, the widget behind a handle and the composed picture.
//
// Only tests include this header (tests may use Qt; the system's code never does). Every call
// runs on the window (GUI) thread unless it says otherwise.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform.h"

class QWidget;
class QImage;

// Creates the QApplication when none exists yet (with argv {"tarvex"}; QT_QPA_PLATFORM is
// respected, tests set it to "offscreen"). Returns false only when no application could be
// made. Every window call of the layer also makes one on demand, so tests that build their
// own QApplication first need not call this.
bool tvx_gui_ensure_app();

// Runs the toolkit's events (timers, input, paints, queued repaints) for about ms
// milliseconds, then returns. Messages posted to our own queue stay queued.
void tvx_gui_pump(int ms);

// How many times the layer's timer has woken to tick window timers since start: ticks
// that report the same count came in one wake-up.
unsigned long tvx_gui_timer_wakeups();
// true ticks window timers from the toolkit's timer (whole milliseconds), as when the
// system's precise one cannot be had; false (the default) from the system's.
void tvx_gui_set_toolkit_timer(bool toolkit);
// The time the system's timer is set to wake the loop for the next tick, on CLOCK_MONOTONIC,
// ns; 0 while it is not set (no timer runs, or the toolkit's timer ticks them).
int64_t tvx_gui_timer_armed_ns();

// The widget behind a window handle: the main window's own widget, a control's QPushButton,
// QCheckBox or QLineEdit, a dialog's top-level widget. nullptr for a null, destroyed or
// unknown handle. Use it for QTest::mouseClick / keyClicks.
QWidget* tvx_widget_of(HWND hWnd);
// The handle of a widget made by the layer; nullptr for any other widget.
HWND tvx_hwnd_of(const QWidget* widget);

// The style bits a window was made with (WS_* and its class's own); 0 for a dead handle.
DWORD tvx_window_style(HWND hWnd);
// A window's child windows in creation order; empty for a dead handle.
std::vector<HWND> tvx_child_windows(HWND hWnd);

// Every live top-level window (main windows and dialogs), oldest first.
std::vector<HWND> tvx_top_level_windows();
// The newest live dialog built from template resource id (101 for the settings dialog);
// nullptr when none is open.
HWND tvx_find_dialog(int template_id);

// The composed picture of a window's client area, as the screen would show it: the window
// is rendered (WM_PAINT through BeginPaint/EndPaint, then the child controls) into a
// client-sized RGB32 image. A null image for an unknown handle.
QImage tvx_grab_window(HWND hWnd);
// A deep copy of a bitmap made by CreateCompatibleBitmap (RGB32); a null image for a null,
// deleted or stock bitmap.
QImage tvx_bitmap_image(HBITMAP hBitmap);

// --- The way of drawing -----------------------------------------------------------------------
// true selects the old way of drawing and showing (as TARVEX_SLOW_PAINT=1 does): every text
// through the text engine, every repaint request repainting its whole area with WM_PAINT
// from the widget's paint event. false (the default) uses the glyph cache and shows only the
// parts of a window's surface that changed. Both give the same pixels.
void tvx_gui_set_slow_paint(bool slow);
// true makes every allocation of the glyph cache and of a surface's damage record fail from
// now on, as if memory had run out (the glyph cache is emptied first); false ends that.
// Surfaces made while it is on are shown the slow way for as long as they live.
void tvx_gui_fail_allocations(bool fail);

// --- Dialogs that answer themselves -----------------------------------------------------------
// Every message box and file dialog opened from now on closes itself after ms milliseconds
// (a message box is accepted with OK; a file dialog is answered as set below). ms < 0 turns
// this off (the default). The environment variable TARVEX_AUTOCLOSE_DIALOGS=ms sets the
// starting value when the first dialog opens, so whole-program runs do not hang either.
void tvx_set_autoclose_dialogs(int ms);

// How auto-closed file dialogs answer: a non-empty UTF-8 path is chosen (as if typed and
// accepted; it need not exist); an empty path cancels. The default is to cancel.
void tvx_set_file_dialog_answer(const std::string& utf8_path);

// Called on the GUI thread when a message box opens, with its caption and text (UTF-8); an
// empty function removes the hook. Lets a test record "Checkbox Selected" and the like.
void tvx_set_message_box_hook(
    std::function<void(const std::string& caption_utf8, const std::string& text_utf8)> hook);

// Called on the GUI thread when a file dialog opens, with its Qt filter strings (in order)
// and the preselected one. An empty function removes the hook.
void tvx_set_file_dialog_hook(
    std::function<void(const std::vector<std::string>& filters_utf8, int selected_index)> hook);

// How many message boxes and file dialogs have been opened since the start of the process.
int tvx_message_box_count();
int tvx_file_dialog_count();
