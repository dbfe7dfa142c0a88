// resource.h — the settings dialog's template and control ids.
#pragma once

#define IDD_DIALOG1 101
// MlessDlgProc compares the whole wParam with ID_CHANGE and ID_CLOSE, so only a click
// (notification code 0) of either button acts.
#define ID_CHANGE 1000
#define ID_CLOSE 1001
#define IDC_Xpoint 1002
// The settings dialog's Boxes table ties IDC_X and the other value-box ids below to fields of the
// machine record.
#define IDC_X 1003
#define IDC_Ypoint 1004
#define IDC_Y 1005
#define IDC_Zpoint 1006
#define IDC_Z 1007
#define IDC_Xminc 1008
#define IDC_Xmin 1009
#define IDC_YminC 1010
#define IDC_Ymin 1011
#define IDC_ZminC 1012
#define IDC_Zmin 1013
#define IDC_XmaxC 1014
#define IDC_Xmax 1015
#define IDC_YmaxC 1016
#define IDC_Ymax 1017
#define IDC_ZmaxC 1018
#define IDC_Zmax 1019
#define IDC_VelC 1020
#define IDC_Vel 1021
#define IDC_AccC 1022
#define IDC_Acc 1023
#define IDC_ComC 1024
// Read as a whole port number with an optional sign; if the box is empty, the port held now is
// kept.
#define IDC_Com 1025
