// buttons.cpp — the machine buttons and the generator panel's buttons.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "mainwnd.h"
#include "tarvex.h"
#include "ui.h"

constexpr double Jog_Feed = 82.0;    // the feed of every jog
constexpr double Jog_Dist = 1550.0;  // how far ahead a jog plans; the target comes back after
constexpr double Float_Max = 3.4028234663852886e38;  // largest finite single-precision value

// Closes the program file, if one is open, and marks it closed.
static void Close_Program() {
  if (GD.hFile != NULL && GD.hFile != INVALID_HANDLE_VALUE) {
    CloseHandle(GD.hFile);
    GD.hFile = INVALID_HANDLE_VALUE;
  }
}

// One jog: plan and send 1550 units ahead on one axis, then put the target back, so the
// board runs the long move while the machine tick moves the shown position.
static void Jog(HWND w, double* target, int* sign, double* prev_target, double* position, int dir,
                int axis) {
  Point.F = Jog_Feed;
  *target = *position + dir * Jog_Dist;
  *sign = dir;
  Mode.xyz = axis;
  Count_astep(&Point, w, &OprStr);
  trcoord6(&Point, &UI, w, &OprStr);
  *target = *target - dir * Jog_Dist;
  *prev_target = *target;
  *position = *target;
}

// Stops all three axes where they are: the targets come to the position, and with nothing
// to move the board gets the X group with 0 steps, which is what ends a jog on the board.
// The position is saved and read back. Whether the stop also pauses is the caller's.
static void Stop_All_Axes(HWND w) {
  Point.tx = Point.x0;
  Point.ty = Point.y0;
  Point.tz = Point.z0;
  Point.otx = Point.x0;
  Point.oty = Point.y0;
  Point.otz = Point.z0;
  Mode.xyz = Status_3;
  Count_astep(&Point, w, &OprStr);
  trcoord6(&Point, &UI, w, &OprStr);
  SaveRange(&Point);
  LoadRange(&PRange, &Point);
}

// Any of the three stop buttons stops all axes where they are and pauses.
static void Axis_Stop(HWND w) {
  Mode.high_status = Wait_Status;
  Stop_All_Axes(w);
}

static void Origin_All(HWND w) {
  Point.x0 = Point.y0 = Point.z0 = 0;
  Point.tx = Point.ty = Point.tz = 0;
  Point.otx = Point.oty = Point.otz = 0;
  Mode.high_status = Wait_Status;
  Mode.xyz = Status_3;
  Count_astep(&Point, w, &OprStr);
  trcoord5(&Point, &UI, w, &OprStr);
  SaveRange(&Point);
  LoadRange(&PRange, &Point);
}

// Zeroes Z only; a running jog goes on. Z's segment start becomes the new zero too: the next
// arrival snaps each axis to its segment start, and one left where Z stood before would undo
// the zero at the first arrival of the next run.
static void Origin_Only_Z(HWND w) {
  Point.z0 = 0;
  Point.oz0 = 0;
  Point.tx = Point.x0;
  Point.ty = Point.y0;
  Point.tz = 0;
  Point.otx = Point.x0;
  Point.oty = Point.y0;
  Point.otz = 0;
  Mode.high_status = Wait_Status;
  Count_astep(&Point, w, &OprStr);
  trcoord5(&Point, &UI, w, &OprStr);
  SaveRange(&Point);
}

// The two Run buttons: start from Ready_Mode, resume a paused run.
static void Run_Button(HWND w) {
  EnterCriticalSection(&crit);  // the receive thread reads the phase
  if (Mode.mode == Ready_Mode) {
    Mode.mode = Run_Mode;
    Mode.high_status = Run_Status;
    Mode.low_status = Arrival_Status;
    PrtStrInsert(w, &OprStr, "Run_Mode");
  }
  LeaveCriticalSection(&crit);
  if (Mode.mode == Run_Mode && Mode.high_status == Wait_Status) Mode.high_status = Run_Status;
}

