// prtstr.cpp — appending to the message panes and the number-to-text helpers.
#include "prtstr.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static const int kLineChars = 49;  // characters a pane line keeps, the terminator aside

int StrInit(STR* str) {
  str->head = 0;
  str->tail = 0;
  return 0;
}

int PrtStrInsert(HWND hWnd, STR* str, const char* st) {
  // A pane is never anything but 0 to 20 lines; a record that says otherwise is taken as
  // the nearest sound one rather than indexed out of bounds.
  if (str->head < 0) str->head = 0;
  if (str->head >= StrMax) {
    // Not a ring: the oldest line stays line 0, so the lines move up one by one.
    for (int i = 1; i < StrMax; i++) memcpy(str->Str[i - 1], str->Str[i], sizeof str->Str[i]);
    str->head = StrMax - 1;
  }
  char* line = str->Str[str->head];
  int n = 0;
  if (st != nullptr) {
    while (n < kLineChars && st[n] != '\0') {
      line[n] = st[n];
      n++;
    }
  }
  line[n] = '\0';
  str->head++;
  InvalidateRect(hWnd, NULL, FALSE);
  return 0;
}

char* IntStr(int i, char* Str) {
  return _itoa(i, Str, 10);
}

// True when a (finite, above 0) lies exactly halfway between two five-digit values. Only a
// value whose decimal expansion ends at its sixth significant digit, a 5, can be such a
// tie; the exact expansion (a double has at most 767 significant digits) tells.
static bool is_five_digit_tie(double a) {
  char six[32];
  snprintf(six, sizeof six, "%.5e", a);
  if (six[6] != '5') return false;
  char exact[800];
  snprintf(exact, sizeof exact, "%.770e", a);
  if (exact[6] != '5') return false;
  for (int i = 7; i < (int)sizeof exact && exact[i] != 'e'; i++) {
    if (exact[i] != '0') return false;
  }
  return true;
}

// Trailing zeros of the decimals go; the point stays even when they all go.
static void strip_decimal_zeros(char* s) {
  char* point = strchr(s, '.');
  if (point == nullptr) return;
  char* end = s + strlen(s);
  while (end > point + 1 && end[-1] == '0') end--;
  *end = '\0';
}

// The runtime's _gcvt form with five digits. The form (exponent or fixed) follows from the
// value's own magnitude, before rounding: 99999.5 stays fixed and carries to "100000".
// printf rounds exact halves to even, the runtime away from zero; a tie is therefore
// formatted from the next double up, which printf rounds away from zero as wanted.
char* DoubleStr(double i, char* Str) {
  Str[0] = '\0';
  if (std::isnan(i)) {
    strcpy(Str, "nan");
    return Str;
  }
  if (std::isinf(i)) {
    strcpy(Str, i < 0 ? "-inf" : "inf");
    return Str;
  }
  if (i == 0) {
    // Negative zero is zero: no sign, as in "0.".
    strcpy(Str, "0.");
    return Str;
  }
  const bool negative = i < 0;
  const double a = std::fabs(i);
  const double v = is_five_digit_tie(a) ? std::nextafter(a, INFINITY) : a;
  char* out = Str;
  if (negative) *out++ = '-';

  if (a < 0.1 || a >= 100000) {
    char e[32];  // "d.dddde+XX" .. "d.dddde-324"
    snprintf(e, sizeof e, "%.4e", v);
    char mantissa[8];
    memcpy(mantissa, e, 6);
    mantissa[6] = '\0';
    strip_decimal_zeros(mantissa);
    const int exponent = atoi(e + 7);
    snprintf(out, 31, "%se%c%03d", mantissa, exponent < 0 ? '-' : '+', std::abs(exponent));
    return Str;
  }

  int k = 0;  // digits before the point: 10^(k-1) <= a < 10^k, 0 below 1
  for (double p = 1; k < 5 && a >= p; p *= 10) k++;
  const int decimals = 5 - k;
  snprintf(out, 31, "%.*f", decimals, v);
  if (decimals > 0) strip_decimal_zeros(out);
  return Str;
}
