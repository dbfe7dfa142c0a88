// tick_clock.cpp — the machine tick's millisecond clock.
#include "tick_clock.h"

// The clock sees only the fraction of the second, so a gap of more than a second loses
// its whole seconds; the sequencer relies on deltat lying in (0, 1] from the second tick on.
void Tick_Clock(MODE* Mode, Coord* co, int millitm) {
  if (Mode->time_status == Status_0) {
    co->t0 = millitm;
    Mode->time_status = Status_1;
    return;
  }
  co->t1 = millitm;
  if (co->t1 > co->t0) {
    co->deltat = (co->t1 - co->t0) / 1000;
  } else {
    co->deltat = (co->t1 - co->t0 + 1000) / 1000;
  }
  co->t0 = co->t1;
}