static void Wait_Button(HWND w) {
  Mode.xyz = Status_3;
  PrtStrInsert(w, &OprStr, "Stop_Mode");
  if (Mode.mode == Run_Mode && Mode.high_status == Run_Status) {
    Point.x0 = Point.tx;
    Point.y0 = Point.ty;
    Point.z0 = Point.tz;
    Point.otx = Point.x0;
    Point.oty = Point.y0;
    Point.otz = Point.z0;
    Count_astep(&Point, w, &OprStr);
    trcoord5(&Point, &UI, w, &OprStr);
    Mode.high_status = Wait_Status;
    Mode.xyz = Status_3;
  }
  if (Mode.mode == Simulation_Mode && Mode.high_status == Run_Status) {
    Mode.high_status = Wait_Status;
    Mode.xyz = Status_3;
  }
}

// A number box's text as the generator's single-precision value, read as the runtime's atof
// reads it in the "C" locale (the toolkit takes the user's locale, whose decimal point may
// not be '.'): blanks, then the longest number at the start; empty or not a number gives 0.
// Values beyond single precision become infinities rather than undefined ones.
static float Box_Value(HWND w, int id) {
  std::string text;
  if (!Box_Text(w, id, &text)) return 0;
  const char* s = text.c_str();
  while (*s == ' ' || (*s >= '\t' && *s <= '\r')) s++;
  if (*s == '+' && s[1] != '-') s++;  // a sign the conversion below does not take
  const char* end = s + std::strlen(s);
  double d = 0;
  std::from_chars_result r = std::from_chars(s, end, d);
  // Out of range: too small is 0, too large the infinity of its sign.
  if (r.ec == std::errc::result_out_of_range) {
    const char* e = std::find_if(s, r.ptr, [](char c) { return c == 'e' || c == 'E'; });
    const bool tiny = e != r.ptr && e + 1 != r.ptr && e[1] == '-';
    d = tiny ? 0.0 : (*s == '-' ? -HUGE_VAL : HUGE_VAL);
  } else if (r.ec != std::errc()) {
    d = 0;
  }
  if (std::isnan(d)) return NAN;
  if (d > Float_Max) return HUGE_VALF;
  if (d < -Float_Max) return -HUGE_VALF;
  return (float)d;
}

// The line that tells the operator why Generate wrote no program; "test.txt" is left as it
// was. Which pane: the operation pane, where the program file's reports go.
static void Generate_Failed(HWND w, int result, double refused) {
  char text[64];
  switch (result) {
    case Vok_Held:
      PrtStrInsert(w, &OprStr, "Generate Failed: test.txt is the open program");
      return;
    case Vok_Refused: {
      char num[32];
      wsprintfA(text, "Generate Failed: %s too long", DoubleStr(refused, num));
      PrtStrInsert(w, &OprStr, text);
      return;
    }
    case Vok_Too_Many:
      PrtStrInsert(w, &OprStr, "Generate Failed: too many strokes");
      return;
    default:
      PrtStrInsert(w, &OprStr, "Generate Failed: test.txt not written");
      return;
  }
}

// Whether a simulation of "test.txt" will reopen it by name: the simulation closes its
// program file during each segment, so while it does, a new "test.txt" would be read on from
// the old program's place.
static bool Simulating_Test_Program() {
  return Mode.mode == Simulation_Mode && Mode.low_status != Complete_Status &&
         std::strcmp(GD.FileName, "test.txt") == 0;
}

// Writes the program, or says why it did not: the echo of the X length follows only a
// program written.
static void Generate(HWND w) {
  vok.x = Box_Value(w, X_Text);
  vok.xs = Box_Value(w, 15);
  vok.xm = Box_Value(w, 16);
  vok.xe = Box_Value(w, 17);
  vok.y = Box_Value(w, 18);
  vok.ys = Box_Value(w, 19);
  vok.ym = Box_Value(w, 20);
  vok.ye = Box_Value(w, 21);
  double refused = 0;
  const int result = Simulating_Test_Program() ? Vok_Held : Vok_Proc(&vok, &refused);
  if (result == Vok_Written) {
    char text[128];
    DoubleStr((double)vok.x, text);
    EnterCriticalSection(&crit);
    PrtStrInsert(w, &Sdata, text);
    LeaveCriticalSection(&crit);
  } else {
    Generate_Failed(w, result, refused);
  }
  Mode.high_status = Wait_Status;
  Mode.xyz = Status_3;
}

