// commloop.h — the receive thread: the board's replies, the confirmation and its timeout.
#pragma once
#include "platform.h"

// The thread procedure; never returns.
DWORD WINAPI CommLoopProc(LPVOID p);
// Reads at most nbChar of the bytes already waiting on hComm; the count read, 0 for none.
int ReadData(char* buffer, unsigned int nbChar);

// Polls the receive thread has begun; raised under crit together with its copy of hComm at
// the top of every poll. A change of the count after hComm was replaced shows that the
// thread has let go of its older copy, so that handle may be closed.
#define TARVEX_COMMLOOP_POLL_COUNT 1
extern unsigned CommLoopPollCount;
