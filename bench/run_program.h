// run_program.h — the benches' start of a program run: test.txt opened and "run" typed, as
// an operator would, each key handled under the lock as the window's key handling does.
#pragma once

#include "tarvex.h"
#include "ui.h"

inline void Open_And_Type_Run() {
  Mode.mode = Open_Mode;
  FileOpen_Proc(&GD, &Mode, hWnd, &OprStr);
  const char keys[] = "run\r";
  for (const char* k = keys; *k != 0; k++) {
    char text[2] = {*k, 0};
    EnterCriticalSection(&crit);
    Cmd_Proc(&Mode, text, hWnd, &OprStr);
    LeaveCriticalSection(&crit);
  }
}
