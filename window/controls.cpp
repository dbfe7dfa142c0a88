// controls.cpp — the main window's 29 child controls, created in their fixed order.
#include <cstring>

#include "tarvex.h"
#include "mainwnd.h"

constexpr int Box_Text_Max = 1 << 16;  // characters of a box's text worth reading

enum Control_Kind {
  Check_Box,   // "BUTTON", an auto check box, checked right after creation
  Number_Box,  // a wide "EDIT" of the generator panel
  Push,        // "button", a push button
  Command_Box  // the ANSI "edit" the operator types commands into
};

// One row of the creation order. Positions and sizes in client pixels.
struct Control_Row {
  int id;
  Control_Kind kind;
  const char* caption;  // CP949; unused for the number boxes, which start empty
  int x, y, width, height;
};

// The generator panel hangs from XW, YW; the machine buttons from the top right corner.
static const Control_Row Controls[] = {
    {22, Check_Box, "X\xC8\xB0\xBC\xBA", XW, 220, 80, 20},        // X_Check, "X활성"
    {23, Check_Box, "Y\xC8\xB0\xBC\xBA", XW + 150, 220, 80, 20},  // Y_Check, "Y활성"
    {X_Text, Number_Box, "", XW + 50, YW, 60, 20},                // X_Text
    {15, Number_Box, "", XW + 50, YW + 30, 60, 20},               // XS_Text
    {16, Number_Box, "", XW + 50, YW + 60, 60, 20},               // XM_Text
    {17, Number_Box, "", XW + 50, YW + 90, 60, 20},               // XE_Text
    {24, Push, "Generate", XW, YW + 120, 100, 25},                // Gen_Generate
    {18, Number_Box, "", XW + 200, YW, 60, 20},                   // Y_Text
    {19, Number_Box, "", XW + 200, YW + 30, 60, 20},              // YS_Text
    {20, Number_Box, "", XW + 200, YW + 60, 60, 20},              // YM_Text
    {21, Number_Box, "", XW + 200, YW + 90, 60, 20},              // YE_Text
    {25, Push, "Run", XW + 200, YW + 120, 100, 25},               // Gen_Run
    {26, Push, "Open", XW + 100, YW + 120, 100, 25},              // Gen_Open
    {27, Push, "Stop", XW + 200, YW + 145, 100, 25},              // Gen_Stop
    {0, Push, "X(+)", 720, 20, 100, 25},                          // X_plus
    {Y_plus, Push, "Y(+)", 820, 20, 100, 25},                     // Y_plus
    {2, Push, "Z(+)", 920, 20, 100, 25},                          // Z_plus
    {3, Push, "X(-)", 720, 50, 100, 25},                          // X_minus
    {4, Push, "Y(-)", 820, 50, 100, 25},                          // Y_minus
    {5, Push, "Z(-)", 920, 50, 100, 25},                          // Z_minus
    {X_stop, Push, "X(stop)", 720, 80, 100, 25},                  // X_stop
    {7, Push, "Y(stop)", 820, 80, 100, 25},                       // Y_stop
    {8, Push, "Z(stop)", 920, 80, 100, 25},                       // Z_stop
    {9, Push, "Open", 720, 110, 100, 25},                         // File_Open
    {10, Push, "Run", 820, 110, 100, 25},                         // File_Run
    {11, Push, "Wait", 920, 110, 100, 25},                        // File_Wait
    {12, Push, "Origin", 720, 140, 100, 25},                      // Origin_XYZ
    {14, Push, "Origin(Z)", 820, 140, 100, 25},                   // Origin_Z
    {13, Command_Box, nullptr, 920, 170, 100, 25},                // Cmd_Text
};

static HWND Create_Row(HWND parent, const Control_Row* r) {
  HMENU id = (HMENU)(intptr_t)r->id;
  switch (r->kind) {
    case Check_Box:
      return CreateWindowExA(0, "BUTTON", r->caption, WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, r->x,
                             r->y, r->width, r->height, parent, id, NULL, NULL);
    case Number_Box:
      return CreateWindowExW(0, u"EDIT", u"", WS_CHILD | WS_VISIBLE | WS_BORDER, r->x, r->y,
                             r->width, r->height, parent, id, NULL, NULL);
    case Push:
      return CreateWindowExA(0, "button", r->caption, WS_CHILD | WS_VISIBLE, r->x, r->y, r->width,
                             r->height, parent, id, g_hInst, NULL);
    case Command_Box:
      return CreateWindowExA(0, "edit", r->caption,
                             WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, r->x, r->y,
                             r->width, r->height, parent, id, g_hInst, NULL);
  }
  return NULL;
}

int Create_Controls(HWND hWnd) {
  for (const Control_Row& r : Controls) {
    HWND h = Create_Row(hWnd, &r);
    if (r.kind == Check_Box) CheckDlgButton(hWnd, r.id, BST_CHECKED);
    if (r.kind == Command_Box) hEdit = h;
  }
  return 0;
}

bool Box_Text(HWND w, int id, std::string* text) {
  HWND box = GetDlgItem(w, id);
  int length = GetWindowTextLengthW(box);
  if (length < 0 || length > Box_Text_Max) return false;
  // A wide character takes at most two bytes of the ANSI code page.
  std::string t(2 * (size_t)length + 1, '\0');
  GetWindowTextA(box, &t[0], (int)t.size());
  t.resize(std::strlen(t.c_str()));
  *text = t;
  return true;
}
