// vok.h — the hatch program generator, its input record and the generator panel's place.
#pragma once
#include "platform.h"

#define XW 720       // generator panel's left edge, client pixels
#define YW 250       // y of the panel's first row of number boxes, client pixels
#define X_Text 1001  // control id of the X length box
#define Y_plus 100   // control id of the Y(+) jog button
#define X_stop 101   // control id of the X(stop) button

// The generator panel's eight values, single precision, program length units.
struct Vok {
  float x;   // X length of the hatch
  float xs;  // X pitch at the start
  float xm;  // X pitch at the middle
  float xe;  // X pitch at the end
  float y;   // Y length of the hatch
  float ys;  // Y pitch at the start
  float ym;  // Y pitch at the middle
  float ye;  // Y pitch at the end
};

// Writes the hatch program "test.txt" from the record. Returns 1, or 0 when "test.txt"
// cannot be opened (nothing is written then).
int Vok_Proc(Vok* vok);
