// cncinfo.h — the information panel: run and planner figures in the lower left of the window.
#pragma once
#include "platform.h"
#include "prtstr.h"
#include "trcoord.h"
#include "gpas.h"

// Draws the panel's rows into hdc, tidying v, the speeds and the divisors first. Returns 0.
int CncInfo_Display(HDC hdc, GcodeData* gd, Coord* xyz, HWND hWnd, STR* pStr);
