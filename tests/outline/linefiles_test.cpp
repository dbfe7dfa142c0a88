// linefiles_test.cpp — the three line-file readers: pieces, records, echo and index ranges.
#include <cstring>
#include <fstream>
#include <sstream>

#include "gui/gui_test.h"
#include "outline_support.h"

namespace {

class LineFiles : public WithList {
 protected:
  void TearDown() override {
    // Allocation is re-enabled before the base TearDown, so a test that fails while allocation is
    // refused cannot leave it refused for the list cleanup or for later tests.
    g_fail_nothrow_new = false;
    WithList::TearDown();
  }
  std::vector<std::string> PaneLines() const {
    std::vector<std::string> out;
    // pane_.head counts the filled entries of pane_.Str in order.
    for (int i = 0; i < pane_.head; i++) out.push_back(pane_.Str[i]);
    return out;
  }
  // Reads text as "millcoord.txt"; returns the reader's result.
  int ReadCoord(const std::string& text) {
    // Get_MillCoord takes no file name and reads millcoord.txt, so the text is written under that
    // name first.
    Write("millcoord.txt", text);
    return Get_MillCoord(nullptr, &head_, &pane_);
  }
  STR pane_{};
  Mill_Info info_{};
};

TEST_F(LineFiles, SixLineFileGivesOneSegmentInTheHead) {
  // Each coordinate gets 15 added, so 0, 0, 50, 0 become (15, 15)–(65, 15). The Old_ points hold
  // the same loaded values.
  EXPECT_EQ(ReadCoord("Line\n0\n0\n50\n0\nClose\n"), 0);
  EXPECT_EQ(head_.index, 1);
  EXPECT_EQ(head_.NextLine, nullptr);
  EXPECT_EQ(head_.StartP.X, 15);
  EXPECT_EQ(head_.StartP.Y, 15);
  EXPECT_EQ(head_.EndP.X, 65);
  EXPECT_EQ(head_.EndP.Y, 15);
  EXPECT_EQ(head_.Old_StartP.X, 15);
  EXPECT_EQ(head_.Old_StartP.Y, 15);
  EXPECT_EQ(head_.Old_EndP.X, 65);
  EXPECT_EQ(head_.Old_EndP.Y, 15);
  EXPECT_EQ(head_.select_field, 0);
  EXPECT_EQ(head_.Sp_modify_field, 0);
  EXPECT_EQ(head_.Ep_modify_field, 0);
}

TEST_F(LineFiles, StartUpOrderRecordsTheIndexRanges) {
  // The readers append to one list in start-up order: coord gives 1–3, table 4–12 and drill 13–14.
  // The table and drill ranges are stored in info_.
  Write("millcoord.txt", Records(3));
  Write("millTable.txt", Records(9));
  Write("milldrill.txt", Records(2));
  EXPECT_EQ(Get_MillCoord(nullptr, &head_, &pane_), 0);
  EXPECT_EQ(Get_MillTable(nullptr, &head_, &pane_, &info_), 0);
  EXPECT_EQ(Get_MillDrill(nullptr, &head_, &pane_, &info_), 0);
  std::vector<int> want;
  for (int i = 1; i <= 14; i++) want.push_back(i);
  EXPECT_EQ(Indices(&head_), want);
  EXPECT_EQ(info_.Table_Index_Start, 4);
  EXPECT_EQ(info_.Table_Index_End, 12);
  EXPECT_EQ(info_.Drill_Index_Start, 13);
  EXPECT_EQ(info_.Drill_Index_End, 14);
  EXPECT_EQ(Get_Line_index(&head_), 14);
  // Only the fixed-lines reader echoes: three "Line" and the "Close".
  EXPECT_EQ(pane_.head, 4);
  // FreeList returns the number deleted and leaves the head at index 0.
  EXPECT_EQ(FreeList(&head_), 14);
  EXPECT_EQ(head_.index, 0);
}

TEST_F(LineFiles, FilesWithoutRecordsGiveEmptyRanges) {
  Write("millcoord.txt", Records(2));
  Write("millTable.txt", "Close\n");
  Write("milldrill.txt", "");
  Get_MillCoord(nullptr, &head_, &pane_);
  EXPECT_EQ(Get_MillTable(nullptr, &head_, &pane_, &info_), 0);
  EXPECT_EQ(Get_MillDrill(nullptr, &head_, &pane_, &info_), 0);
  // A reader that finds no records stores Start one past End; after 2 coord segments both ranges
  // read 3..2.
  EXPECT_EQ(info_.Table_Index_Start, 3);
  EXPECT_EQ(info_.Table_Index_End, 2);
  EXPECT_EQ(info_.Drill_Index_Start, 3);
  EXPECT_EQ(info_.Drill_Index_End, 2);
}

TEST_F(LineFiles, MissingFilesReturnMinusOneAndTouchNothing) {
  // Missing files return -1, and the memcmp checks that info_ is unchanged byte for byte.
  Mill_Info before = {7, 8, 9, 10};
  info_ = before;
  EXPECT_EQ(Get_MillCoord(nullptr, &head_, &pane_), -1);
  EXPECT_EQ(Get_MillTable(nullptr, &head_, &pane_, &info_), -1);
  EXPECT_EQ(Get_MillDrill(nullptr, &head_, &pane_, &info_), -1);
  EXPECT_EQ(head_.index, 0);
  EXPECT_EQ(pane_.head, 0);
  EXPECT_EQ(std::memcmp(&info_, &before, sizeof info_), 0);
}

// How many segments each file gives; every one of them is read as "millcoord.txt".
struct RecordCase {
  const char* name;
  std::string text;
  int segments;
};

// A piece starts a record only when it reads exactly "Line" followed by the line end, so case, a
// trailing blank or a lone carriage return break the match. Longer lines are split into pieces of
// 9 characters, so "123456789Line\n" yields the piece "Line\n" and one segment. A record is
// inserted only if all four numbers arrive before the end of the file.
const RecordCase kRecordCases[] = {
    {"lower case", "line\n1\n2\n3\n4\nClose\n", 0},
    {"upper case", "LINE\n1\n2\n3\n4\nClose\n", 0},
    {"blank after the word", "Line \n1\n2\n3\n4\nClose\n", 0},
    {"empty lines", "\n\n\nClose\n", 0},
    {"13 characters ending in Line", "123456789Line\n1\n2\n3\n4\nClose\n", 1},
    {"nothing read after Close", "Close\nLine\n1\n2\n3\n4\n", 0},
    {"end of file ends the read", "Line\n1\n2\n3\n4\nLine\n5\n6\n7\n8\n", 2},
    {"record cut short is not inserted", "Line\n1\n2\n3\n4\nLine\n5\n6\n", 1},
    {"Line as the last piece", "Line\n1\n2\n3\n4\nLine\n", 1},
    {"carriage returns before line feeds", "Line\r\n1\r\n2\r\n3\r\n4\r\nClose\r\n", 1},
    {"lone carriage return is part of the line", "Line\r\r\n1\n2\n3\n4\nClose\n", 0},
};

TEST_F(LineFiles, RecordCases) {
  for (const RecordCase& c : kRecordCases) {
    SCOPED_TRACE(c.name);
    FreeList(&head_);
    EXPECT_EQ(ReadCoord(c.text), 0);
    EXPECT_EQ(Get_Line_index(&head_), c.segments);
  }
}

// The coordinates of the single record "Line", a, b, c, d, "Close".
struct NumberCase {
  const char* name;
  std::string a, b, c, d;
  double x0, y0, x1, y1;
};

// Each number gets 15 added and is read only as far as it looks like a number. For example, "  7x"
// gives 7 → 22, "8 9" gives 8 → 23, text with no number gives 0 → 15, and "-1.5e1" gives −15 → 0.
const NumberCase kNumberCases[] = {
    {"plain", "1", "-2", "3.5", "0", 16, 13, 18.5, 15},
    {"no number gives 0", "abc", "", "-", ".", 15, 15, 15, 15},
    {"leading white space", " 5", "\t6", "  7x", "8 9", 20, 21, 22, 23},
    {"exponent and sign", "1e1", "+2", "-1.5e1", "2.5E-1", 25, 17, 0, 15.25},
};

TEST_F(LineFiles, NumberCases) {
  for (const NumberCase& c : kNumberCases) {
    SCOPED_TRACE(c.name);
    FreeList(&head_);
    ASSERT_EQ(ReadCoord(Record(c.a, c.b, c.c, c.d) + "Close\n"), 0);
    ASSERT_EQ(head_.index, 1);
    EXPECT_DOUBLE_EQ(head_.StartP.X, c.x0);
    EXPECT_DOUBLE_EQ(head_.StartP.Y, c.y0);
    EXPECT_DOUBLE_EQ(head_.EndP.X, c.x1);
    EXPECT_DOUBLE_EQ(head_.EndP.Y, c.y1);
  }
}

// The first 9 characters make the number; the rest of the line is the next number.
TEST_F(LineFiles, TenCharacterNumberRunsIntoTheNext) {
  // "123.456789\n" is one piece too long. Its first piece "123.45678" gives 138.45678, the
  // leftover "9\n" becomes StartP.Y (24), and 1 and 2 fill EndP, so the line "2" and then Close
  // are read after the record.
  ASSERT_EQ(ReadCoord("Line\n123.456789\n1\n2\nClose\n"), 0);
  ASSERT_EQ(head_.index, 1);
  EXPECT_DOUBLE_EQ(head_.StartP.X, 138.45678);
  EXPECT_DOUBLE_EQ(head_.StartP.Y, 24);
  EXPECT_DOUBLE_EQ(head_.EndP.X, 16);
  EXPECT_DOUBLE_EQ(head_.EndP.Y, 17);
  // "Close" was then read outside the record and ended the file.
  EXPECT_EQ(PaneLines(), (std::vector<std::string>{"Line\n", "Close\n"}));
}

// A NUL inside a number line ends the number there; the conversion stays in the piece.
TEST_F(LineFiles, NumberStopsAtANulInThePiece) {
  // The explicit length keeps the NUL in the written file. Only the "7" before it is converted,
  // giving 7 + 15 = 22, so "99" never joins the number.
  ASSERT_EQ(ReadCoord(std::string("Line\n7\0"
                                  "99\n1\n2\n3\nClose\n",
                                  18)),
            0);
  ASSERT_EQ(head_.index, 1);
  EXPECT_DOUBLE_EQ(head_.StartP.X, 22);
}

struct EchoCase {
  const char* name;
  std::string text;
  std::vector<std::string> pane;
};

// Pane entries are the raw pieces with their line feeds. The number lines of a record are never
// echoed, only its "Line" piece, and a 20-character line splits 9 + 9 + 2 plus the line feed.
const EchoCase kEchoCases[] = {
    {"empty file", "", {}},
    {"comment, two records, Close",
     "# mill\n" + Record("1", "2", "3", "4") + Record("5", "6", "7", "8") + "Close\n",
     {"# mill\n", "Line\n", "Line\n", "Close\n"}},
    {"20-character line gives three pieces",
     "abcdefghijklmnopqrst\nClose\n",
     {"abcdefghi", "jklmnopqr", "st\n", "Close\n"}},
    {"9-character line leaves a lone line feed",
     "123456789\nClose\n",
     {"123456789", "\n", "Close\n"}},
    {"Close without a line feed is skipped",
     Record("1", "2", "3", "4") + "Close",
     {"Line\n", "Close"}},
    {"piece after a record is outside it",
     "Line\n1\n2\n3\n4\nnote\nClose\n",
     {"Line\n", "note\n", "Close\n"}},
};

TEST_F(LineFiles, FixedLinesReaderEchoesEveryPieceOutsideTheRecords) {
  for (const EchoCase& c : kEchoCases) {
    SCOPED_TRACE(c.name);
    FreeList(&head_);
    // The pane is cleared for each case because the reader appends to it.
    pane_ = STR{};
    EXPECT_EQ(ReadCoord(c.text), 0);
    EXPECT_EQ(PaneLines(), c.pane);
  }
}

TEST_F(LineFiles, TableAndDrillReadersEchoNothing) {
  Write("millTable.txt", "# table\n" + Records(1));
  Write("milldrill.txt", "# drill\n" + Records(1));
  Get_MillTable(nullptr, &head_, &pane_, &info_);
  Get_MillDrill(nullptr, &head_, &pane_, &info_);
  // Get_MillCoord is the only reader that fills the pane.
  EXPECT_EQ(pane_.head, 0);
  EXPECT_EQ(Get_Line_index(&head_), 2);
}

TEST_F(LineFiles, RecordCutShortStillRecordsTheRange) {
  // The third record stops after one number. Only 2 segments are inserted, yet the reader returns
  // 0 and still records the range 1..2.
  Write("millTable.txt", Records(2).substr(0, Records(2).size() - 6) + "Line\n1\n");
  EXPECT_EQ(Get_MillTable(nullptr, &head_, &pane_, &info_), 0);
  EXPECT_EQ(info_.Table_Index_Start, 1);
  EXPECT_EQ(info_.Table_Index_End, 2);
}

// When no node can be made the reader stops where it is and still closes and records.
TEST_F(LineFiles, RefusedAllocationStopsTheReader) {
  Write("millcoord.txt", Records(1));
  Write("millTable.txt", Records(3));
  Get_MillCoord(nullptr, &head_, &pane_);
  // The coord segment sits in the head and needs no allocation. Every table record needs a new
  // node, so none is added: the result is still 0 and the range reads 2..1.
  g_fail_nothrow_new = true;
  EXPECT_EQ(Get_MillTable(nullptr, &head_, &pane_, &info_), 0);
  g_fail_nothrow_new = false;
  EXPECT_EQ(Get_Line_index(&head_), 1);
  EXPECT_EQ(info_.Table_Index_Start, 2);
  EXPECT_EQ(info_.Table_Index_End, 1);
}

TEST_F(LineFiles, OpenLineReadsOneRecordFromTheStream) {
  Write("record.txt", "1\n2\n3\n4\nrest\n");
  FILE* f = _fsopen("record.txt", "r", _SH_DENYNO);
  ASSERT_NE(f, nullptr);
  // Open_Line reads exactly four number lines from the current position, with no "Line" piece, and
  // leaves the stream at "rest". EndP.Y 19 is 4 + 15.
  EXPECT_EQ(Open_Line(nullptr, f, &head_, &pane_), 0);
  char rest[10];
  ASSERT_NE(std::fgets(rest, sizeof rest, f), nullptr);
  EXPECT_STREQ(rest, "rest\n");
  // At the end of the file it returns -1 and adds nothing.
  EXPECT_EQ(Open_Line(nullptr, f, &head_, &pane_), -1);  // end of the file: nothing made
  std::fclose(f);
  EXPECT_EQ(Get_Line_index(&head_), 1);
  EXPECT_EQ(head_.EndP.Y, 19);
}

// The dialog answers itself with the given path (an empty one cancels).
struct ChosenCase {
  const char* name;
  const char* answer;
  int result;
  int segments;
};

const ChosenCase kChosenCases[] = {
    {"a line file", "chosen.txt", 0, 2},
    {"cancelled", "", -1, 0},
    {"a file that does not open", "missing.txt", -1, 0},
};

// A file chosen in the dialog is read into the list with no pane line at all.
TEST_F(LineFiles, OpenOutlineReadsTheChosenFile) {
#ifdef _WIN32
  GTEST_SKIP() << "the file dialog answers itself only on the Linux layer";
#endif
  // chosen.txt holds a comment and two records, and its path is made absolute from the working
  // directory. missing.txt is never written, so opening it fails with -1.
  Write("chosen.txt", "# note\n" + Records(2));
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  tvx_set_autoclose_dialogs(10);
  for (const ChosenCase& c : kChosenCases) {
    SCOPED_TRACE(c.name);
    FreeList(&head_);
    tvx_set_file_dialog_answer(*c.answer ? std::string(cwd) + "/" + c.answer : "");
    EXPECT_EQ(Open_Outline(nullptr, &head_, &pane_), c.result);
    EXPECT_EQ(Get_Line_index(&head_), c.segments);
    EXPECT_EQ(pane_.head, 0);
  }
  tvx_set_autoclose_dialogs(-1);
  tvx_set_file_dialog_answer("");
}

std::string ExampleFile(const std::string& name) {
  // Binary mode keeps any carriage returns in the text, so the check below can see them.
  std::ifstream in(std::string(TARVEX_EXAMPLES_DIR) + "/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The example files: one number a line, none longer than a piece, LF endings, and a mill
// whose every point lies inside the outline frame at the initial scale, at home and with
// the table and drill moved a little.
TEST_F(LineFiles, ExampleFilesDrawAMillInsideTheFrame) {
  for (const char* name : {"millcoord.txt", "millTable.txt", "milldrill.txt"}) {
    SCOPED_TRACE(name);
    const std::string text = ExampleFile(name);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 6), "Close\n");
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) EXPECT_LE(line.size(), 8u) << line;
    Write(name, text);
  }
  ASSERT_EQ(Get_MillCoord(nullptr, &head_, &pane_), 0);
  ASSERT_EQ(Get_MillTable(nullptr, &head_, &pane_, &info_), 0);
  ASSERT_EQ(Get_MillDrill(nullptr, &head_, &pane_, &info_), 0);
  EXPECT_EQ(info_.Table_Index_End - info_.Table_Index_Start + 1, 9);
  EXPECT_GE(info_.Drill_Index_End - info_.Drill_Index_Start + 1, 3);
  // At least 9 fixed segments come before the table records.
  EXPECT_GE(info_.Table_Index_Start, 10);  // a frame of fixed lines comes first
  EXPECT_EQ(info_.Drill_Index_End, Get_Line_index(&head_));
  Point_List pl;
  Init_Point_List(&pl);
  Coord co{};
  // The table and drill are moved to 0, 5 and −5 on every axis. Each segment end must map inside
  // the pixel box x 21..298, y 21..248 at the scale Init_Point_List sets.
  for (double p : {0.0, 5.0, -5.0}) {
    co.x0 = p;
    co.y0 = p;
    co.z0 = p;
    Update_MillTable(&head_, &pane_, &info_, &co);
    Update_MillDrill(&head_, &pane_, &info_, &co);
    for (const LineNode* n = &head_; n != nullptr; n = n->NextLine) {
      SCOPED_TRACE(n->index);
      for (Point q : {n->StartP, n->EndP}) {
        EXPECT_GE(XPoint_To_Pixel(q.X, &pl), 21);
        EXPECT_LE(XPoint_To_Pixel(q.X, &pl), 298);
        EXPECT_GE(YPoint_To_Pixel(q.Y, &pl), 21);
        EXPECT_LE(YPoint_To_Pixel(q.Y, &pl), 248);
      }
    }
  }
}

}  // namespace
