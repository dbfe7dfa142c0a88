// window_expect.h — what both window suites expect of the main window, whichever platform
// runs it: its 29 controls, the bytes of an axis group, the worked example's program, and the
// panes' lines read under the lock.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "tarvex.h"

namespace tvx_test {

// --- The controls ---------------------------------------------------------------------------
enum Kind { Check, Number, Push, Command };

struct Row {
  int id;
  Kind kind;
  const char* caption;  // CP949 bytes as GetWindowTextA gives them
  int x, y, w, h;       // client position and size, pixels
};

// The creation order of the main window's controls.
constexpr Row kRows[] = {
    {22, Check, "X\xC8\xB0\xBC\xBA", 720, 220, 80, 20},  // "X활성"
    {23, Check, "Y\xC8\xB0\xBC\xBA", 870, 220, 80, 20},  // "Y활성"
    {1001, Number, "", 770, 250, 60, 20},
    {15, Number, "", 770, 280, 60, 20},
    {16, Number, "", 770, 310, 60, 20},
    {17, Number, "", 770, 340, 60, 20},
    {24, Push, "Generate", 720, 370, 100, 25},
    {18, Number, "", 920, 250, 60, 20},
    {19, Number, "", 920, 280, 60, 20},
    {20, Number, "", 920, 310, 60, 20},
    {21, Number, "", 920, 340, 60, 20},
    {25, Push, "Run", 920, 370, 100, 25},
    {26, Push, "Open", 820, 370, 100, 25},
    {27, Push, "Stop", 920, 395, 100, 25},
    {0, Push, "X(+)", 720, 20, 100, 25},
    {100, Push, "Y(+)", 820, 20, 100, 25},
    {2, Push, "Z(+)", 920, 20, 100, 25},
    {3, Push, "X(-)", 720, 50, 100, 25},
    {4, Push, "Y(-)", 820, 50, 100, 25},
    {5, Push, "Z(-)", 920, 50, 100, 25},
    {101, Push, "X(stop)", 720, 80, 100, 25},
    {7, Push, "Y(stop)", 820, 80, 100, 25},
    {8, Push, "Z(stop)", 920, 80, 100, 25},
    {9, Push, "Open", 720, 110, 100, 25},
    {10, Push, "Run", 820, 110, 100, 25},
    {11, Push, "Wait", 920, 110, 100, 25},
    {12, Push, "Origin", 720, 140, 100, 25},
    {14, Push, "Origin(Z)", 820, 140, 100, 25},
    {13, Command, "", 920, 170, 100, 25},
};
static_assert(sizeof kRows / sizeof kRows[0] == 29, "the main window has 29 controls");

// --- The board's traffic --------------------------------------------------------------------
// Bytes in the board log's lower-case hex.
inline std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (unsigned char c : bytes) {
    s.push_back(digits[c >> 4]);
    s.push_back(digits[c & 15]);
  }
  return s;
}

// One field of an axis group: its text padded with NULs to its fixed width (bytes).
inline std::string Pad(const char* text, size_t width) {
  std::string f(text);
  f.resize(width, '\0');
  return f;
}

// The group with which an axis stop ends a jog, in the board log's hex: X, the jog feed's
// period, towards lower values, 0 steps.
inline std::string JogStopGroup() {
  return Hex(Pad("i0/n", 4) + Pad("t7/n", 7) + Pad("r1/n", 4) + Pad("s0/n", 15));
}

// The zero-move burst at the jog's feed (82) with no acceleration set, as Origin sends it
// after a jog: half steps, timer values, divisors, directions, the transfer's end (48 bytes).
inline std::string JogFeedBurst() {
  return std::string("3373790a") + "3374790a" + "3375610a" +  // half steps
         "3378640a" + "3379640a" + "337a640a" +               // timer values
         "0c62000100000000000100030a" +                       // divisors
         "0664000000050a" +                                   // directions
         "0370110a";                                          // the transfer's end
}

// --- The worked example ---------------------------------------------------------------------
// The hatch program of x 10, xs 1, xm 2, xe 1, y 6, ys 1, ym 1.5, ye 1.
inline std::string WorkedExample() {
  const char* lines[] = {
      "N1 G01 Z-1.5 F600.",    "N1 G01 X0. Y0.",
      "N1 G01 X0. Y6.",        "N1 G01 X1.3333 Y6.",
      "N1 G01 X1.3333 Y0.",    "N1 G01 X3. Y0.",
      "N1 G01 X3. Y0.",        "N1 G01 X3. Y6.",
      "N1 G01 X5. Y6.",        "N1 G01 X5. Y0.",
      "N1 G01 X7.3333 Y0.",    "N1 G01 X7.333 Y0.000",
      "N1 G01 X7.333 Y6.000",  "N1 G01 X9.000 Y6.000",
      "N1 G01 X9.000 Y0.000",  "N1 G01 X10.333 Y0.000",
      "N1 G01 X10.333 Y0.000", "N1 G01 X10.333 Y6.000",
      "N1 G01 X11.333 Y6.000", "N1 G01 X11.333 Y0.000",
      "N1 G01 X12.000 Y0.000", "N1 G01 X0.000 Y0.000",
      "N1 G01 X10.000 Y0.000", "N1 G01 X10.000 Y1.250",
      "N1 G01 X0.000 Y1.250",  "N1 G01 X0.000 Y2.750",
      "N1 G01 X0.000 Y2.750",  "N1 G01 X10.000 Y2.750",
      "N1 G01 X10.000 Y4.500", "N1 G01 X0.000 Y4.500",
      "N1 G01 X10.000 Y4.500", "N1 G01 X10.000 Y5.750",
      "N1 G01 X0.000 Y5.750",  "N1 G01 X0.000 Y6.750",
      "N1 G01 X0.000 Y6.750",  "N1 G01 X10.000 Y6.750",
      "N1 G01 X10.000 Y7.500", "N1 M02",
  };
  std::string s;
  for (const char* l : lines) s += std::string(l) + " \n";
  return s;
}

// --- The panes ------------------------------------------------------------------------------
// A pane's lines in order, read under the lock the receive thread writes them under.
inline std::vector<std::string> Lines(STR* pane) {
  std::vector<std::string> out;
  EnterCriticalSection(&crit);
  for (int i = 0; i < pane->head && i < StrMax; i++) out.push_back(pane->Str[i]);
  LeaveCriticalSection(&crit);
  return out;
}

inline std::string LastLine(STR* pane) {
  std::vector<std::string> l = Lines(pane);
  return l.empty() ? "" : l.back();
}

// True when the pane's lines end with `tail`.
inline bool EndsWith(STR* pane, const std::vector<std::string>& tail) {
  std::vector<std::string> l = Lines(pane);
  if (l.size() < tail.size()) return false;
  return std::equal(tail.begin(), tail.end(), l.end() - static_cast<long>(tail.size()));
}

}  // namespace tvx_test
