// dialog_values.h — the settings dialog's values as both window suites type and read them:
// a settings file the five-digit texts show only roughly, and texts with the numbers they
// are taken as.
#pragma once

#include <string>

#include "platform.h"
#include "resource.h"

namespace tvx_test {

// The eleven value boxes, in the order of the settings file.
constexpr int kValueBoxes[11] = {IDC_X,    IDC_Y,    IDC_Z,    IDC_Xmin, IDC_Xmax, IDC_Ymin,
                                 IDC_Ymax, IDC_Zmin, IDC_Zmax, IDC_Vel,  IDC_Acc};

// A settings file's eleven values; 0.05 shows as "5.e-002", 123456.789 as "1.2346e+005".
constexpr double kRoundTrip[11] = {0.05,    2.5,     -10.25, 1e-3,   123456.789, -0.012345,
                                   99999.5, 1.0 / 3, 7,      600.25, 0.05};

// What the operator types into each box, and the value it is taken as.
struct Typed {
  const char* text;
  double value;
};
constexpr Typed kTyped[11] = {
    {"0.05", 0.05},
    {"2.5", 2.5},
    {"-10.25", -10.25},
    {"1e-3", 1e-3},
    {"123456.789", 123456.789},
    {"5.e-002", 0.05},
    {"1.2346e+005", 123460},
    {" +7.5 ", 7.5},
    {"-0", 0},
    {"12.", 12},
    {"-.5", -0.5},
};

// The text a dialog's box shows now (at most 63 bytes, more than any value's).
inline std::string BoxText(HWND dlg, int id) {
  char text[64] = {0};
  GetWindowTextA(GetDlgItem(dlg, id), text, sizeof text);
  return text;
}

}  // namespace tvx_test
