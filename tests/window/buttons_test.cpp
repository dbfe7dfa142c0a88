// buttons_test.cpp — the buttons through real clicks: the worked hatch program from the boxes
// to a completed run on the emulated board, jog and stop traffic, Origin's burst, the check
// box's message box with both ticks going on, the sample programs through the file dialog.
#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "gui_test.h"
#include "session.h"
#include "window_expect.h"

namespace {

using tvx_test::Hex;
using tvx_test::Pad;
using tvx_test::WorkedExample;
using wt::LastLine;
using wt::Lines;

constexpr int kRunLimitMs = 120000;  // bound on one program run

// Pointer positions inside the controls, as the operator clicks them.
constexpr int kGenerate[] = {770, 382};
constexpr int kGenOpen[] = {870, 382};
constexpr int kGenRun[] = {970, 382};
constexpr int kXPlus[] = {770, 32};
constexpr int kXStop[] = {770, 92};
constexpr int kOrigin[] = {770, 152};
constexpr int kFileOpen[] = {770, 122};
constexpr int kXCheck[] = {740, 230};

bool ClickAt(const int (&p)[2]) {
  return wt::ClickAt(p[0], p[1]);
}

bool Completed() {
  return Mode.low_status == Complete_Status && Mode.high_status == Stop_Status;
}

TEST(Buttons, GenerateOpenAndRunTheWorkedExample) {
  wt::TempDir dir;
  wt::Board board(dir.path(), "board");
  ASSERT_TRUE(board.ok());
  wt::RunSession({dir.path(), {{"TARVEX_COM4", board.pty()}}}, [&] {
    const struct {
      int id;
      const char* text;
    } boxes[] = {{1001, "10"}, {15, "1"}, {16, "2"},   {17, "1"},
                 {18, "6"},    {19, "1"}, {20, "1.5"}, {21, "1"}};
    for (const auto& b : boxes) wt::TypeInto(b.id, b.text);

    ASSERT_TRUE(ClickAt(kGenerate));
    EXPECT_EQ(WorkedExample(), wt::ReadFile(dir.file("test.txt")));
    EXPECT_EQ("10.", LastLine(&Sdata));
    EXPECT_EQ(Wait_Status, Mode.high_status);
    EXPECT_EQ(Status_3, Mode.xyz);
    EXPECT_FLOAT_EQ(1.5f, vok.ym);

    ASSERT_TRUE(ClickAt(kGenOpen));
    EXPECT_TRUE(wt::EndsWith(&OprStr, {" GcodeFile Open Start", "gcfile open",
                                       " GcodeFile Open Success", "Ready_Mode"}));
    EXPECT_EQ(Ready_Mode, Mode.mode);
    EXPECT_STREQ("test.txt", GD.FileName);

    ASSERT_TRUE(ClickAt(kGenRun));
    EXPECT_EQ(Run_Mode, Mode.mode);
    EXPECT_EQ(Run_Status, Mode.high_status);
    ASSERT_TRUE(wt::WaitFor(Completed, kRunLimitMs)) << "the run did not complete";

    EXPECT_NEAR(10.0, Point.x0, 1.0 / 400);
    EXPECT_NEAR(7.5, Point.y0, 1.0 / 400);
    EXPECT_NEAR(-1.5, Point.z0, 1.0 / 400);
    EXPECT_TRUE(GD.hFile == INVALID_HANDLE_VALUE) << "a run closes its program at the end";
    std::vector<std::string> groups = board.Items("axis_group");
    EXPECT_GE(groups.size(), 30u) << "one group per segment";
    EXPECT_LE(groups.size(), 37u);
    EXPECT_EQ("2", wt::Field(groups.front(), "axis")) << "the first segment moves Z";
    for (const std::string& g : groups) EXPECT_EQ("7", wt::Field(g, "period")) << g;
    EXPECT_TRUE(board.Items("garbage").empty());
  });
}

TEST(Buttons, JogStopAndOriginReachTheBoard) {
  wt::TempDir dir;
  wt::Board board(dir.path(), "board");
  ASSERT_TRUE(board.ok());
  wt::RunSession({dir.path(), {{"TARVEX_COM4", board.pty()}}}, [&] {
    ASSERT_TRUE(ClickAt(kXPlus));
    EXPECT_EQ("ca = (1)", LastLine(&OprStr));
    EXPECT_EQ(X_Mode, Mode.xyz);
    EXPECT_DOUBLE_EQ(82, Point.F);
    EXPECT_EQ(Point.x0, Point.tx) << "the target comes back to the position";
    ASSERT_TRUE(board.WaitItems("axis_group", 1, 3000));
    std::string jog = board.Items("axis_group")[0];
    EXPECT_EQ(Hex(Pad("i0/n", 4) + Pad("t7/n", 7) + Pad("r0/n", 4) + Pad("s124000/n", 15)),
              wt::Field(jog, "raw"));
    // The board confirms; the receive thread shows it.
    EXPECT_TRUE(wt::WaitFor([] { return wt::EndsWith(&Sdata, {"c", "confirm"}); }, 3000));
    // The machine tick moves the shown position while the jog lasts.
    EXPECT_TRUE(wt::WaitFor([] { return Point.x0 > 0.2; }, 3000));

    ASSERT_TRUE(ClickAt(kXStop));
    EXPECT_EQ("ca = (1)", LastLine(&OprStr));
    EXPECT_EQ(Wait_Status, Mode.high_status);
    EXPECT_EQ(Status_3, Mode.xyz);
    EXPECT_EQ(Point.x0, Point.tx);
    ASSERT_TRUE(board.WaitItems("axis_group", 2, 3000));
    std::string stop = board.Items("axis_group")[1];
    EXPECT_EQ(Hex(Pad("i0/n", 4) + Pad("t7/n", 7) + Pad("r1/n", 4) + Pad("s0/n", 15)),
              wt::Field(stop, "raw"));
    EXPECT_EQ(88u, wt::ReadFile(dir.file("range.txt")).size()) << "the stop saves the settings";

    ASSERT_TRUE(ClickAt(kOrigin));
    EXPECT_TRUE(wt::EndsWith(&OprStr, {"tc = (100)(10)(0)", "di = (1)(0)(1)",
                                       "di = (0)(1)(0)(0)(0)(0)(0)(1)(0)", "Trans Coord"}));
    for (double v : {Point.x0, Point.y0, Point.z0, Point.tx, Point.ty, Point.tz, Point.otx,
                     Point.oty, Point.otz})
      EXPECT_EQ(0.0, v);
    ASSERT_TRUE(board.WaitItems("frame", 9, 3000));
    std::string burst;
    for (const std::string& f : board.Items("frame")) burst += wt::Field(f, "raw");
    EXPECT_EQ(tvx_test::JogFeedBurst(), burst);
    EXPECT_EQ(96u, burst.size()) << "48 bytes";
  });
}

TEST(Buttons, XCheckBoxBoxWhileBothTicksGoOn) {
  wt::TempDir dir;
  wt::RunSession({dir.path(), {{"TARVEX_COM4", dir.file("none")}}}, [&] {
    std::vector<std::string> texts;
    double x_open = 0, x_later = 0;
    QImage row_open, row_later;
    auto row = [] { return tvx_bitmap_image(hBit).copy(320, 50, 150, 20); };
    // The box stays open until both ticks have been seen going on inside it; then it is
    // closed, as a click on OK closes it.
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
      if (Point.x0 == x_open || row() == row_open) return;
      x_later = Point.x0;
      row_later = row();
      look.stop();
      for (QWidget* w : QApplication::topLevelWidgets()) {
        QMessageBox* box = qobject_cast<QMessageBox*>(w);
        if (box != nullptr && box->isVisible() && box->button(QMessageBox::Ok) != nullptr)
          box->button(QMessageBox::Ok)->click();
      }
    });
    tvx_set_message_box_hook([&](const std::string& caption, const std::string& text) {
      texts.push_back(caption + "|" + text);
      x_open = Point.x0;
      row_open = row();
      look.start(10);
    });
    tvx_set_autoclose_dialogs(60000);  // ends only a box whose ticks never come
    ASSERT_TRUE(wt::WaitFor([] { return hBit != NULL; }, 2000));

    ASSERT_TRUE(ClickAt(kXPlus));  // a jog, so that the machine tick moves X
    ASSERT_TRUE(ClickAt(kXCheck));
    ASSERT_EQ(1u, texts.size());
    EXPECT_EQ("Success|Checkbox Unselected", texts[0]);
    EXPECT_GT(x_later, x_open) << "the machine tick went on during the box";
    EXPECT_NE(row_open, row_later) << "the display tick went on during the box";

    ASSERT_TRUE(ClickAt(kXCheck));
    ASSERT_EQ(2u, texts.size());
    EXPECT_EQ("Success|Checkbox Selected", texts[1]);
    tvx_set_message_box_hook(nullptr);
  });
}

