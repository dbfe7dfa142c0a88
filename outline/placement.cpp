// placement.cpp — moves the table lines with X and Y and the drill lines with Z.
#include "outline.h"

// The machine's Y axis is drawn at 0.893 rad above the horizontal, at full length.
constexpr double CosY = 0.6270779824759424;  // cos 0.893
constexpr double SinY = 0.7789564839539509;  // sin 0.893

// The first segment carrying index: the head itself when it does (the list was empty when
// that file was read), else the first node after it. Null when none does.
static LineNode* find_index(LineNode* mLine, int index) {
  if (mLine->index == index) return mLine;
  for (LineNode* node = mLine->NextLine; node != nullptr; node = node->NextLine) {
    if (node->index == index) return node;
  }
  return nullptr;
}

// The number of segments in the range start..end; 0 for an empty one.
static long long range_count(int start, int end) {
  const long long n = static_cast<long long>(end) - start + 1;
  return n > 0 ? n : 0;
}

// Every tick recomputes the current points from the loaded ones, so the picture depends on
// the position alone and never drifts, whether the range starts at the head or after it.
// The table lines are those the table file gave (its recorded range), no more and no fewer.
int Update_MillTable(LineNode* mLine, STR*, Mill_Info* MillInfo, Coord* co) {
  if (mLine == nullptr || MillInfo == nullptr || co == nullptr || mLine->index == 0) return 0;
  long long left = range_count(MillInfo->Table_Index_Start, MillInfo->Table_Index_End);
  if (left == 0) return 0;
  const double dx = co->x0 + co->y0 * CosY;
  const double dy = co->y0 * SinY;
  for (LineNode* node = find_index(mLine, MillInfo->Table_Index_Start); node != nullptr && left > 0;
       node = node->NextLine, left--) {
    node->StartP.X = node->Old_StartP.X + dx;
    node->StartP.Y = node->Old_StartP.Y + dy;
    node->EndP.X = node->Old_EndP.X + dx;
    node->EndP.Y = node->Old_EndP.Y + dy;
  }
  return 0;
}

// The drill lines move straight up and down with Z; their X is left alone.
int Update_MillDrill(LineNode* mLine, STR*, Mill_Info* MillInfo, Coord* co) {
  if (mLine == nullptr || MillInfo == nullptr || co == nullptr || mLine->index == 0) return 0;
  long long left = range_count(MillInfo->Drill_Index_Start, MillInfo->Drill_Index_End);
  if (left == 0) return 0;
  const double dz = co->z0;
  for (LineNode* node = find_index(mLine, MillInfo->Drill_Index_Start); node != nullptr && left > 0;
       node = node->NextLine, left--) {
    node->StartP.Y = node->Old_StartP.Y + dz;
    node->EndP.Y = node->Old_EndP.Y + dz;
  }
  return 0;
}
