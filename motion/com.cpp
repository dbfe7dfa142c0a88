// com.cpp — opening the serial port to the board with its fixed line settings.
#include <cstring>

#include "com.h"

// Reports the system's text for the last error as one pane line, as the system gives it
// (line break included); the pane keeps its first 49 characters.
static void report_last_error(HWND hWnd, STR* pStr) {
  char* text = NULL;
  const DWORD err = GetLastError();
  const DWORD n = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      NULL, err, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), (LPSTR)&text, 0, NULL);
  if (n != 0 && text != NULL) PrtStrInsert(hWnd, pStr, text);
  if (text != NULL) LocalFree(text);
}

HANDLE OpenCommPort(int baud, int port, HWND hWnd, STR* pStr) {
  char path[50];
  wsprintfA(path, "\\\\.\\COM%d", port);
  HANDLE h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL);
  if (h == INVALID_HANDLE_VALUE) {
    report_last_error(hWnd, pStr);
    return INVALID_HANDLE_VALUE;
  }
  // Reported before the set-up, so the line stands even when the settings are refused.
  char line[50];
  wsprintfA(line, "COM(%d) Opened", port);
  PrtStrInsert(hWnd, pStr, line);

  // Steps before the final SetCommState are not checked: that one decides.
  SetCommMask(h, EV_RXCHAR);
  SetupComm(h, 4096, 4096);
  PurgeComm(h, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);

  COMMTIMEOUTS timeouts;
  memset(&timeouts, 0, sizeof timeouts);
  timeouts.ReadIntervalTimeout = 0xFFFF;  // 65535 ms, not MAXDWORD
  timeouts.ReadTotalTimeoutMultiplier = 0;
  timeouts.ReadTotalTimeoutConstant = 10;
  timeouts.WriteTotalTimeoutMultiplier = 1;
  timeouts.WriteTotalTimeoutConstant = 1000;
  SetCommTimeouts(h, &timeouts);

  DCB dcb;
  memset(&dcb, 0, sizeof dcb);
  dcb.DCBlength = sizeof(DCB);
  GetCommState(h, &dcb);
  dcb.BaudRate = (DWORD)baud;
  dcb.fBinary = 1;
  dcb.fParity = 0;
  dcb.fOutxCtsFlow = 0;
  dcb.fOutxDsrFlow = 0;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  dcb.fDsrSensitivity = 0;
  dcb.fTXContinueOnXoff = 0;
  dcb.fOutX = 0;
  dcb.fInX = 0;
  dcb.fErrorChar = 0;
  dcb.fNull = 0;
  dcb.fRtsControl = RTS_CONTROL_ENABLE;
  dcb.fAbortOnError = 0;
  dcb.fDummy2 = 0;
  dcb.wReserved = 0;
  dcb.wReserved1 = 0;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;

  PurgeComm(h, PURGE_TXCLEAR | PURGE_RXCLEAR);
  if (!SetCommState(h, &dcb)) {
    CloseHandle(h);
    return INVALID_HANDLE_VALUE;
  }
  return h;
}
