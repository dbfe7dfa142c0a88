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

// What Vok_Proc did. Whenever the new program is not written whole, "test.txt" stays as it
// was.
constexpr int Vok_Written = 1;      // "test.txt" holds the new program
constexpr int Vok_Not_Written = 0;  // the program could not be written (no room, no access)
constexpr int Vok_Held = -1;        // "test.txt" is held open, as the program file is
constexpr int Vok_Refused = -2;     // a number has no form the program reader reads
constexpr int Vok_Too_Many = -3;    // a phase has more strokes than a program may hold

// Writes the hatch program "test.txt" from the record. Every number is written in the
// program reader's own form, nine characters at most; a program with a number that does
// not fit is refused, and that number goes to *refused when refused is given.
int Vok_Proc(Vok* vok, double* refused = nullptr);
