// linelist.cpp — the line list: appending, the last index and deleting one segment.
#include <climits>
#include <new>
#include "outline.h"

// Fills a node's segment fields from a record; the loaded points start equal to the
// current ones, which the placement later moves.
static void fill_from_obj(LineNode* node, const LineOBJ* obj) {
  node->StartP = obj->StartP;
  node->EndP = obj->EndP;
  node->Old_StartP = obj->StartP;
  node->Old_EndP = obj->EndP;
  node->select_field = obj->select_field;
  node->Sp_modify_field = obj->Sp_modify_field;
  node->Ep_modify_field = obj->Ep_modify_field;
}

// Appends one segment. The head holds the first segment itself, so only the second and
// later ones cost an allocation. 0, or -1 when no node could be made (the list is then
// unchanged and the caller stops reading).
int Insert_Line(LineNode* mLine, LineOBJ* LineObj) {
  if (mLine == nullptr || LineObj == nullptr) return -1;
  if (mLine->index == 0) {
    fill_from_obj(mLine, LineObj);
    mLine->index = 1;
    return 0;
  }
  LineNode* last = mLine;
  while (last->NextLine != nullptr) last = last->NextLine;
  // The numbering would wrap; no list that fits in memory gets here.
  if (last->index == INT_MAX) return -1;
  LineNode* node = new (std::nothrow) LineNode{};
  if (node == nullptr) return -1;
  fill_from_obj(node, LineObj);
  node->index = last->index + 1;
  node->NextLine = nullptr;
  last->NextLine = node;
  return 0;
}

int Get_Line_index(LineNode* mLine) {
  if (mLine == nullptr) return 0;
  LineNode* last = mLine;
  while (last->NextLine != nullptr) last = last->NextLine;
  return last->index;
}

// Deletion renumbers nothing: after taking index 1 out of 1, 2, 3 the list reads 1, 3,
// which the shut-down loop (always the last index) never notices.
int Delete_Line(LineNode* mLine, int index) {
  if (mLine == nullptr) return 0;
  if (index == 1) {
    LineNode* next = mLine->NextLine;
    if (next == nullptr) {
      mLine->index = 0;
      return 0;
    }
    // Only the current points move into the head; its loaded points stay its own.
    mLine->StartP = next->StartP;
    mLine->EndP = next->EndP;
    mLine->NextLine = next->NextLine;
    mLine->index = 1;
    mLine->select_field = 0;
    delete next;
    return 0;
  }
  LineNode* prev = mLine;
  while (prev->NextLine != nullptr) {
    LineNode* node = prev->NextLine;
    if (node->index == index) {
      prev->NextLine = node->NextLine;
      delete node;
      return 0;
    }
    prev = node;
  }
  return 0;
}
