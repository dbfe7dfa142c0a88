// run_time.cpp — machine ticks as minutes and seconds.
#include "run_time.h"

#include <cstdio>

std::string Run_Time_Text(long long ticks, bool followed) {
  const long long centi = ticks;  // one tick is 10 ms
  char t[96];
  std::snprintf(t, sizeof t, "%lld min %lld.%02lld s (%lld ticks of 10 ms)", centi / 6000,
                centi / 100 % 60, centi % 100, ticks);
  if (!followed) return std::string("more than ") + t + ": a move too long to follow to its end";
  return t;
}
