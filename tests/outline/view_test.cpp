// view_test.cpp — the outline view's transform, zoom and its bounds, and the drawing.
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <QApplication>
#include <QImage>

#include "gui/gui_test.h"
#include "outline_support.h"

namespace {

// The drawing goes through the window layer, which wants a QApplication.
class QtApp : public ::testing::Environment {
 public:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (QCoreApplication::instance() == nullptr) app_ = new QApplication(argc_, argv_);
  }
  void TearDown() override {
    delete app_;
    app_ = nullptr;
  }

 private:
  int argc_ = 1;
  char arg0_[12] = "outline";
  char* argv_[2] = {arg0_, nullptr};
  QApplication* app_ = nullptr;
};

::testing::Environment* const kQtApp = ::testing::AddGlobalTestEnvironment(new QtApp);

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

class View : public ::testing::Test {
 protected:
  void SetUp() override { Init_Point_List(&pl_); }
  void MoveTo(double px, double py) {
    pl_.Pixel = {px, py};
    Present_Point(&pl_);
  }
  Point_List pl_{};
};

TEST_F(View, InitialValues) {
  Point_List pl;
  std::memset(&pl, 0x5a, sizeof pl);
  Init_Point_List(&pl);
  EXPECT_EQ(pl.Pixel.X, 20);
  EXPECT_EQ(pl.Pixel.Y, 20);
  EXPECT_EQ(pl.WinUpPoint.X, 93);
  EXPECT_EQ(pl.WinUpPoint.Y, 76);
  EXPECT_EQ(pl.WinDownPoint.X, 0);
  EXPECT_EQ(pl.WinDownPoint.Y, 0);
  EXPECT_EQ(pl.Window.X, 280);
  EXPECT_EQ(pl.Window.Y, 230);
  EXPECT_EQ(pl.Window_Up.X, 300);
  EXPECT_EQ(pl.Window_Up.Y, 250);
  EXPECT_EQ(pl.Window_Down.X, 20);
  EXPECT_EQ(pl.Window_Down.Y, 20);
  EXPECT_EQ(pl.Scale, 3);
  EXPECT_EQ(pl.PresentP.X, 0);
  EXPECT_EQ(pl.PresentP.Y, 0);
  EXPECT_EQ(pl.Array_Number, 4);
}

struct PixelCase {
  const char* name;
  double x, y;
  int col, row;
};

// With the initial transform. Truncation is toward zero, not down.
const PixelCase kPixelCases[] = {
    {"world origin", 0, 0, 20, 250},
    {"a line file's zero point", 15, 15, 65, 205},
    {"-6.9 gives -0.7, column 0", -6.9, 0, 0, 250},
    {"-7 gives -1", -7, 0, -1, 250},
    {"fraction truncated", 0.99, 0.1, 22, 249},
    {"row above 250 truncates toward zero", 0, 84, 20, -2},
    {"row of 84.1 is -2.3, truncated to -2", 0, 84.1, 20, -2},
};

TEST_F(View, WorldToPixel) {
  for (const PixelCase& c : kPixelCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(XPoint_To_Pixel(c.x, &pl_), c.col);
    EXPECT_EQ(YPoint_To_Pixel(c.y, &pl_), c.row);
  }
}

TEST_F(View, PointerToWorld) {
  MoveTo(50, 220);
  EXPECT_DOUBLE_EQ(pl_.PresentP.X, 10);
  EXPECT_DOUBLE_EQ(pl_.PresentP.Y, 10);
  MoveTo(20, 250);
  EXPECT_DOUBLE_EQ(pl_.PresentP.X, 0);
  EXPECT_DOUBLE_EQ(pl_.PresentP.Y, 0);
}

