// linefiles.cpp — the readers of the three line files and of a line file chosen in the dialog.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "outline.h"

// One read takes at most 9 characters up to and including the line feed, the way the
// files have always been cut: a number line holds at most 8 characters, and a longer
// line runs on into the next piece. The buffer is always terminated by fgets.
constexpr int PieceSize = 10;

static bool read_piece(FILE* stream, char* piece) {
  return std::fgets(piece, PieceSize, stream) != nullptr;
}

// A piece without a number gives 0; strtod stops at the terminator of the piece.
static double piece_number(const char* piece) {
  return std::strtod(piece, nullptr);
}

// One record: four number pieces, start X, start Y, end X, end Y. 0 once the segment is
// in the list; -1 when the end of the file cut the record short (nothing is inserted:
// a segment with made-up ends would be drawn where the file never put it) or when no
// node could be made. Either way the reader stops.
int Open_Line(HWND, FILE* stream, LineNode* mLine, STR*) {
  if (stream == nullptr || mLine == nullptr) return -1;
  double v[4];
  for (double& value : v) {
    char piece[PieceSize];
    if (!read_piece(stream, piece)) return -1;
    value = piece_number(piece);
  }
  LineOBJ obj{};
  obj.StartP.X = v[0] + Xoff;
  obj.StartP.Y = v[1] + Yoff;
  obj.EndP.X = v[2] + Xoff;
  obj.EndP.Y = v[3] + Yoff;
  obj.select_field = 0;
  obj.Sp_modify_field = 0;
  obj.Ep_modify_field = 0;
  return Insert_Line(mLine, &obj) == 0 ? 0 : -1;
}

// Reads pieces until "Close\n" or the end of the file. With echo, every piece read outside
// a record goes to the pane as it was read, line feed included.
static void read_line_stream(HWND hWnd, FILE* stream, LineNode* mLine, STR* OprStr, bool echo) {
  char piece[PieceSize];
  while (read_piece(stream, piece)) {
    if (echo && OprStr != nullptr) PrtStrInsert(hWnd, OprStr, piece);
    if (std::strcmp(piece, "Close\n") == 0) return;
    if (std::strcmp(piece, "Line\n") == 0) {
      if (Open_Line(hWnd, stream, mLine, OprStr) != 0) return;
    }
  }
}

static FILE* open_line_file(const char* name) {
  return _fsopen(name, "r", _SH_DENYNO);
}

int Get_MillCoord(HWND hWnd, LineNode* mLine, STR* OprStr) {
  FILE* stream = open_line_file("millcoord.txt");
  if (stream == nullptr) return -1;
  read_line_stream(hWnd, stream, mLine, OprStr, true);
  std::fclose(stream);
  return 0;
}

int Get_MillTable(HWND hWnd, LineNode* mLine, STR* OprStr, Mill_Info* MillInfo) {
  FILE* stream = open_line_file("millTable.txt");
  if (stream == nullptr) return -1;
  if (MillInfo != nullptr) MillInfo->Table_Index_Start = Get_Line_index(mLine) + 1;
  read_line_stream(hWnd, stream, mLine, OprStr, false);
  std::fclose(stream);
  if (MillInfo != nullptr) MillInfo->Table_Index_End = Get_Line_index(mLine);
  return 0;
}

int Get_MillDrill(HWND hWnd, LineNode* mLine, STR* OprStr, Mill_Info* MillInfo) {
  FILE* stream = open_line_file("milldrill.txt");
  if (stream == nullptr) return -1;
  if (MillInfo != nullptr) MillInfo->Drill_Index_Start = Get_Line_index(mLine) + 1;
  read_line_stream(hWnd, stream, mLine, OprStr, false);
  std::fclose(stream);
  if (MillInfo != nullptr) MillInfo->Drill_Index_End = Get_Line_index(mLine);
  return 0;
}

// Reads a line file of the operator's choice into the list, without pane lines and
// without an index range. 0, or -1 when the dialog was cancelled or the file did not open.
int Open_Outline(HWND hWnd, LineNode* mLine, STR* OprStr) {
  char path[260] = "";
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = hWnd;
  ofn.lpstrFilter = "Every File(*.*)\0*.*\0Text File\0*.txt\0";
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = path;
  ofn.nMaxFile = sizeof path;
  ofn.Flags = OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
  if (!GetOpenFileNameA(&ofn)) return -1;
  path[sizeof path - 1] = '\0';
  FILE* stream = open_line_file(path);
  if (stream == nullptr) return -1;
  read_line_stream(hWnd, stream, mLine, OprStr, false);
  std::fclose(stream);
  return 0;
}