TEST(Buttons, RunAndWaitOnlyWhereTheyApply) {
  wt::TempDir dir;
  wt::RunSession({dir.path(), {{"TARVEX_COM4", dir.file("none")}}}, [&] {
    size_t lines = Lines(&OprStr).size();
    ASSERT_TRUE(wt::Click(10));  // Run in Close_Mode
    EXPECT_EQ(Close_Mode, Mode.mode);
    EXPECT_EQ(lines, Lines(&OprStr).size());
    Mode.xyz = Y_Mode;
    ASSERT_TRUE(wt::Click(11));  // Wait with nothing running
    EXPECT_EQ("Stop_Mode", LastLine(&OprStr));
    EXPECT_EQ(Status_3, Mode.xyz);
    EXPECT_EQ(Status_0, Mode.high_status);
    ASSERT_TRUE(wt::Click(27));  // Stop with no program open
    EXPECT_EQ(Wait_Status, Mode.high_status);
    EXPECT_EQ("Stop_Mode", LastLine(&OprStr)) << "Stop reports nothing";
  });
}

// The sample programs of examples/, chosen in the file dialog and run on the board.
struct Sample {
  const char* name;
  double x, y, z;  // where the program leaves the machine
};
const Sample kSamples[] = {
    {"square.txt", 0, 0, 0},
    {"diagonal.txt", 0, 0, 0},
    {"steps.txt", 2, 4, 0},
};