TEST_F(View, WheelAwayShrinksAboutThePointer) {
  MoveTo(50, 220);
  EXPECT_EQ(Update_Window_Area(120, &pl_), 0);
  EXPECT_DOUBLE_EQ(pl_.Scale, 2.5);
  EXPECT_NEAR(pl_.WinDownPoint.X, -2, 1e-12);
  EXPECT_NEAR(pl_.WinDownPoint.Y, -2, 1e-12);
  EXPECT_NEAR(pl_.WinUpPoint.X, 110, 1e-12);
  EXPECT_NEAR(pl_.WinUpPoint.Y, 90, 1e-12);
  EXPECT_EQ(XPoint_To_Pixel(10, &pl_), 50);
  EXPECT_EQ(YPoint_To_Pixel(10, &pl_), 220);
}

TEST_F(View, WheelTowardsGrows) {
  MoveTo(50, 220);
  Update_Window_Area(-120, &pl_);
  EXPECT_DOUBLE_EQ(pl_.Scale, 3.6);
  EXPECT_EQ(XPoint_To_Pixel(10, &pl_), 50);
  EXPECT_EQ(YPoint_To_Pixel(10, &pl_), 220);
}

// The whole wheel parameter is passed: its sign is the wheel distance's, whatever the key
// flags in the low half; 0 grows like a turn towards the user.
struct WheelCase {
  const char* name;
  int zDelta;
  double scale;
};

const WheelCase kWheelCases[] = {
    {"away with a button held", static_cast<int>(0x00780008), 2.5},
    {"towards with a key held", static_cast<int>(0xff880004u), 3.6},
    {"zero", 0, 3.6},
    {"far away", INT_MAX, 2.5},
    {"far towards", INT_MIN, 3.6},
};

TEST_F(View, WheelCases) {
  for (const WheelCase& c : kWheelCases) {
    SCOPED_TRACE(c.name);
    Init_Point_List(&pl_);
    Update_Window_Area(c.zDelta, &pl_);
    EXPECT_DOUBLE_EQ(pl_.Scale, c.scale);
  }
}

TEST_F(View, ZoomBeforeAnyMouseMoveKeepsTheOrigin) {
  for (int i = 0; i < 3; i++) Update_Window_Area(120, &pl_);
  Update_Window_Area(-120, &pl_);
  EXPECT_EQ(pl_.WinDownPoint.X, 0);
  EXPECT_EQ(pl_.WinDownPoint.Y, 0);
  EXPECT_EQ(XPoint_To_Pixel(0, &pl_), 20);
  EXPECT_EQ(YPoint_To_Pixel(0, &pl_), 250);
}

// Ten thousand turns either way stop at the bounds and leave a transform that still maps
// the pointer's world point back onto the pointer.
TEST_F(View, ZoomStopsAtItsBounds) {
  for (int dir : {120, -120}) {
    SCOPED_TRACE(dir);
    Init_Point_List(&pl_);
    MoveTo(50, 220);
    double last = pl_.Scale;
    int steps = 0;
    for (int i = 0; i < 10000; i++) {
      Update_Window_Area(dir, &pl_);
      if (pl_.Scale != last) steps++;
      last = pl_.Scale;
    }
    EXPECT_GT(steps, 30);
    EXPECT_LT(steps, 60);
    EXPECT_TRUE(std::isfinite(pl_.Scale));
    EXPECT_GE(pl_.Scale, 1e-3);
    EXPECT_LE(pl_.Scale, 1e4);
    EXPECT_TRUE(std::isfinite(pl_.WinDownPoint.X) && std::isfinite(pl_.WinDownPoint.Y));
    EXPECT_TRUE(std::isfinite(pl_.WinUpPoint.X) && std::isfinite(pl_.WinUpPoint.Y));
    MoveTo(50, 220);
    EXPECT_NEAR(pl_.PresentP.X, 10, 1e-6);
    EXPECT_NEAR(pl_.PresentP.Y, 10, 1e-6);
    // One step back from the bound is taken again.
    Update_Window_Area(-dir, &pl_);
    EXPECT_NE(pl_.Scale, last);
  }
}

