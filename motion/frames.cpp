// frames.cpp — the command frames of the zero-move burst and their senders.
#include <cstdlib>
#include <cstring>

#include "trcoord.h"

// Fire and forget: the board's link gives no result worth acting on at this point.
static void send_bytes(Ui* ui, const unsigned char* bytes, DWORD n) {
  DWORD written = 0;
  WriteFile(ui->hComm, bytes, n, &written, NULL);
}

// 0x61 exclusive-or every byte from the command letter up to the one before the check byte.
static unsigned char check_byte(const unsigned char* frame, int check_at) {
  unsigned char c = 0x61;
  for (int i = 1; i < check_at; i++) c ^= frame[i];
  return c;
}

// The quotient and remainder of a division by 256, each cut to its low 8 bits (unsigned, so
// a count past 65535 or below 0 is cut, never overflowed).
static unsigned char low8(int v) {
  return (unsigned char)((unsigned)v & 0xFFu);
}

int trdir(Coord* co, Ui* ui, HWND hWnd, STR* pStr) {
  (void)hWnd;
  (void)pStr;
  unsigned char f[7] = {0x06, 'd', 0, 0, 0, 0, 0x0A};
  f[2] = co->tx - co->x0 > 0 ? 1 : 0;
  f[3] = co->ty - co->y0 > 0 ? 1 : 0;
  f[4] = co->tz - co->z0 > 0 ? 1 : 0;
  f[5] = check_byte(f, 5);
  send_bytes(ui, f, sizeof f);
  return 0;
}

int trp(Ui* ui, HWND hWnd, STR* pStr) {
  (void)hWnd;
  (void)pStr;
  const unsigned char f[4] = {0x03, 'p', 0x11, 0x0A};
  send_bytes(ui, f, sizeof f);
  return 0;
}

// One digit-length half-step frame; its last character is fixed, not a check byte.
static void send_half_step(Ui* ui, int* steps, unsigned char letter, unsigned char fixed) {
  const int n = *steps / 2;
  *steps = n;  // the record keeps the halved count
  const div_t qr = div(n, 256);
  unsigned char f[6];
  DWORD len;
  if (n == 0) {
    const unsigned char g[4] = {'3', letter, fixed, 0x0A};
    memcpy(f, g, sizeof g);
    len = 4;
  } else if (qr.quot == 0) {
    const unsigned char g[5] = {'4', letter, low8(qr.rem), fixed, 0x0A};
    memcpy(f, g, sizeof g);
    len = 5;
  } else {
    const unsigned char g[6] = {'5', letter, low8(qr.quot), low8(qr.rem), fixed, 0x0A};
    memcpy(f, g, sizeof g);
    len = 6;
  }
  send_bytes(ui, f, len);
}

int trstep2(Coord* co, Ui* ui, HWND hWnd, STR* pStr) {
  (void)hWnd;
  (void)pStr;
  send_half_step(ui, &co->x_step, 's', 'y');
  send_half_step(ui, &co->y_step, 't', 'y');
  send_half_step(ui, &co->z_step, 'u', 'a');
  return 0;
}

// Signed 8-bit reading of a frame byte, -128 to 127.
static int as_signed8(unsigned char b) {
  return b > 127 ? b - 256 : b;
}

int trx_time4(Coord* co, Ui* ui, HWND hWnd, STR* pStr) {
  // One buffer for the three frames, zeroed once: a 4-byte frame leaves what a longer one
  // before it put in byte 4, and the report shows it.
  unsigned char f[7];
  memset(f, 0, sizeof f);
  const int values[3] = {co->x_time[0], co->y_time[0], co->z_time[0]};
  const unsigned char letters[3] = {'x', 'y', 'z'};
  for (int axis = 0; axis < 3; axis++) {
    const int v = values[axis];
    f[1] = letters[axis];
    if (v == 0) {
      f[0] = '3';
      f[2] = 'd';
      f[3] = 0x0A;
      send_bytes(ui, f, 4);
    } else {
      f[0] = '4';
      f[2] = low8(div(v, 256).rem);
      f[3] = 'd';
      f[4] = 0x0A;
      send_bytes(ui, f, 5);
    }
  }
  char line[64];
  wsprintfA(line, "tc = (%d)(%d)(%d)", as_signed8(f[2]), as_signed8(f[3]), as_signed8(f[4]));
  PrtStrInsert(hWnd, pStr, line);
  return 0;
}

int trdivide2(Coord* co, Ui* ui, HWND hWnd, STR* pStr) {
  unsigned char f[13];
  f[0] = 0x0C;
  f[1] = 'b';
  const int divisors[3] = {co->x_divide, co->y_divide, co->z_divide};
  for (int axis = 0; axis < 3; axis++) {
    const div_t qr = div(divisors[axis], 256);
    f[2 + 3 * axis] = low8(qr.quot);
    f[3 + 3 * axis] = low8(qr.rem);
    f[4 + 3 * axis] = low8(divisors[axis] / 32);
  }
  f[11] = check_byte(f, 11);
  f[12] = 0x0A;
  send_bytes(ui, f, sizeof f);

  char line[160];
  wsprintfA(line, "di = (%d)(%d)(%d)", co->x_divide, co->y_divide, co->z_divide);
  PrtStrInsert(hWnd, pStr, line);
  wsprintfA(line, "di = (%d)(%d)(%d)(%d)(%d)(%d)(%d)(%d)(%d)", f[2], f[3], f[4], f[5], f[6], f[7],
            f[8], f[9], f[10]);
  PrtStrInsert(hWnd, pStr, line);
  return 0;
}

int trcoord5(Coord* co, Ui* ui, HWND hWnd, STR* pStr) {
  trstep2(co, ui, hWnd, pStr);
  trx_time4(co, ui, hWnd, pStr);
  trdivide2(co, ui, hWnd, pStr);
  trdir(co, ui, hWnd, pStr);
  trp(ui, hWnd, pStr);
  PrtStrInsert(hWnd, pStr, "Trans Coord");
  return 0;
}
