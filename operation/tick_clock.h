// tick_clock.h — the machine tick's clock: seconds between two wall-clock readings.
#pragma once
#include "cmdproc.h"
#include "trcoord.h"

// Longest gap the clock counts, s. Beyond it the host cannot tell a stall from a wall clock
// that was set forward, and the machine tick's making up of a stall stays bounded.
constexpr double Tick_Gap_Max = 10.0;

// One tick of the clock with the wall clock's reading: whole seconds and the millisecond
// field (0 to 999). After a restart (time_status Status_0) it only takes the reading.
// Otherwise it sets co->deltat to the time since the previous reading, in whole
// milliseconds and at most Tick_Gap_Max. Returns 0 for a tick that measured no time (the
// reading after a restart, the same millisecond as the previous one, or a wall clock set
// back): deltat is kept (the panel goes on showing the last period, and a stale one moves
// nothing), nothing may move on such a tick, and the next tick counts from this reading.
// Returns 1 otherwise.
int Tick_Clock(MODE* Mode, Coord* co, long long seconds, int millitm);
