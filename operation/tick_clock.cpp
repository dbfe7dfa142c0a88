// tick_clock.cpp — the machine tick's wall-clock timer.
#include "tick_clock.h"

// The whole seconds count as well as the millisecond field: a gap of 1.25 s is 1.25 s, not
// the 0.25 s its fraction shows, and two ticks in one millisecond are 0 s apart, not a whole
// second. Readings within a second of each other give what the fraction alone gives, across
// the second included (999 then 5 is 0.006 s).
int Tick_Clock(MODE* Mode, Coord* co, long long seconds, int millitm) {
  if (Mode->time_status == Status_0) {
    co->t0 = millitm;
    co->s0 = static_cast<double>(seconds);
    Mode->time_status = Status_1;
    return 0;  // the time before a restart is not the tick's to count
  }
  co->t1 = millitm;
  const double ms = (static_cast<double>(seconds) - co->s0) * 1000.0 + (co->t1 - co->t0);
  co->t0 = co->t1;
  co->s0 = static_cast<double>(seconds);
  // A clock set back starts the count afresh from its new reading.
  if (!(ms > 0)) return 0;
  co->deltat = ms > Tick_Gap_Max * 1000.0 ? Tick_Gap_Max : ms / 1000.0;
  return 1;
}
