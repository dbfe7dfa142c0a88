// commloop_poll.h — one poll of the receive thread, for the thread itself and its tests.
#pragma once
#include "platform.h"

// The confirmation timeout's state, owned by the polling thread.
struct CommTimeout {
  int init;    // 1 while the timeout is armed
  int elapse;  // run clock in whole seconds when it was armed
};

// One poll: copies hComm and hWnd under crit, reads what is waiting without holding crit,
// shows a chunk in the data pane and confirms on a leading c, then makes the timeout
// check; after an empty poll it waits for input (10 ms at most while a program runs, 100 ms
// while none does). Returns the bytes read.
int Comm_Poll(CommTimeout* t);
