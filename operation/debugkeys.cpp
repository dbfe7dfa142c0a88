// debugkeys.cpp — the debug keys of Debug_Mode and the two motor frames.
#include "debugkeys.h"

static const BYTE Frame_Seed = 0x61;  // the check byte starts from it

// Writes are fire and forget: a port that is not open swallows them without a trace.
static void Send(Ui* ui, const BYTE* bytes, DWORD n) {
  DWORD written = 0;
  WriteFile(ui->hComm, bytes, n, &written, nullptr);
}

// A frame without payload: length 3, the letter and its check byte.
static void Send_Letter_Frame(Ui* ui, char letter) {
  BYTE frame[3] = {3, static_cast<BYTE>(letter), 0};
  frame[2] = static_cast<BYTE>(Frame_Seed ^ frame[1]);
  Send(ui, frame, 3);
}

int MotorOn(Ui* ui) {
  BYTE frame[5] = {5, 0x6D, 0x01, 0x64, 0};
  frame[4] = static_cast<BYTE>(Frame_Seed ^ frame[1] ^ frame[2] ^ frame[3]);
  Send(ui, frame, 5);
  return 0;
}

int MotorOff(Ui* ui) {
  BYTE frame[4] = {4, 0x6D, 0x73, 0};
  frame[3] = static_cast<BYTE>(Frame_Seed ^ frame[1] ^ frame[2]);
  Send(ui, frame, 4);
  return 0;
}

int Debug_Proc(GcodeData* gd, Coord* xyz, Ui* ui, HWND hWnd, STR* pStr) {
  char key = ui->KeyBuf[0];
  if (key == 'g') {
    GPas(gd, xyz, ui, hWnd, pStr);
    PrtStrInsert(hWnd, pStr, "g press");
  }
  if (key == 'i') {
    // Only the read position is rewound; the program file itself is not touched.
    gd->fp = 0;
    gd->close = 0;
    Send_Letter_Frame(ui, 'i');
    PrtStrInsert(hWnd, pStr, "i press");
  }
  if (key == 'w') {
    Send_Letter_Frame(ui, 'w');
    PrtStrInsert(hWnd, pStr, " w press");
  }
  if (key == 'p') PrtStrInsert(hWnd, pStr, " p press");
  if (key == 'c') trcoord(xyz, ui, hWnd, pStr);
  if (key == 'n') {
    xyz->x0 = xyz->xt;
    xyz->y0 = xyz->yt;
    xyz->z0 = xyz->zt;
  }
  if (key == 't') {
    const BYTE byte_t = 0x74;  // the single byte, with no frame around it
    Send(ui, &byte_t, 1);
  }
  if (key == 'm') MotorOn(ui);
  if (key == 's') MotorOff(ui);
  return 0;
}
