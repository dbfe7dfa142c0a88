// display_test.cpp — the composed picture read back from the off-screen bitmap: the outline
// frame, segments cut off at it, the rows of text; the mouse and wheel through real Qt events;
// and a screenshot of the whole window for the record.
#include <QApplication>
#include <QImage>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "gui_test.h"
#include "session.h"

namespace {

// Three segments (file numbers are world units less 15): A runs right out of the frame at
// world y 5, B up out of it at world x 50, C in from the left at world y 50.
const char kCoord[] =
    "Line\n-5\n-10\n185\n-10\n"
    "Line\n35\n15\n35\n85\n"
    "Line\n-25\n35\n5\n35\n"
    "Close\n";

bool White(const QImage& img, int x, int y) {
  return (img.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF;
}
bool Black(const QImage& img, int x, int y) {
  return (img.pixel(x, y) & 0xFFFFFF) == 0;
}

// Pixels that are not white in the rectangle [x0, x1) x [y0, y1).
int Ink(const QImage& img, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++)
      if (!White(img, x, y)) n++;
  return n;
}

// The picture as a display tick composed it after now.
QImage Picture() {
  EXPECT_TRUE(wt::WaitDisplayTick()) << "no display tick came";
  return tvx_bitmap_image(hBit);
}

TEST(Display, FrameSegmentsAndTextRows) {
  wt::TempDir dir;
  wt::WriteFile(dir.file("millcoord.txt"), kCoord);
  wt::RunSession({dir.path(), {{"TARVEX_COM4", dir.file("none")}}}, [&] {
    ASSERT_TRUE(wt::WaitFor([] { return hBit != NULL; }, 2000));
    QImage img = Picture();
    ASSERT_FALSE(img.isNull());
    ASSERT_GE(img.width(), 700);
    ASSERT_GE(img.height(), 600);

    // The frame: the closed outline (20,20) (20,249) (299,249) (299,20).
    for (int x = 20; x <= 299; x++) {
      EXPECT_TRUE(Black(img, x, 20)) << x;
      EXPECT_TRUE(Black(img, x, 249)) << x;
    }
    for (int y = 20; y <= 249; y++) {
      EXPECT_TRUE(Black(img, 20, y)) << y;
      EXPECT_TRUE(Black(img, 299, y)) << y;
    }
    EXPECT_TRUE(White(img, 19, 100));
    EXPECT_TRUE(White(img, 300, 100));
    EXPECT_TRUE(White(img, 100, 19));
    EXPECT_TRUE(White(img, 100, 250));

    // Inside the frame the segments show; outside it they are blanked.
    EXPECT_TRUE(Black(img, 100, 235));  // A
    EXPECT_TRUE(Black(img, 250, 235));
    EXPECT_TRUE(White(img, 310, 235));
    EXPECT_TRUE(White(img, 400, 235));
    EXPECT_TRUE(White(img, 610, 235));
    EXPECT_TRUE(Black(img, 170, 100));  // B
    EXPECT_TRUE(White(img, 170, 10));
    EXPECT_TRUE(White(img, 170, 0));
    EXPECT_TRUE(Black(img, 50, 100));  // C
    EXPECT_TRUE(White(img, 10, 100));
    EXPECT_TRUE(White(img, 0, 100));
    EXPECT_TRUE(White(img, 60, 60)) << "nothing else inside the frame";

    // The text rows: coordinates, line number, the command line, both panes, the panel.
    EXPECT_GT(Ink(img, 320, 50, 360, 70), 0) << "x0";
    EXPECT_GT(Ink(img, 520, 50, 560, 70), 0) << "line number";
    EXPECT_GT(Ink(img, 320, 90, 360, 110), 0) << "target";
    EXPECT_GT(Ink(img, 320, 110, 500, 130), 0) << "data pane: Initialize";
    EXPECT_GT(Ink(img, 520, 110, 700, 130), 0) << "operation pane";
    EXPECT_EQ(0, Ink(img, 320, 170, 519, 190)) << "data pane row 4 is not in use";
    EXPECT_GT(Ink(img, 20, 270, 519, 290), 0) << "Line Number row";
    EXPECT_GT(Ink(img, 20, 350, 250, 370), 0) << "Velocity row";
    EXPECT_GT(Ink(img, 270, 510, 700, 530), 0) << "planner rows";
    int command = Ink(img, 520, 70, 700, 90);
    EXPECT_GT(command, 0) << "Command:";
    int typed_before = Ink(img, 590, 70, 700, 90);

    wt::TypeToWindow("WWW");  // no keyword; stays in the typed command
    img = Picture();
    EXPECT_EQ(3, Mode.Cmdi);
    EXPECT_GT(Ink(img, 590, 70, 700, 90), typed_before) << "the typed command shows";
  });
}

TEST(Display, MouseAndWheelThroughQtEvents) {
  wt::TempDir dir;
  wt::WriteFile(dir.file("millcoord.txt"), kCoord);
  wt::RunSession({dir.path(), {{"TARVEX_COM4", dir.file("none")}}}, [&] {
    QWidget* main = wt::MainWidget();
    ASSERT_NE(nullptr, main);
    QTest::mouseMove(main, QPoint(35, 200));
    EXPECT_TRUE(
        wt::WaitFor([] { return PointList.Pixel.X == 35.0 && PointList.Pixel.Y == 200.0; }, 2000))
        << "the move never reached the window";
    EXPECT_DOUBLE_EQ(35.0, PointList.Pixel.X);
    EXPECT_DOUBLE_EQ(200.0, PointList.Pixel.Y);
    EXPECT_DOUBLE_EQ(5.0, PointList.PresentP.X);
    EXPECT_NEAR(50.0 / 3, PointList.PresentP.Y, 1e-12);

    auto wheel = [&](int delta, Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
      QWheelEvent e(QPointF(35, 200), main->mapToGlobal(QPointF(35, 200)), QPoint(0, 0),
                    QPoint(0, delta), buttons, mods, Qt::NoScrollPhase, false);
      QApplication::sendEvent(main, &e);
    };
    QImage before = Picture();
    wheel(120, Qt::NoButton, Qt::NoModifier);  // away from the user: smaller
    EXPECT_NEAR(2.5, PointList.Scale, 1e-12);
    wheel(-120, Qt::NoButton, Qt::NoModifier);
    EXPECT_NEAR(3.0, PointList.Scale, 1e-12);
    wheel(-120, Qt::NoButton, Qt::NoModifier);  // towards the user: larger
    EXPECT_NEAR(3.6, PointList.Scale, 1e-12);
    wheel(120, Qt::LeftButton, Qt::ControlModifier);  // key flags do not turn the sign
    EXPECT_NEAR(3.0, PointList.Scale, 1e-12);
    // About the pointer: the world point under it keeps its pixel.
    EXPECT_NEAR(5.0, (35 - 20) / PointList.Scale + PointList.WinDownPoint.X, 1e-9);
    wheel(-120, Qt::NoButton, Qt::NoModifier);
    QImage after = Picture();
    EXPECT_NE(before.copy(20, 20, 280, 230), after.copy(20, 20, 280, 230));
  });
}

TEST(Display, ScreenshotOfTheComposedWindow) {
  wt::TempDir dir;
  wt::CopyLineFiles(dir.path());
  wt::Board board(dir.path(), "board");
  ASSERT_TRUE(board.ok());
  wt::RunSession({dir.path(), {{"TARVEX_COM4", board.pty()}}}, [&] {
    ASSERT_TRUE(wt::WaitFor([] { return hBit != NULL; }, 2000));
    wt::TypeInto(1001, "10");
    wt::TypeInto(13, "run");
    ASSERT_TRUE(wt::Click(0));  // X(+): the table moves, the board confirms
    EXPECT_TRUE(wt::WaitFor([] { return wt::EndsWith(&Sdata, {"c", "confirm"}); }, 3000));
    EXPECT_TRUE(wt::WaitFor([] { return Point.x0 >= 3.0; }, 3000)) << "the table moved";
    QImage shot = tvx_grab_window(hWnd);
    ASSERT_FALSE(shot.isNull());
    EXPECT_GT(Ink(shot, 720, 250, 770, 270), 0) << "the X length label";
    EXPECT_GT(Ink(shot, 720, 20, 1020, 45), 0) << "the jog buttons";
    ASSERT_TRUE(shot.save(SCREENSHOT_PATH));
    std::printf("screenshot: %s\n", SCREENSHOT_PATH);
    QImage bitmap = tvx_bitmap_image(hBit);
    std::string bitmap_path = std::string(SCREENSHOT_PATH);
    bitmap_path.replace(bitmap_path.size() - 4, 4, "_bitmap.png");
    ASSERT_TRUE(bitmap.save(QString::fromStdString(bitmap_path)));
    std::printf("off-screen bitmap: %s\n", bitmap_path.c_str());
  });
}

}  // namespace
