// tracker.h — the motion profile tracker: one tick of acceleration, constant speed, deceleration.
#pragma once
#include "platform.h"
#include "prtstr.h"
#include "trcoord.h"
#include "cmdproc.h"

// Sets the segment up while Mode->bottom_status is Status_0, then one acceleration tick.
int Accel_Proc(MODE* Mode, Coord* co, HWND hWnd, STR* OprStr);
int Uniform_Proc(MODE* Mode, Coord* co, HWND hWnd, STR* OprStr);
int Decel_Proc(MODE* Mode, Coord* co, HWND hWnd, STR* OprStr);