void PrintTo(const Sample& s, std::ostream* os) {
  *os << s.name;
}

class SamplePrograms : public ::testing::TestWithParam<Sample> {};

TEST_P(SamplePrograms, OpenInTheDialogAndRunToTheEnd) {
  const Sample& s = GetParam();
  wt::TempDir dir;
  std::string program = wt::ReadFile(std::string(EXAMPLES_DIR) + "/" + s.name);
  ASSERT_FALSE(program.empty());
  wt::WriteFile(dir.file(s.name), program);
  wt::Board board(dir.path(), "board");
  ASSERT_TRUE(board.ok());
  wt::RunSession({dir.path(), {{"TARVEX_COM4", board.pty()}}}, [&] {
    tvx_set_file_dialog_answer(dir.file(s.name));
    tvx_set_autoclose_dialogs(100);
    ASSERT_TRUE(ClickAt(kFileOpen));
    ASSERT_EQ(Ready_Mode, Mode.mode) << LastLine(&OprStr);
    EXPECT_EQ(1, tvx_message_box_count()) << "the choice is confirmed in a box";
    wt::TypeToWindow("run ");
    EXPECT_EQ(Run_Mode, Mode.mode);
    ASSERT_TRUE(wt::WaitFor(Completed, kRunLimitMs)) << "the run did not complete";
    EXPECT_NEAR(s.x, Point.x0, 1.0 / 400);
    EXPECT_NEAR(s.y, Point.y0, 1.0 / 400);
    EXPECT_NEAR(s.z, Point.z0, 1.0 / 400);
    EXPECT_FALSE(board.Items("axis_group").empty());
    for (const std::string& line : Lines(&Sdata)) EXPECT_NE("wrong code", line);
  });
}

INSTANTIATE_TEST_SUITE_P(Examples, SamplePrograms, ::testing::ValuesIn(kSamples),
                         [](const ::testing::TestParamInfo<Sample>& i) {
                           std::string n = i.param.name;
                           return n.substr(0, n.find('.'));
                         });

}  // namespace