TEST_F(View, ZoomAboutAPointThatIsNoNumberChangesNothing) {
  pl_.PresentP = {kNaN, 0};
  Update_Window_Area(120, &pl_);
  EXPECT_EQ(pl_.Scale, 3);
  EXPECT_EQ(pl_.WinDownPoint.X, 0);
  pl_.PresentP = {0, kInf};
  Update_Window_Area(-120, &pl_);
  EXPECT_EQ(pl_.Scale, 3);
  EXPECT_EQ(pl_.WinDownPoint.Y, 0);
}

// Pixels never leave ±1,000,000, whatever the world point; a NaN goes to -1,000,000.
struct FarCase {
  const char* name;
  double world;
  int col, row;
};

const FarCase kFarCases[] = {
    {"far positive", 1e300, 1000000, -1000000},
    {"far negative", -1e300, -1000000, 1000000},
    {"largest double", std::numeric_limits<double>::max(), 1000000, -1000000},
    {"infinity", kInf, 1000000, -1000000},
    {"minus infinity", -kInf, -1000000, 1000000},
    {"NaN", kNaN, -1000000, -1000000},
    {"just inside", 333326, 999998, -999728},
};

TEST_F(View, PixelsStayInTheSafeRange) {
  for (const FarCase& c : kFarCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(XPoint_To_Pixel(c.world, &pl_), c.col);
    EXPECT_EQ(YPoint_To_Pixel(c.world, &pl_), c.row);
  }
}

TEST_F(View, PixelsStayInTheSafeRangeAtTheLargestScale) {
  for (int i = 0; i < 10000; i++) Update_Window_Area(-120, &pl_);
  for (double w : {100.0, -100.0, 1e6, -1e6, 1e200}) {
    const int col = XPoint_To_Pixel(w, &pl_);
    const int row = YPoint_To_Pixel(w, &pl_);
    EXPECT_LE(std::abs(col), 1000000);
    EXPECT_LE(std::abs(row), 1000000);
  }
}

constexpr QRgb kWhite = 0xffffffff;
constexpr QRgb kBlack = 0xff000000;
constexpr QRgb kBlue = 0xff0000ff;

