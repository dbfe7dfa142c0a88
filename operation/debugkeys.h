// debugkeys.h — the debug keys of Debug_Mode and the two motor frames.
#pragma once
#include "platform.h"
#include "prtstr.h"
#include "trcoord.h"
#include "com.h"
#include "gpas.h"

// Acts on the key in ui->KeyBuf[0]. Returns 0.
int Debug_Proc(GcodeData* gd, Coord* xyz, Ui* ui, HWND hWnd, STR* pStr);
int MotorOn(Ui* ui);
int MotorOff(Ui* ui);
