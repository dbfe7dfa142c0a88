// placement_test.cpp — the table lines follow X and Y, the drill lines follow Z.
#include <climits>
#include <cmath>
#include <limits>

#include "outline_support.h"

namespace {

constexpr double kCos = 0.6270779824759424;
constexpr double kSin = 0.7789564839539509;

class Placement : public ::testing::Test {
 protected:
  void TearDown() override { FreeList(&head_); }
  // Appends n segments; the k-th of the list runs from (k, 2k) to (k + 1, 2k + 1).
  void Append(int n) {
    for (int i = 0; i < n; i++) {
      const int k = Get_Line_index(&head_) + 1;
      LineOBJ o = Seg(k, 2 * k, k + 1, 2 * k + 1);
      Insert_Line(&head_, &o);
    }
  }
  // Appends n table lines and records their range as the table reader does.
  void AppendTable(int n) {
    info_.Table_Index_Start = Get_Line_index(&head_) + 1;
    Append(n);
    info_.Table_Index_End = Get_Line_index(&head_);
  }
  void AppendDrill(int n) {
    info_.Drill_Index_Start = Get_Line_index(&head_) + 1;
    Append(n);
    info_.Drill_Index_End = Get_Line_index(&head_);
  }
  void Place(double x0, double y0, double z0) {
    co_.x0 = x0;
    co_.y0 = y0;
    co_.z0 = z0;
    EXPECT_EQ(Update_MillTable(&head_, &pane_, &info_, &co_), 0);
    EXPECT_EQ(Update_MillDrill(&head_, &pane_, &info_, &co_), 0);
  }
  // How far the segment with this index is from its loaded points (start and end alike).
  Point Offset(int index) {
    LineNode* n = NodeAt(&head_, index);
    EXPECT_NE(n, nullptr);
    if (n == nullptr) return {0, 0};
    EXPECT_DOUBLE_EQ(n->EndP.X - n->Old_EndP.X, n->StartP.X - n->Old_StartP.X);
    EXPECT_DOUBLE_EQ(n->EndP.Y - n->Old_EndP.Y, n->StartP.Y - n->Old_StartP.Y);
    return {n->StartP.X - n->Old_StartP.X, n->StartP.Y - n->Old_StartP.Y};
  }
  void ExpectOffset(int from, int to, double dx, double dy) {
    for (int i = from; i <= to; i++) {
      SCOPED_TRACE(i);
      Point p = Offset(i);
      EXPECT_NEAR(p.X, dx, 1e-12);
      EXPECT_NEAR(p.Y, dy, 1e-12);
    }
  }
  LineNode head_{};
  Mill_Info info_{};
  Coord co_{};
  STR pane_{};
};

struct PositionCase {
  const char* name;
  double x0, y0, z0;
  double table_dx, table_dy, drill_dy;
};

const PositionCase kPositions[] = {
    {"home", 0, 0, 0, 0, 0, 0},
    {"X 10", 10, 0, 0, 10, 0, 0},
    {"Y 10 along the slant", 0, 10, 0, 10 * kCos, 10 * kSin, 0},
    {"both", 3, -4, 0, 3 - 4 * kCos, -4 * kSin, 0},
    {"Z -5", 0, 0, -5, 0, 0, -5},
};

// Three fixed, nine table and two drill lines, as the example files give.
TEST_F(Placement, TableFollowsXYDrillFollowsZ) {
  Append(3);
  AppendTable(9);
  AppendDrill(2);
  for (const PositionCase& c : kPositions) {
    SCOPED_TRACE(c.name);
    Place(c.x0, c.y0, c.z0);
    ExpectOffset(1, 3, 0, 0);
    ExpectOffset(4, 12, c.table_dx, c.table_dy);
    ExpectOffset(13, 14, 0, c.drill_dy);
  }
}

// The placement starts from the loaded points every tick: the same position twice gives the
// same points, also where the range begins at the head.
TEST_F(Placement, SamePositionTwiceGivesTheSamePoints) {
  for (int fixed : {0, 2}) {
    SCOPED_TRACE(fixed);
    FreeList(&head_);
    Append(fixed);
    AppendTable(9);
    AppendDrill(3);
    Place(7, 5, -2);
    Place(7, 5, -2);
    ExpectOffset(1, fixed, 0, 0);
    ExpectOffset(fixed + 1, fixed + 9, 7 + 5 * kCos, 5 * kSin);
    ExpectOffset(fixed + 10, fixed + 12, 0, -2);
  }
}

// Drill lines that begin at the head (no fixed and no table lines): all of them move.
TEST_F(Placement, DrillRangeAtTheHeadMovesEveryDrillLine) {
  info_.Table_Index_Start = 1;
  info_.Table_Index_End = 0;
  AppendDrill(4);
  Place(50, 50, 3);
  Place(50, 50, 3);
  ExpectOffset(1, 4, 0, 3);
}

TEST_F(Placement, NineTableLinesAtTheEndOfTheList) {
  Append(2);
  AppendTable(9);
  Place(1, 0, 9);
  ExpectOffset(1, 2, 0, 0);
  ExpectOffset(3, 11, 1, 0);
}

// The table placement follows the range that the table file gave, not a count of nine.
TEST_F(Placement, TableRangeOfOtherThanNine) {
  AppendTable(3);
  AppendDrill(2);
  Place(4, 0, 0);
  ExpectOffset(1, 3, 4, 0);
  ExpectOffset(4, 5, 0, 0);
  FreeList(&head_);
  info_ = {};
  Append(1);
  AppendTable(12);
  Place(4, 0, 0);
  ExpectOffset(1, 1, 0, 0);
  ExpectOffset(2, 13, 4, 0);
}

TEST_F(Placement, DrillXStaysAsItIs) {
  AppendTable(1);
  AppendDrill(2);
  Place(20, 20, -5);
  LineNode* d = NodeAt(&head_, 2);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->StartP.X, d->Old_StartP.X);
  EXPECT_EQ(d->EndP.X, d->Old_EndP.X);
  EXPECT_EQ(d->StartP.Y, d->Old_StartP.Y - 5);
}

