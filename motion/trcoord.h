// trcoord.h — the machine record, the settings file, the move planner and the command senders.
#pragma once
#include "platform.h"
#include "prtstr.h"
#include "com.h"

constexpr int dlinv = 400;  // steps per length unit

// The machine record: position, targets, planned figures, speeds and the tick clock.
// Lengths in program length units, speeds in length units per second (the tracker's
// F/36 scale), times in seconds unless marked.
struct Coord {
  double xt, yt, zt;     // debug target, at most 160 units from the position
  double x0, y0, z0;     // current (shown) position
  double ox0, oy0, oz0;  // start of the current segment
  double otx, oty, otz;  // previous target
  double tx, ty, tz;     // target of the current move
  double lx, ly, lz;     // absolute axis length quantised to whole steps (steps / 400)
  double l;              // path length; the arrival test stores the distance to target
  double ol;             // the arrival test's previous distance
  double xmin, xmax, ymin, ymax, zmin, zmax;  // travel limits: stored, edited, not used
  int xsign, ysign, zsign;                    // direction of the move per axis, +1 or -1
  int accel_count;                            // ticks the acceleration phase took
  int count;                                  // ticks counted in the current ramp phase
  int ax_count, ay_count, az_count;           // whole ticks of full acceleration per axis
  double F;                          // feed; the planner divides it by 3600, the tracker by 36
  double Accel;                      // acceleration setting: stored, edited, not used by motion
  double axm, aym, azm;              // fraction of a tick's acceleration after the whole ticks
  double co_acc;                     // never written
  double vx, ovx, vy, ovy, vz, ovz;  // target (v*) and current (ov*) signed axis speeds
  double v;                          // path speed, shown by the information panel only
  double t0;                         // millisecond reading (0-999) at the previous machine tick
  double t1;                         // millisecond reading at the current machine tick
  double s0;                         // wall clock's whole seconds at the previous machine tick
  double deltat;                     // seconds between the last two machine ticks
  double acc;                        // acceleration of the segment, units/s^2
  double ax, ay, az;                 // signed axis accelerations, units/s^2
  int ax_step, ay_step, az_step;     // acceleration steps per axis
  int x_step, y_step, z_step;        // whole steps of the move per axis; 0 = still
  int xtc, ytc, ztc;                 // time constant per axis, 10 ms units
  int x_divide, y_divide, z_divide;  // timer divisor per axis
  int init;                          // first-call flag of the arrival test
  int inter;                         // 1 once the receive thread forced a confirmation
  int x_time[28], y_time[28], z_time[28];  // timer tables; only element 0 is used
  double alx, aly, alz;  // distance covered per axis while the segment accelerated
  HANDLE hComm;          // not used
};

// The settings record of "range.txt": eleven little-endian doubles, 88 bytes.
struct Range {
  double Xpoint, Ypoint, Zpoint;              // position
  double Xmin, Xmax, Ymin, Ymax, Zmin, Zmax;  // travel limits
  double Velocity;                            // feed
  double Accel;                               // acceleration setting
};

// Reads "range.txt" into DR and the machine record; 0, or -1 when it cannot be read.
int LoadRange(Range* DR, Coord* co);
// Writes the machine record's eleven values to "range.txt" (the old file is replaced in one
// step, never emptied); always 0. When the file still holds those values as this program last
// wrote them, untouched since, nothing is written.
int SaveRange(Coord* co);
// After a LoadRange that failed: a "range.txt" that exists but could not be read whole is
// renamed to a name of its own, "range.txt.bad" (or "range.txt.bad1" to "range.txt.bad9"
// when that is taken), so that no save replaces it; the name goes to kept (16 bytes). 1 when
// it was kept aside; 0 when there is no such file; -1 when it could not be moved, and then
// SaveRange writes nothing until a later call keeps it aside or finds it gone.
int SetAsideRange(char* kept);

// Plans the move from the position to the target into steps, divisors and timer values.
int Count_astep(Coord* co, HWND hWnd, STR* pStr);

// Command frames to the board through ui->hComm (fire and forget); each returns 0.
int trdir(Coord* co, Ui* ui, HWND hWnd, STR* pStr);
int trp(Ui* ui, HWND hWnd, STR* pStr);
int trstep2(Coord* co, Ui* ui, HWND hWnd, STR* pStr);
int trx_time4(Coord* co, Ui* ui, HWND hWnd, STR* pStr);
int trdivide2(Coord* co, Ui* ui, HWND hWnd, STR* pStr);
// The zero-move burst of the Origin, Origin(Z) and Wait buttons.
int trcoord5(Coord* co, Ui* ui, HWND hWnd, STR* pStr);
// The axis command group of one axis: "i", "t", "r" and "s" fields.
int trcoord6(Coord* co, Ui* ui, HWND hWnd, STR* pStr);

// What trcoord6 sends for the move just planned: the one axis the board moves and its
// direction and step value. The rule is shared with the converter of programs from CAM
// software, which proves its output against it.
struct AxisGroup {
  int ca;           // the axis code: 1 X, 3 Y, 5 Z
  double target;    // the chosen axis's target, length units
  double position;  // the chosen axis's position, length units
  double speed;     // its signed target speed, units/s (the period is made from it)
  int steps;        // its whole steps of the plan
  int direction;    // the direction command: 0 towards higher values, else 1
  int step_value;   // the step command: the whole steps / 5, truncated
};
// Z when Z changes by more than 0.1, else Y when Y does, else X (also when nothing moves).
// Reads the machine record after Count_astep and changes nothing.
AxisGroup Axis_Group(const Coord* co);
// The debug transfer of the current move, with its range check and debug target.
int trcoord(Coord* co, Ui* ui, HWND hWnd, STR* pStr);
int trdata(Coord* co, Ui* ui, HWND hWnd, STR* pStr);
int trstep(Coord* co, Ui* ui, HWND hWnd, STR* pStr);
int trtimec(Coord* co, Ui* ui, HWND hWnd, STR* pStr);
int trastep(Coord* co, Ui* ui, HWND hWnd, STR* pStr);
