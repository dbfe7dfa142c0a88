// linelist_test.cpp — appending, the last index, the three deletion cases and shut-down.
#include <new>

#include "outline_support.h"

bool g_fail_nothrow_new = false;

// The list allocates with new(std::nothrow); this stand-in lets a test refuse it. Memory
// comes from the ordinary operator new, so the ordinary delete frees it.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (g_fail_nothrow_new) return nullptr;
  try {
    return ::operator new(size);
  } catch (...) {
    return nullptr;
  }
}

namespace {

class LineList : public ::testing::Test {
 protected:
  void TearDown() override {
    g_fail_nothrow_new = false;
    FreeList(&head_);
  }
  // Appends n segments; the k-th (from 1) runs from (k, 10k) to (k + 1, 10k + 1).
  void Fill(int n) {
    for (int k = 1; k <= n; k++) {
      LineOBJ o = Seg(k, 10 * k, k + 1, 10 * k + 1);
      ASSERT_EQ(Insert_Line(&head_, &o), 0);
    }
  }
  LineNode head_{};
};

TEST_F(LineList, FirstSegmentGoesIntoTheHead) {
  LineOBJ o = Seg(15, 15, 65, 15);
  o.Sp_modify_field = 3;
  o.Ep_modify_field = 4;
  EXPECT_EQ(Insert_Line(&head_, &o), 0);
  EXPECT_EQ(head_.index, 1);
  EXPECT_EQ(head_.NextLine, nullptr);
  EXPECT_EQ(head_.StartP.X, 15);
  EXPECT_EQ(head_.EndP.X, 65);
  EXPECT_EQ(head_.Old_StartP.X, 15);
  EXPECT_EQ(head_.Old_StartP.Y, 15);
  EXPECT_EQ(head_.Old_EndP.X, 65);
  EXPECT_EQ(head_.Old_EndP.Y, 15);
  EXPECT_EQ(head_.Sp_modify_field, 3);
  EXPECT_EQ(head_.Ep_modify_field, 4);
}

TEST_F(LineList, AppendedSegmentsNumberOnAndKeepTheirLoadedPoints) {
  Fill(3);
  LineOBJ blue = Seg(7, 8, 9, 10, 1);
  Insert_Line(&head_, &blue);
  EXPECT_EQ(Indices(&head_), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(Get_Line_index(&head_), 4);
  LineNode* third = NodeAt(&head_, 3);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(third->Old_StartP.Y, 30);
  EXPECT_EQ(third->Old_EndP.X, 4);
  EXPECT_EQ(NodeAt(&head_, 4)->select_field, 1);
  EXPECT_EQ(NodeAt(&head_, 4)->NextLine, nullptr);
}

TEST_F(LineList, LastIndexOfEmptyAndNull) {
  EXPECT_EQ(Get_Line_index(&head_), 0);
  EXPECT_EQ(Get_Line_index(nullptr), 0);
  Fill(1);
  EXPECT_EQ(Get_Line_index(&head_), 1);
}

// Each case starts from the list 1, 2, 3 and deletes the given indices in turn.
struct DeleteCase {
  const char* name;
  std::vector<int> deletions;
  std::vector<int> left;
};

const DeleteCase kDeleteCases[] = {
    {"last", {3}, {1, 2}},
    {"middle", {2}, {1, 3}},
    {"head: the successor moves in", {1}, {1, 3}},
    {"missing 2 after the head went", {1, 2}, {1, 3}},
    {"zero", {0}, {1, 2, 3}},
    {"negative", {-1}, {1, 2, 3}},
    {"past the end", {4}, {1, 2, 3}},
    {"head three times", {1, 1, 1}, {}},
    {"from the last", {3, 2, 1}, {}},
};

TEST_F(LineList, DeleteCases) {
  for (const DeleteCase& c : kDeleteCases) {
    SCOPED_TRACE(c.name);
    FreeList(&head_);
    Fill(3);
    for (int index : c.deletions) EXPECT_EQ(Delete_Line(&head_, index), 0);
    EXPECT_EQ(Indices(&head_), c.left);
  }
}

// The head takes its successor's current points (here moved away from the loaded ones, as
// the placement does) but keeps its own loaded points and modify fields.
TEST_F(LineList, HeadTakesSuccessorsCurrentPointsOnly) {
  Fill(3);
  head_.select_field = 5;
  head_.Sp_modify_field = 6;
  LineNode* second = head_.NextLine;
  second->StartP = {100, 200};
  second->EndP = {300, 400};
  LineNode* third = second->NextLine;
  Delete_Line(&head_, 1);
  EXPECT_EQ(head_.index, 1);
  EXPECT_EQ(head_.NextLine, third);
  EXPECT_EQ(head_.StartP.X, 100);
  EXPECT_EQ(head_.StartP.Y, 200);
  EXPECT_EQ(head_.EndP.X, 300);
  EXPECT_EQ(head_.EndP.Y, 400);
  EXPECT_EQ(head_.Old_StartP.X, 1);
  EXPECT_EQ(head_.Old_StartP.Y, 10);
  EXPECT_EQ(head_.select_field, 0);
  EXPECT_EQ(head_.Sp_modify_field, 6);
  EXPECT_EQ(Get_Line_index(&head_), 3);
}

TEST_F(LineList, DeletingTheLoneHeadEmptiesTheListAndLeavesItsFields) {
  Fill(1);
  Delete_Line(&head_, 1);
  EXPECT_EQ(head_.index, 0);
  EXPECT_EQ(head_.StartP.X, 1);
  EXPECT_EQ(Get_Line_index(&head_), 0);
}

TEST_F(LineList, ShutDownDeletesFourteenFromTheLast) {
  Fill(14);
  ASSERT_EQ(Get_Line_index(&head_), 14);
  EXPECT_EQ(FreeList(&head_), 14);
  EXPECT_EQ(head_.index, 0);
  EXPECT_EQ(head_.NextLine, nullptr);
  EXPECT_EQ(FreeList(&head_), 0);
}

// A node that cannot be made leaves the list as it was and says so.
TEST_F(LineList, RefusedAllocationLeavesTheListUnchanged) {
  g_fail_nothrow_new = true;
  LineOBJ o = Seg(1, 2, 3, 4);
  EXPECT_EQ(Insert_Line(&head_, &o), 0);  // the head needs no allocation
  EXPECT_EQ(Insert_Line(&head_, &o), -1);
  EXPECT_EQ(Indices(&head_), (std::vector<int>{1}));
  g_fail_nothrow_new = false;
  EXPECT_EQ(Insert_Line(&head_, &o), 0);
  EXPECT_EQ(Indices(&head_), (std::vector<int>{1, 2}));
}

}  // namespace
