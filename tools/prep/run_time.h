// run_time.h — a run's time as the operator reads it.
#pragma once
#include <string>

// "1 min 23.45 s (8345 ticks of 10 ms)"; where a move was too long to follow to its end,
// "more than ..." with the ticks followed.
std::string Run_Time_Text(long long ticks, bool followed = true);
