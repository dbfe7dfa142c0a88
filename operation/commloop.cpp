// commloop.cpp — the receive thread: the board's replies, the confirmation and its timeout.
#include <climits>
#include <cmath>

#include "commloop.h"
#include "commloop_poll.h"
#include "cmdproc.h"
#include "tarvex.h"

static const unsigned int Read_Size = 49;  // bytes of one reply chunk at most
static const DWORD Poll_Wait = 10;         // ms an empty poll waits while a program runs
static const DWORD Idle_Wait = 100;        // ms an empty poll waits while none runs
static const double Timeout_Seconds = 5;   // whole run-clock seconds a wait may last

// The receive thread's copy of hComm, taken under crit at the start of each poll; only
// the receive thread touches it, so ReadData reads without the lock.
static HANDLE Poll_Port = nullptr;

// Set when the last wait said input was waiting: a poll that then reads nothing (a port
// that reports input it cannot deliver) sleeps instead of waiting again, so a broken port
// cannot make the thread spin.
static bool Poll_Ready = false;

int ReadData(char* buffer, unsigned int nbChar) {
  DWORD errors = 0;
  COMSTAT stat = {};
  if (!ClearCommError(Poll_Port, &errors, &stat)) return 0;
  if (stat.cbInQue == 0) return 0;
  DWORD want = stat.cbInQue < nbChar ? stat.cbInQue : nbChar;
  DWORD got = 0;
  if (!ReadFile(Poll_Port, buffer, want, &got, nullptr)) return 0;
  return got <= want ? static_cast<int>(got) : static_cast<int>(want);
}

// The run clock in whole seconds, truncated toward zero, held inside int's range.
static int Whole_Seconds(double t) {
  if (std::isnan(t)) return 0;
  if (t <= static_cast<double>(INT_MIN)) return INT_MIN;
  if (t >= static_cast<double>(INT_MAX)) return INT_MAX;
  return static_cast<int>(t);
}

// Whether the sequencer is somewhere in a program, where the timeout has work: waiting,
// or in a segment (where it is disarmed). Complete_Status and the start value are not.
static bool In_Program(int phase) {
  return phase == Arrival_Status || phase == Wait_Status || phase == Gcode_Parcing_Status ||
         phase == Acceleration_Status || phase == Uniform_Status || phase == Deceleration_Status;
}

// Runs with crit held; returns whether a program is in progress. Every wait for a
// confirmation measures from its own start: the timeout is disarmed in every phase that is
// not one of the two waiting phases, and every segment passes through such phases before
// its wait.
static bool Timeout_Check(CommTimeout* t, HWND wnd) {
  bool active = In_Program(Mode.low_status);
  bool waiting = Mode.low_status == Arrival_Status || Mode.low_status == Wait_Status;
  if (!waiting) {
    t->init = 0;
    return active;
  }
  if (Point.inter != 0) return active;
  if (t->init == 0) {
    t->init = 1;
    t->elapse = Whole_Seconds(GD.Time);
  }
  if (std::trunc(GD.Time - t->elapse) > Timeout_Seconds) {
    UI.ConfirmSet = 1;
    PrtStrInsert(wnd, &Sdata, "forward");
    t->init = 0;
    Point.inter = 1;
  }
  return active;
}

unsigned CommLoopPollCount;

int Comm_Poll(CommTimeout* t) {
  EnterCriticalSection(&crit);
  CommLoopPollCount++;
  HANDLE port = hComm;
  HWND wnd = hWnd;
  LeaveCriticalSection(&crit);

  char chunk[Read_Size + 1];
  int n = 0;
  if (port != nullptr) {
    Poll_Port = port;
    n = ReadData(chunk, Read_Size);
  }
  if (n > 0) {
    chunk[n] = 0;
    EnterCriticalSection(&crit);
    PrtStrInsert(wnd, &Sdata, chunk);
    if (chunk[0] == 'c') {
      UI.ConfirmSet = 1;
      PrtStrInsert(wnd, &Sdata, "confirm");
    }
    LeaveCriticalSection(&crit);
  }

  EnterCriticalSection(&crit);
  bool active = Timeout_Check(t, wnd);
  LeaveCriticalSection(&crit);

  // Never a busy poll: an empty poll waits in the kernel for the next byte, which ends the
  // wait at once (a dead or invalid port sleeps the whole wait there); with no port at all
  // it sleeps. The wait only paces the timeout checks: the run clock they read moves once
  // per 10 ms machine tick, and not at all while no program runs.
  DWORD wait = active ? Poll_Wait : Idle_Wait;
  if (n > 0) {
    Poll_Ready = false;
  } else if (port == nullptr || Poll_Ready) {
    Poll_Ready = false;
    Sleep(wait);
  } else {
    Poll_Ready = WaitCommInput(port, wait) != FALSE;
  }
  return n;
}

DWORD WINAPI CommLoopProc(LPVOID p) {
  (void)p;
  EnterCriticalSection(&crit);
  UI.ConfirmSet = 1;  // the first arrival of the first run goes on without a reply
  UI.ConfirmWaitCount = 0;
  LeaveCriticalSection(&crit);
  Sleep(1000);
  CommTimeout t = {0, 0};
  for (;;) Comm_Poll(&t);
}