struct NothingCase {
  const char* name;
  Mill_Info info;
};

// Ranges that place nothing on the list 1..5.
const NothingCase kNothing[] = {
    {"missing table and drill files", {0, 0, 0, 0}},
    {"files without records", {6, 5, 6, 5}},
    {"start past the list", {9, 12, 13, 14}},
    {"negative start", {-3, -1, -3, -1}},
    {"inverted extremes", {INT_MAX, INT_MIN, INT_MAX, INT_MIN}},
};

TEST_F(Placement, RangesThatPlaceNothing) {
  Append(5);
  for (const NothingCase& c : kNothing) {
    SCOPED_TRACE(c.name);
    info_ = c.info;
    Place(10, 10, 10);
    ExpectOffset(1, 5, 0, 0);
  }
}

TEST_F(Placement, RangePastTheEndStopsAtTheEnd) {
  Append(2);
  info_ = {2, INT_MAX, 1, INT_MAX};
  Place(1, 0, 1);
  LineNode* second = NodeAt(&head_, 2);
  EXPECT_DOUBLE_EQ(second->StartP.X - second->Old_StartP.X, 1);
  EXPECT_DOUBLE_EQ(head_.StartP.Y - head_.Old_StartP.Y, 1);
}

TEST_F(Placement, EmptyListPlacesNothing) {
  info_ = {1, 9, 10, 11};
  head_.StartP = {5, 5};
  head_.Old_StartP = {0, 0};
  Place(1, 1, 1);
  EXPECT_EQ(head_.StartP.X, 5);
  EXPECT_EQ(head_.StartP.Y, 5);
}

// A position that is no number gives points that are no number, and nothing worse: the
// drawing leaves such segments out.
TEST_F(Placement, PositionThatIsNoNumber) {
  AppendTable(1);
  AppendDrill(1);
  Place(std::numeric_limits<double>::quiet_NaN(), 0, 0);
  EXPECT_TRUE(std::isnan(head_.StartP.X));
  Place(0, 0, 0);
  EXPECT_EQ(head_.StartP.X, head_.Old_StartP.X);
}

}  // namespace
