// win32_test.h — what the Windows suites may ask of the Windows layer beyond the system's
// calls. For tests only.
#pragma once

// true selects the old way of repainting (as TARVEX_SLOW_PAINT=1 does): every repaint request
// goes to the platform as it is, so each tick repaints the whole main window and its
// controls. false (the default) narrows a whole-window request without erasing to what
// changed. Both show the same pixels.
void tvx_win32_set_slow_paint(bool slow);

// The one-byte reads that WaitCommInput has started, on every port, since the program began:
// a thread that polls an idle port starts one, and its empty polls start no more.
LONG tvx_win32_wait_reads_started();
