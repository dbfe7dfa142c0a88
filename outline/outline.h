// outline.h — the machine's outline: the line list, its three line files, the view transform.
#pragma once
#include <cstdio>
#include "platform.h"
#include "prtstr.h"
#include "trcoord.h"

constexpr double Xoff = 15;  // added to every X read from a line file, world units
constexpr double Yoff = 15;  // added to every Y read from a line file, world units
constexpr int Xs = 20;       // outline frame's near corner, pixels
constexpr int Ys = 20;
constexpr int Xwin = 300;  // outline frame's far corner, pixels
constexpr int Ywin = 250;
constexpr double SCALE = 3;         // initial view scale, pixels per world unit
constexpr double DeltaScale = 1.2;  // zoom factor per wheel message
constexpr double PI = 3.14;         // only in the head-start placement angle

// A point of the outline view, world units (Y up) or pixels.
struct Point {
  double X;
  double Y;
};

// One segment as read from a line file.
struct LineOBJ {
  Point StartP;         // start point, world units
  Point EndP;           // end point, world units
  int select_field;     // pen: 0 black
  int Sp_modify_field;  // read by nothing
  int Ep_modify_field;  // read by nothing
};

// One segment of the line list; the head is held by value.
struct LineNode {
  Point StartP;                          // current start point (placed for table and drill lines)
  Point Old_StartP;                      // start point as loaded
  Point EndP;                            // current end point
  Point Old_EndP;                        // end point as loaded
  Point Area_Down, Area_Up;              // nothing sets or reads them
  int index;                             // position number; in the head, 0 = empty list
  int select_field;                      // non-zero: drawn with the blue pen
  int Sp_modify_field, Ep_modify_field;  // copied from the LineOBJ; read by nothing
  double slope, b, r;                    // nothing sets or reads them
  LineNode* NextLine;                    // next segment; null at the end
};

// Index ranges of the table and drill lines in the list.
struct Mill_Info {
  int Table_Index_Start;
  int Table_Index_End;
  int Drill_Index_Start;
  int Drill_Index_End;
};

// The view transform of the outline.
struct Point_List {
  Point Pixel;                            // last pointer position, client pixels
  Point WinUpPoint;                       // world point of the frame's upper right corner
  Point WinDownPoint;                     // view origin: the world point drawn at pixel (20, 250)
  Point Window;                           // view size, pixels
  Point Window_Up;                        // far frame corner, pixels
  Point Window_Down;                      // near frame corner, pixels
  double Scale;                           // pixels per world unit
  Point PresentP;                         // world point under the pointer
  Point StartP, EndP, Old_EndP, CenterP;  // nothing sets or reads them
  int Array_Number;                       // set to 4, read by nothing
};

// The line list.
int Insert_Line(LineNode* mLine, LineOBJ* LineObj);
int Get_Line_index(LineNode* mLine);
int Delete_Line(LineNode* mLine, int index);
// The line files.
int Open_Line(HWND hWnd, FILE* stream, LineNode* mLine, STR* OprStr);
int Get_MillCoord(HWND hWnd, LineNode* mLine, STR* OprStr);
int Get_MillTable(HWND hWnd, LineNode* mLine, STR* OprStr, Mill_Info* MillInfo);
int Get_MillDrill(HWND hWnd, LineNode* mLine, STR* OprStr, Mill_Info* MillInfo);
int Open_Outline(HWND hWnd, LineNode* mLine, STR* OprStr);

// The view transform, drawing and placement.
int Init_Point_List(Point_List* PointList);
int Present_Point(Point_List* PointList);
int Update_Window_Area(int zDelta, Point_List* PointList);
int XPoint_To_Pixel(double Xp, Point_List* PointList);
int YPoint_To_Pixel(double Yp, Point_List* PointList);
int Draw_Window_Area(HDC hdc, Point_List* PointList);
int Draw_Line(HDC hdc, LineNode* mLine, Point_List* PointList);
int Update_MillTable(LineNode* mLine, STR* OprStr, Mill_Info* MillInfo, Coord* co);
int Update_MillDrill(LineNode* mLine, STR* OprStr, Mill_Info* MillInfo, Coord* co);
