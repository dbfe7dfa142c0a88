// cmdproc.h — the operating state, its mode and status constants, and the typed keywords.
#pragma once
#include "platform.h"
#include "prtstr.h"

// Values of the MODE fields. One number can mean different things in different fields:
// 180 is Run_Status in high_status and X_Mode in xyz.
constexpr int Run_Mode = 10;
constexpr int Acceleration_Status = 1;
constexpr int Uniform_Status = 2;
constexpr int Deceleration_Status = 3;
constexpr int Arrival_Status = 4;
constexpr int Get_Confirm_Success = 5;
constexpr int Get_Confirm_Failure = 6;
constexpr int Status_0 = 7;
constexpr int Complete_Status = 8;
constexpr int Status_1 = 9;
constexpr int File_Open_Success = 11;
constexpr int File_Open_Failure = 12;
constexpr int Status_2 = 13;
constexpr int Status_3 = 14;
constexpr int Wait_Status = 20;
constexpr int Get_Coordinates_Success = 21;
constexpr int Get_Setting_Success = 22;
constexpr int Get_Information_Failure = 23;
constexpr int Stop_Status = 30;
constexpr int Forward_Status = 40;
constexpr int Fast_Forward_Status = 50;
constexpr int Backward_Status = 60;
constexpr int Fast_Backward_Status = 70;
constexpr int Open_Mode = 80;
constexpr int Ready_Mode = 90;
constexpr int Close_Mode = 100;
constexpr int Gcode_Parcing_Status = 110;
constexpr int Simulation_Mode = 140;
constexpr int Init_Mode = 150;
constexpr int Setting_Mode = 160;
constexpr int Debug_Mode = 170;
constexpr int Run_Status = 180;
constexpr int X_Mode = 180;
constexpr int Y_Mode = 190;
constexpr int Z_Mode = 200;

// The operating state of the whole system.
struct MODE {
  int mode;           // operating mode: Close_Mode, Open_Mode, Ready_Mode, Run_Mode, ...
  int high_status;    // run state: Status_0, Run_Status, Wait_Status, Stop_Status
  int low_status;     // the block sequencer's phase; read by the receive thread
  int bottom_status;  // the sequencer's sub-state
  int file_status;    // the sequencer's segment flag
  int init_status;    // Status_0 after an arrival until the parse phase asks for a block
  int Cmdi;           // characters in CmdBuf, 0 to 9
  int xyz;            // the jog axis: X_Mode, Y_Mode, Z_Mode; Status_3 or 0 for none
  int time_status;    // tick clock: Status_0 restart, Status_1 running
  char CmdBuf[10];    // the typed command, at most 9 characters, zero after Cmdi
};

// Takes one typed character (Cmdstr: the character and a terminator); a blank or CR
// matches the typed command against the keywords. Returns 0.
int Cmd_Proc(MODE* Mode, char* Cmdstr, HWND hWnd, STR* OprStr);