// Runs without the lock: the message box's loop goes on dispatching both ticks.
static void X_Check_Clicked(HWND w) {
  if (SendDlgItemMessageA(w, 22, BM_GETCHECK, 0, 0) == BST_CHECKED)
    MessageBoxA(NULL, "Checkbox Selected", "Success", MB_ICONINFORMATION);
  else
    MessageBoxA(NULL, "Checkbox Unselected", "Success", MB_ICONINFORMATION);
}

// The buttons that start, stop or change the motion: the jogs, their stops, Wait, both Runs
// and Stop.
static bool Changes_Motion(int id) {
  switch (id) {
    case 0:
    case 3:
    case Y_plus:
    case 4:
    case 2:
    case 5:
    case X_stop:
    case 7:
    case 8:
    case 10:
    case 11:
    case 25:
    case 27:
      return true;
    default:
      return false;
  }
}

// Whether a jog runs: the machine tick moves the shown position of the axis it names.
static bool Jog_Runs() {
  return Mode.xyz == X_Mode || Mode.xyz == Y_Mode || Mode.xyz == Z_Mode;
}

// Wait, the panel's Stop and Generate end a jog by their own steps only on the host. During
// a jog they first stop the board as the axis stops do, or it would run on for the rest of
// the jog's 1550 units while the window shows the axis standing. The stop does not pause:
// their own steps follow unchanged, so Wait with nothing running leaves the run state as it
// was, and Wait during a run still sends its burst and pauses.
static bool Ends_Jog(int id) {
  return id == 11 || id == 24 || id == 27;
}

int Button_Proc(HWND hWnd, WPARAM wParam) {
  int id = LOWORD(wParam);
  int code = HIWORD(wParam);
  const bool stops_jog = Ends_Jog(id) && Jog_Runs();

  // The window orders input before its timers, so a click that ends a stall comes before the
  // tick that would count the stall. The button acts on the machine as it is at the click:
  // the time up to it is counted first (a running jog's travel, a segment's tracked motion),
  // and what the button starts counts from the click on.
  if (Changes_Motion(id) || stops_jog) {
    EnterCriticalSection(&crit);
    Tick_To_Click();
    LeaveCriticalSection(&crit);
  }
  if (stops_jog) Stop_All_Axes(hWnd);

  switch (id) {  // the generator panel
    case 22:
      if (code == BN_CLICKED) X_Check_Clicked(hWnd);
      break;
    case 24:
      Generate(hWnd);
      break;
    case 25:
      Run_Button(hWnd);
      break;
    case 26:  // the lower Open: the generated "test.txt"
      Close_Program();
      Mode.mode = Open_Mode;
      FileOpen_Proc(&GD, &Mode, hWnd, &OprStr);
      break;
    case 27:
      Close_Program();
      Mode.high_status = Wait_Status;
      Mode.xyz = Status_3;
      break;
    default:
      break;
  }

  switch (id) {  // the machine buttons
    case 0:
      Jog(hWnd, &Point.tx, &Point.xsign, &Point.otx, &Point.x0, +1, X_Mode);
      break;
    case 3:
      Jog(hWnd, &Point.tx, &Point.xsign, &Point.otx, &Point.x0, -1, X_Mode);
      break;
    case Y_plus:
      Jog(hWnd, &Point.ty, &Point.ysign, &Point.oty, &Point.y0, +1, Y_Mode);
      break;
    case 4:
      Jog(hWnd, &Point.ty, &Point.ysign, &Point.oty, &Point.y0, -1, Y_Mode);
      break;
    case 2:
      Jog(hWnd, &Point.tz, &Point.zsign, &Point.otz, &Point.z0, +1, Z_Mode);
      Mode.time_status = Status_0;  // only Z(+) restarts the tick clock
      break;
    case 5:
      Jog(hWnd, &Point.tz, &Point.zsign, &Point.otz, &Point.z0, -1, Z_Mode);
      break;
    case X_stop:
    case 7:
    case 8:
      Axis_Stop(hWnd);
      break;
    case 12:
      Origin_All(hWnd);
      break;
    case 14:
      Origin_Only_Z(hWnd);
      break;
    case 9:  // the upper Open: the file dialog
      Close_Program();
      Mode.mode = Open_Mode;
      File_Proc(&GD, &Mode, hWnd, &OprStr);
      break;
    case 10:
      Run_Button(hWnd);
      break;
    case 11:
      Wait_Button(hWnd);
      break;
    default:
      break;
  }
  return 0;
}
