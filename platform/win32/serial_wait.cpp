// serial_wait.cpp — on Win32: the receive thread's wait for serial input, and a 1 ms clock.
#define TVX_WIN32_LAYER
#include "platform.h"
// The platform's multimedia timer calls, after windows.h.
#include <timeapi.h>

namespace {

// The step between two looks at the input queue: short, so that a reply that arrives is
// seen within about a millisecond or two, while an idle port costs next to no CPU.
constexpr DWORD Look_Step_ms = 1;

// Windows' clock ticks every 15.6 ms by default: the 10 ms machine tick would then run
// every 15.6 ms, the wall clock it reads would move in 15.6 ms steps (two ticks could read
// the same millisecond) and each short sleep here would last a whole tick. The program asks
// for a 1 ms clock for as long as it runs, as the Linux build has it.
struct Fine_Clock {
  Fine_Clock() { timeBeginPeriod(1); }
  ~Fine_Clock() { timeEndPeriod(1); }
};
const Fine_Clock fine_clock;

}  // namespace

BOOL WaitCommInput(HANDLE hFile, DWORD dwMilliseconds) {
  const ULONGLONG start = GetTickCount64();
  // Whatever fails, the caller's loop must not spin: the rest of the wait is slept.
  // A sleep may end a tick early, so it is repeated (a few times at most) until the clock
  // has passed the whole wait.
  auto sleep_rest = [start, dwMilliseconds] {
    for (int round = 0; round < 4; ++round) {
      ULONGLONG spent = GetTickCount64() - start;
      if (spent >= dwMilliseconds) break;
      Sleep(static_cast<DWORD>(dwMilliseconds - spent));
    }
  };
  if (hFile == nullptr || hFile == INVALID_HANDLE_VALUE) {
    sleep_rest();
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Bounded by the clock and, should the clock stall, by the number of steps.
  const ULONGLONG max_looks = static_cast<ULONGLONG>(dwMilliseconds) / Look_Step_ms + 2;
  for (ULONGLONG look = 0; look < max_looks; ++look) {
    DWORD errors = 0;
    COMSTAT stat;
    ZeroMemory(&stat, sizeof stat);
    if (!ClearCommError(hFile, &errors, &stat)) {
      // Not a port, or a port whose device is gone.
      DWORD e = GetLastError();
      sleep_rest();
      SetLastError(e == ERROR_INVALID_HANDLE ? e : ERROR_DEVICE_NOT_CONNECTED);
      return FALSE;
    }
    if (stat.cbInQue > 0) return TRUE;
    ULONGLONG spent = GetTickCount64() - start;
    if (spent >= dwMilliseconds) break;
    DWORD left = static_cast<DWORD>(dwMilliseconds - spent);
    Sleep(left < Look_Step_ms ? left : Look_Step_ms);
  }
  SetLastError(WAIT_TIMEOUT);
  return FALSE;
}
