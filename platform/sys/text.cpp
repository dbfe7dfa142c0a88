// text.cpp — the runtime's small text and clock helpers: wsprintfA, lstrlenA, _itoa, ftime.
#include "platform.h"

#include <time.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstring>

namespace {
constexpr int kWsprintfMax = 1024;  // bytes, the terminator included
}

int wsprintfA(LPSTR lpOut, LPCSTR lpFmt, ...) {
  if (lpOut == nullptr) return 0;
  if (lpFmt == nullptr) {
    lpOut[0] = '\0';
    return 0;
  }
  va_list ap;
  va_start(ap, lpFmt);
  int r = vsnprintf(lpOut, kWsprintfMax, lpFmt, ap);
  va_end(ap);
  if (r < 0) {
    lpOut[0] = '\0';
    return 0;
  }
  return r < kWsprintfMax - 1 ? r : kWsprintfMax - 1;
}

int lstrlenA(LPCSTR lpString) {
  if (lpString == nullptr) return 0;
  size_t n = strlen(lpString);
  return n > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(n);
}

// Radix 10 writes a sign; every other radix writes the value's 32 bits as unsigned, as the
// runtime does. An unusable radix gives an empty text.
char* _itoa(int value, char* buffer, int radix) {
  if (buffer == nullptr) return nullptr;
  if (radix < 2 || radix > 36) {
    buffer[0] = '\0';
    return buffer;
  }
  bool negative = radix == 10 && value < 0;
  // Unsigned arithmetic: the magnitude of INT_MIN is representable there.
  unsigned int u = static_cast<unsigned int>(value);
  if (negative) u = 0u - u;
  char digits[33];
  int n = 0;
  do {
    unsigned int d = u % static_cast<unsigned int>(radix);
    digits[n++] = static_cast<char>(d < 10 ? '0' + d : 'a' + (d - 10));
    u /= static_cast<unsigned int>(radix);
  } while (u != 0 && n < 32);
  char* p = buffer;
  if (negative) *p++ = '-';
  while (n > 0) *p++ = digits[--n];
  *p = '\0';
  return buffer;
}

int ftime(struct timeb* tp) {
  if (tp == nullptr) {
    errno = EINVAL;
    return -1;
  }
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  tp->time = static_cast<int64_t>(ts.tv_sec);
  long ms = ts.tv_nsec / 1000000;
  if (ms < 0) ms = 0;
  if (ms > 999) ms = 999;
  tp->millitm = static_cast<unsigned short>(ms);
  tp->timezone = 0;
  tp->dstflag = 0;
  return 0;
}
