// commloop.h — the receive thread: the board's replies, the confirmation and its timeout.
#pragma once
#include "platform.h"

// The thread procedure; never returns.
DWORD WINAPI CommLoopProc(LPVOID p);
// Reads at most nbChar of the bytes already waiting on hComm; the count read, 0 for none.
int ReadData(char* buffer, unsigned int nbChar);
