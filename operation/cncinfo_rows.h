// cncinfo_rows.h — the information panel's texts and where they go, built before drawing.
#pragma once
#include "gpas.h"
#include "trcoord.h"

constexpr int CncRowCount = 25;  // texts of the panel, in drawing order

struct CncRow {
  int x, y;        // where the text is drawn, client pixels
  char text[256];  // the text, terminated
};

// Tidies the machine record as the panel shows it (a path speed below 0.001 cleared, the
// speed of an axis without steps cleared, divisors of 0 or below raised to 1) and builds
// the panel's texts in drawing order into rows. Returns CncRowCount.
int CncInfo_Rows(GcodeData* gd, Coord* xyz, CncRow* rows);
