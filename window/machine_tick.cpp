// machine_tick.cpp — the 10 ms machine tick: tick clock, jog integration and dispatch to
// the block sequencer and the settings-file rewrite.
//
// Locking: PathTimer takes no lock itself. The window's WM_TIMER handler holds crit for the
// whole tick, so everything here (the sequencer's changes of Mode.low_status, Point.inter,
// GD.Time, UI.ConfirmSet and its lines in Sdata) reaches the receive thread as one step.
// Any other caller (tests, benchmarks) must hold crit around each call in the same way.
#include "tarvex.h"
#include "ui.h"
#include "tick_clock.h"

static const double Jog_Rate = 2.0;  // length units per second of a jogging axis

// Moves one axis's shown position by one tick of the jog: upwards only when its last plan
// has whole steps in the positive direction.
static void Jog_Axis(double* pos, int steps, int sign, double deltat) {
  if (steps > 0 && sign == 1) {
    *pos += Jog_Rate * deltat;
  } else {
    *pos -= Jog_Rate * deltat;
  }
}

void PathTimer() {
  ftime(&Time);
  Tick_Clock(&Mode, &Point, Time.millitm);

  if (Mode.xyz != Status_3) {
    if (Mode.xyz == X_Mode) Jog_Axis(&Point.x0, Point.x_step, Point.xsign, Point.deltat);
    if (Mode.xyz == Y_Mode) Jog_Axis(&Point.y0, Point.y_step, Point.ysign, Point.deltat);
    if (Mode.xyz == Z_Mode) Jog_Axis(&Point.z0, Point.z_step, Point.zsign, Point.deltat);
  }

  // Each test sees the fields as the step before left them: a simulation that ends here
  // has set Stop_Status before the next two tests.
  if (Mode.mode == Simulation_Mode && Mode.high_status == Run_Status) {
    Simul_Proc(&GD, &Point, &Mode, hWnd, hComm, &OprStr, &Sdata);
  }
  if (Mode.high_status == Wait_Status) SaveRange(&Point);
  if (Mode.mode == Run_Mode && Mode.high_status == Run_Status) {
    Run_Proc(&GD, &Point, &Mode, hWnd, &UI, &OprStr, &Sdata);
  }
}
