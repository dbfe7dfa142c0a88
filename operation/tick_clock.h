// tick_clock.h — the machine tick's clock: seconds between two millisecond readings.
#pragma once
#include "cmdproc.h"
#include "trcoord.h"

// One tick of the clock with the wall clock's millisecond field (0 to 999). After a restart
// (time_status Status_0) it only takes the reading; otherwise it sets co->deltat to the
// time since the previous reading, counting a reading that rolled over the second across
// it and equal readings as a whole second.
void Tick_Clock(MODE* Mode, Coord* co, int millitm);
