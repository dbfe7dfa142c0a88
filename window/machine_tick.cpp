// machine_tick.cpp — the 10 ms machine tick: tick clock, jog integration and dispatch to
// the block sequencer and the settings-file rewrite.
//
// Locking: PathTimer and Tick_To_Click take no lock themselves. The window's WM_TIMER
// handler and the buttons hold crit around each call, so everything here (the sequencer's
// changes of Mode.low_status, Point.inter, GD.Time, UI.ConfirmSet and its lines in Sdata)
// reaches the receive thread as one step. Any other caller (tests, benchmarks) must hold
// crit around each call in the same way.
#include <cmath>

#include "mainwnd.h"
#include "tarvex.h"
#include "tick_clock.h"
#include "ui.h"

static const double Jog_Rate = 2.0;    // length units per second of a jogging axis
static const int Tick_Period_Ms = 10;  // the machine tick's timer period, ms

// Moves one axis's shown position by one tick of the jog: upwards only when its last plan
// has whole steps in the positive direction.
static void Jog_Axis(double* pos, int steps, int sign, double deltat) {
  if (steps > 0 && sign == 1) {
    *pos += Jog_Rate * deltat;
  } else {
    *pos -= Jog_Rate * deltat;
  }
}

static bool Sequencer_Runs() {
  return (Mode.mode == Run_Mode || Mode.mode == Simulation_Mode) && Mode.high_status == Run_Status;
}

// The sequencers and the settings-file rewrite, for one call of Point.deltat. A simulation that
// ends here has set Stop_Status, which the run's test then sees.
static void Dispatch() {
  if (Mode.mode == Simulation_Mode && Mode.high_status == Run_Status) {
    Simul_Proc(&GD, &Point, &Mode, hWnd, hComm, &OprStr, &Sdata);
  }
  if (Mode.high_status == Wait_Status) SaveRange(&Point);
  if (Mode.mode == Run_Mode && Mode.high_status == Run_Status) {
    Run_Proc(&GD, &Point, &Mode, hWnd, &UI, &OprStr, &Sdata);
  }
}

// Reads the clock and moves the jog by the time it measured. False when it measured none
// (two ticks in one millisecond, a wall clock set back, the first reading after a restart):
// then nothing may move, and the next reading counts the time this one did not see.
static bool Clock_And_Jog() {
  ftime(&Time);
  if (!Tick_Clock(&Mode, &Point, static_cast<long long>(Time.time), Time.millitm)) return false;
  // The jog is linear in time: the whole interval in one step, however long.
  if (Mode.xyz == X_Mode) Jog_Axis(&Point.x0, Point.x_step, Point.xsign, Point.deltat);
  if (Mode.xyz == Y_Mode) Jog_Axis(&Point.y0, Point.y_step, Point.ysign, Point.deltat);
  if (Mode.xyz == Z_Mode) Jog_Axis(&Point.z0, Point.z_step, Point.zsign, Point.deltat);
  return true;
}

// Milliseconds of the last tick that the sequencer has yet to follow, under one period.
static int Carry_Ms = 0;

// The sequencer's share of the measured interval. The tracker counts its ramps in ticks and
// steps its speed by one tick's change, and the sequencer tests for braking once a tick: a
// segment followed in ticks of another length than the timer's period runs past its end or
// backwards in a ramp, and brakes off the profile's point. So the sequencer follows time in
// whole periods, and the tracked position follows the segment's profile to where the board
// is, however late the tick (a tick of 15 ms is one period now and 5 ms with the next tick;
// a stall is many periods). What is left under a period waits for the next tick, and so
// does a step that the periods of this tick have just come to.
//
// Only a phase that follows time (Timed_Phase) is made up, and the phase is asked before
// each call: a segment is followed only as far as the board already had it. A step that
// reads a block, plans, sends or arrives happens once, now, in one period at most, and the
// rest of the interval passes it by: the board waited for that step all along, and making
// the time up would start the next segment in the past, ahead of the board. With no program
// running, the paused rewrite comes once a tick.
//
// The tick period shown stays in whole milliseconds. `timed_only` (a button's click) leaves
// the step that does not follow time, and the rewrite, to the machine tick.
static void Follow(bool timed_only) {
  if (!Sequencer_Runs()) Carry_Ms = 0;  // nothing runs on that the carry would belong to
  int ms = static_cast<int>(std::lround(Point.deltat * 1000.0)) + Carry_Ms;
  Carry_Ms = 0;
  // Every call takes a period, so the count of calls is bounded by the longest gap.
  for (int calls = 0; calls <= Tick_Gap_Max * 1000 / Tick_Period_Ms + 1; calls++) {
    const bool runs = Sequencer_Runs();
    const bool timed = runs && Timed_Phase(&Mode);
    if (timed_only && !timed) return;
    if (ms < Tick_Period_Ms && (timed || calls > 0)) {
      Carry_Ms = ms;
      return;
    }
    int period = Tick_Period_Ms;
    if (!runs && ms < 2 * Tick_Period_Ms) period = ms;  // an idle tick shows as it came
    if (runs && !timed && ms < Tick_Period_Ms) period = ms;
    Point.deltat = period / 1000.0;
    Dispatch();
    if (!timed) return;
    ms -= period;
  }
}

void PathTimer() {
  if (!Clock_And_Jog()) return;
  Follow(false);
}

void Tick_To_Click() {
  if (!Clock_And_Jog()) return;
  Follow(true);
}
