// cmdproc.cpp — the typed-command processor: collects characters and matches the keywords.
#include <cstring>

#include "cmdproc.h"
#include "tarvex.h"

static const int Cmd_Max = 9;  // characters a typed command holds

// The typed command equals the keyword in its lower-case or its upper-case form, as a
// whole (a mixed form such as Run is no keyword).
static bool Is_Keyword(const MODE* Mode, const char* lower, const char* upper) {
  size_t n = std::strlen(lower);
  if (Mode->Cmdi < 0 || static_cast<size_t>(Mode->Cmdi) != n) return false;
  return std::memcmp(Mode->CmdBuf, lower, n) == 0 || std::memcmp(Mode->CmdBuf, upper, n) == 0;
}

// low_status is read by the receive thread, so every write of it is made under crit.
static void Set_Low_Status(MODE* Mode, int status) {
  EnterCriticalSection(&crit);
  Mode->low_status = status;
  LeaveCriticalSection(&crit);
}

// Each test acts on the mode as the tests before it left it.
static void Match_Keywords(MODE* Mode, HWND hWnd, STR* OprStr) {
  if (Is_Keyword(Mode, "open", "OPEN")) Mode->mode = Open_Mode;
  if (Is_Keyword(Mode, "close", "CLOSE")) Mode->mode = Close_Mode;
  if (Is_Keyword(Mode, "init", "INIT")) {
    Mode->mode = Init_Mode;
    Mode->high_status = Status_0;
  }
  if (Is_Keyword(Mode, "debug", "DEBUG") && Mode->mode == Ready_Mode) Mode->mode = Debug_Mode;
  if (Is_Keyword(Mode, "run", "RUN")) {
    if (Mode->mode == Ready_Mode) {
      Mode->mode = Run_Mode;
      Mode->high_status = Run_Status;
      Set_Low_Status(Mode, Arrival_Status);
      PrtStrInsert(hWnd, OprStr, "Run_Mode");
    }
    if (Mode->mode == Run_Mode && Mode->high_status == Wait_Status) Mode->high_status = Run_Status;
  }
  if (Is_Keyword(Mode, "wait", "WAIT")) {
    if (Mode->mode == Run_Mode && Mode->high_status == Run_Status) Mode->high_status = Wait_Status;
    if (Mode->mode == Simulation_Mode && Mode->high_status == Run_Status) {
      Mode->high_status = Wait_Status;
    }
  }
  if (Is_Keyword(Mode, "simul", "SIMUL")) {
    if (Mode->mode == Ready_Mode) {
      Mode->mode = Simulation_Mode;
      Mode->high_status = Run_Status;
      Set_Low_Status(Mode, Arrival_Status);
      PrtStrInsert(hWnd, OprStr, "Simulation_Mode");
    }
    if (Mode->mode == Simulation_Mode && Mode->high_status == Wait_Status) {
      Mode->high_status = Run_Status;
    }
  }
}

int Cmd_Proc(MODE* Mode, char* Cmdstr, HWND hWnd, STR* OprStr) {
  // A count outside 0..9 can only come from a damaged record; keep every index in bounds.
  if (Mode->Cmdi < 0) Mode->Cmdi = 0;
  if (Mode->Cmdi > Cmd_Max) Mode->Cmdi = Cmd_Max;
  char c = Cmdstr[0];
  if (c == ' ' || c == '\r') {
    Match_Keywords(Mode, hWnd, OprStr);
    std::memset(Mode->CmdBuf, 0, sizeof Mode->CmdBuf);
    Mode->Cmdi = 0;
  } else if (c == 8) {
    if (Mode->Cmdi > 0) {
      Mode->Cmdi = Mode->Cmdi - 1;
      Mode->CmdBuf[Mode->Cmdi] = 0;
    }
  } else if (Mode->Cmdi < Cmd_Max) {
    Mode->CmdBuf[Mode->Cmdi] = c;
    Mode->Cmdi = Mode->Cmdi + 1;
  }
  return 0;
}
