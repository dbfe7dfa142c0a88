// com.h — the serial port and the link record shared by the window, sequencer and receive thread.
#pragma once
#include "platform.h"
#include "prtstr.h"

// What the window thread, the block sequencer and the receive thread share about the link.
struct Ui {
  char KeyBuf[1];        // the last character typed to the main window
  HANDLE hComm;          // write side of the port; null until a port has opened
  int ConfirmSet;        // 1 when the segment has been confirmed
  int ConfirmWaitCount;  // set to 0 by the receive thread; nothing reads it
};

// Opens serial port number `port` at `baud` with the fixed line settings, reporting into
// pStr. Returns the open handle, or INVALID_HANDLE_VALUE.
HANDLE OpenCommPort(int baud, int port, HWND hWnd, STR* pStr);
