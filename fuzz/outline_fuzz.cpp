// outline_fuzz.cpp — arbitrary bytes as the three line files: read, placed, drawn and freed.
//
// The input is cut at its first two NUL bytes into the fixed-lines, table and drill files;
// a file without a part of its own gets the whole input. Each run reads them into an empty
// list, places the table and drill lines at ordinary, huge and undefined positions, draws
// frame and segments at the initial scale and at both zoom bounds onto a memory DC, and
// frees the list with the shut-down loop.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "gui/gui_test.h"
#include "outline.h"

namespace {

HDC g_dc = nullptr;
HBITMAP g_bitmap = nullptr;
char g_dir[] = "/tmp/outline_fuzz.XXXXXX";

// The scratch directory goes with the process.
void remove_scratch() {
  for (const char* name : {"millcoord.txt", "millTable.txt", "milldrill.txt"}) unlink(name);
  rmdir(g_dir);
}

void write_file(const char* name, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(name, "wb");
  if (f == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
}

void draw(LineNode* head, Point_List* pl) {
  Draw_Window_Area(g_dc, pl);
  Draw_Line(g_dc, head, pl);
  // Every pixel handed to the drawing must be a sound int, NaN and infinity included.
  for (const LineNode* n = head; head->index != 0 && n != nullptr; n = n->NextLine) {
    for (Point p : {n->StartP, n->EndP}) {
      const int col = XPoint_To_Pixel(p.X, pl);
      const int row = YPoint_To_Pixel(p.Y, pl);
      if (col < -1000000 || col > 1000000 || row < -1000000 || row > 1000000) std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (mkdtemp(g_dir) == nullptr || chdir(g_dir) != 0) std::abort();
  std::atexit(remove_scratch);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (!tvx_gui_ensure_app()) std::abort();
  g_dc = CreateCompatibleDC(nullptr);
  g_bitmap = CreateCompatibleBitmap(g_dc, 320, 270);
  SelectObject(g_dc, g_bitmap);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t* part[3] = {data, data, data};
  size_t len[3] = {size, size, size};
  const void* cut1 = size > 0 ? std::memchr(data, 0, size) : nullptr;
  if (cut1 != nullptr) {
    const uint8_t* c1 = static_cast<const uint8_t*>(cut1);
    len[0] = static_cast<size_t>(c1 - data);
    part[1] = c1 + 1;
    len[1] = size - len[0] - 1;
    const void* cut2 = len[1] > 0 ? std::memchr(part[1], 0, len[1]) : nullptr;
    if (cut2 != nullptr) {
      const uint8_t* c2 = static_cast<const uint8_t*>(cut2);
      part[2] = c2 + 1;
      len[2] = len[1] - static_cast<size_t>(c2 - part[1]) - 1;
      len[1] = static_cast<size_t>(c2 - part[1]);
    }
  }
  write_file("millcoord.txt", part[0], len[0]);
  write_file("millTable.txt", part[1], len[1]);
  write_file("milldrill.txt", part[2], len[2]);

  LineNode head{};
  STR pane{};
  Mill_Info info{};
  if (Get_MillCoord(nullptr, &head, &pane) != 0) std::abort();
  if (Get_MillTable(nullptr, &head, &pane, &info) != 0) std::abort();
  if (Get_MillDrill(nullptr, &head, &pane, &info) != 0) std::abort();
  if (pane.head < 0 || pane.head > StrMax) std::abort();

  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double positions[] = {0, 1e300, -1e300, nan, 12.5};
  Point_List pl;
  for (int zoom = 0; zoom < 3; zoom++) {
    Init_Point_List(&pl);
    pl.Pixel = {50, 220};
    Present_Point(&pl);
    const int turn = zoom == 1 ? 120 : -120;
    for (int i = 0; zoom > 0 && i < 10000; i++) Update_Window_Area(turn, &pl);
    if (!(pl.Scale > 0) || !std::isfinite(pl.Scale)) std::abort();
    for (double p : positions) {
      Coord co{};
      co.x0 = p;
      co.y0 = -p;
      co.z0 = p;
      Update_MillTable(&head, &pane, &info, &co);
      Update_MillDrill(&head, &pane, &info, &co);
      draw(&head, &pl);
    }
  }

  int deletions = 0;
  const int last = Get_Line_index(&head);
  while (Get_Line_index(&head) > 0) {
    Delete_Line(&head, Get_Line_index(&head));
    if (++deletions > last) std::abort();  // each deletion must shorten the list
  }
  if (head.index != 0 || head.NextLine != nullptr) std::abort();
  return 0;
}