// A white 320 x 270 memory bitmap with a marker pen selected, as the display tick's
// memory DC holds some pen of its own before the outline is drawn.
class Drawing : public View {
 protected:
  void SetUp() override {
    View::SetUp();
    dc_ = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc_, nullptr);
    bitmap_ = CreateCompatibleBitmap(dc_, 320, 270);
    ASSERT_NE(bitmap_, nullptr);
    old_bitmap_ = SelectObject(dc_, bitmap_);
    RECT all = {0, 0, 320, 270};
    FillRect(dc_, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    marker_ = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    SelectObject(dc_, marker_);
  }
  void TearDown() override {
    FreeList(&head_);
    // The drawing must have left the marker selected: selecting the stock pen gives it back.
    EXPECT_EQ(SelectObject(dc_, GetStockObject(BLACK_PEN)), marker_);
    EXPECT_TRUE(DeleteObject(marker_));
    SelectObject(dc_, old_bitmap_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  QImage Image() { return tvx_bitmap_image(bitmap_); }
  // The pixels of the image that are not white.
  int Inked(const QImage& img) {
    int n = 0;
    for (int y = 0; y < img.height(); y++)
      for (int x = 0; x < img.width(); x++)
        if (img.pixel(x, y) != kWhite) n++;
    return n;
  }
  void Add(double x0, double y0, double x1, double y1, int select = 0) {
    LineOBJ o = Seg(x0, y0, x1, y1, select);
    ASSERT_EQ(Insert_Line(&head_, &o), 0);
  }
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_bitmap_ = nullptr;
  HPEN marker_ = nullptr;
  LineNode head_{};
};

TEST_F(Drawing, FrameIsTheClosedOutline) {
  EXPECT_EQ(Draw_Window_Area(dc_, &pl_), 0);
  QImage img = Image();
  ASSERT_FALSE(img.isNull());
  for (int x = 20; x <= 299; x++) {
    EXPECT_EQ(img.pixel(x, 20), kBlack) << x;
    EXPECT_EQ(img.pixel(x, 249), kBlack) << x;
  }
  for (int y = 20; y <= 249; y++) {
    EXPECT_EQ(img.pixel(20, y), kBlack) << y;
    EXPECT_EQ(img.pixel(299, y), kBlack) << y;
  }
  EXPECT_EQ(Inked(img), 2 * 280 + 2 * 230 - 4);
}

TEST_F(Drawing, SegmentsInBlackAndBlueWithoutTheirEndPixel) {
  Add(15, 15, 65, 15);     // (65,205) to (215,205)
  Add(15, 30, 15, 45, 1);  // (65,160) up to (65,115), blue
  EXPECT_EQ(Draw_Line(dc_, &head_, &pl_), 0);
  QImage img = Image();
  for (int x = 65; x < 215; x++) EXPECT_EQ(img.pixel(x, 205), kBlack) << x;
  EXPECT_EQ(img.pixel(215, 205), kWhite);
  for (int y = 116; y <= 160; y++) EXPECT_EQ(img.pixel(65, y), kBlue) << y;
  EXPECT_EQ(img.pixel(65, 115), kWhite);
  EXPECT_EQ(Inked(img), 150 + 45);
}

TEST_F(Drawing, EmptyListDrawsNothing) {
  head_.StartP = {15, 15};
  head_.EndP = {65, 15};
  EXPECT_EQ(Draw_Line(dc_, &head_, &pl_), 0);
  EXPECT_EQ(Inked(Image()), 0);
}

// A far end point is clipped in doubles before it becomes a pixel, so the visible part of the
// segment keeps its slope: from (20,250) two columns right for every row up.
TEST_F(Drawing, FarEndPointKeepsTheSegmentsDirection) {
  Add(0, 0, 2e9, 1e9);
  Draw_Line(dc_, &head_, &pl_);
  QImage img = Image();
  EXPECT_EQ(img.pixel(220, 150), kBlack);
  EXPECT_EQ(img.pixel(120, 200), kBlack);
  EXPECT_EQ(img.pixel(300, 110), kBlack);
}

// Ends that are no number or infinite: the first is left out, the second drawn to the
// clamped pixel; the segments after them are drawn as usual.
TEST_F(Drawing, EndsThatAreNoNumberOrInfinite) {
  Add(15, 15, kNaN, 15);
  Add(15, 20, kInf, 20);  // row 190, from column 65 on
  Add(15, 30, 65, 30);    // row 160, columns 65 to 214
  Draw_Line(dc_, &head_, &pl_);
  QImage img = Image();
  EXPECT_EQ(img.pixel(100, 205), kWhite);
  EXPECT_EQ(img.pixel(65, 190), kBlack);
  EXPECT_EQ(img.pixel(319, 190), kBlack);
  EXPECT_EQ(img.pixel(100, 160), kBlack);
  EXPECT_EQ(Inked(img), (320 - 65) + 150);
}

// At both zoom bounds the example mill still draws, and the pointer's world point stays
// under the pointer: at the largest scale the segment through it still crosses it.
TEST_F(Drawing, DrawsAtBothZoomBounds) {
  Add(0, 10, 20, 10);  // through (10,10), which is under the pointer at (50,220)
  MoveTo(50, 220);
  for (int i = 0; i < 10000; i++) Update_Window_Area(-120, &pl_);
  Draw_Window_Area(dc_, &pl_);
  Draw_Line(dc_, &head_, &pl_);
  QImage img = Image();
  // The row of Y 10 is 220 up to rounding, which truncation may take to 219.
  const int row = YPoint_To_Pixel(10, &pl_);
  EXPECT_GE(row, 219);
  EXPECT_LE(row, 220);
  EXPECT_EQ(img.pixel(50, row), kBlack);
  EXPECT_EQ(img.pixel(25, row), kBlack);
  for (int i = 0; i < 20000; i++) Update_Window_Area(120, &pl_);
  Draw_Line(dc_, &head_, &pl_);
  EXPECT_GT(Inked(Image()), 0);
}

}  // namespace
