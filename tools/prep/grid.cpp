// grid.cpp — grid points and their texts.
#include "grid.h"

#include <climits>
#include <cmath>
#include <cstdio>

long long Grid_Of(double x) {
  // A number of 40 digits lies far beyond what llround can give: it is simply off the grid
  // that blocks can write.
  const double q = x / kGridStep;
  if (!(q > -9e18 && q < 9e18)) return q > 0 ? LLONG_MAX : LLONG_MIN;
  return std::llround(q);
}

double Grid_Value(long long g) {
  // 0.0125 is 1/80: the quotient is the double nearest to the grid point.
  return static_cast<double>(g) / 80.0;
}

bool Grid_Writable(long long g) {
  return g >= kGridMin && g <= kGridMax;
}

std::string Coordinate_Text(long long g, int dir) {
  // In ten-thousandths of a unit: a grid point is 125 of them.
  const long long n = g * 125 + (dir >= 0 ? 1 : -1);
  unsigned long long a = static_cast<unsigned long long>(n < 0 ? -n : n);
  char text[32];
  char* p = text + sizeof text;
  *--p = 0;
  for (int i = 0; i < 4; i++, a /= 10) *--p = static_cast<char>('0' + a % 10);
  *--p = '.';
  do {
    *--p = static_cast<char>('0' + a % 10);
    a /= 10;
  } while (a > 0);
  if (n < 0) *--p = '-';
  return p;
}

std::string Feed_Text(double feed) {
  if (!(feed > 0) || feed >= 1e8) return "";
  const long long milli = std::llround(feed * 1000.0);
  char text[32];
  std::snprintf(text, sizeof text, "%lld.%03lld", milli / 1000, milli % 1000);
  std::string s = text;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  if (s.size() > 9 || s == "0") return "";
  return s;
}
