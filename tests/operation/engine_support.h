// engine_support.h — the receive thread of the threaded tests: started once per process,
// as the main window's creation starts it, and never stopped.
#pragma once

#include <atomic>

#include "commloop.h"
#include "op_fixture.h"

inline std::atomic<bool>& engine_thread_flag() {
  static std::atomic<bool> started{false};
  return started;
}

inline bool engine_thread_started() {
  return engine_thread_flag().load();
}

// Starts CommLoopProc on the first call and waits out its 1000 ms start-up sleep, so that
// it polls when this returns.
inline void engine_start_thread() {
  op_init_lock();
  if (engine_thread_flag().exchange(true)) return;
  HANDLE h = CreateThread(nullptr, 0, CommLoopProc, nullptr, 0, nullptr);
  ASSERT_NE(h, nullptr);
  CloseHandle(h);  // as shut-down does: the thread runs on
  Sleep(1200);
}
