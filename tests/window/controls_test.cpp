// controls_test.cpp — the 29 child controls: order, ids, kinds, captions, places, check state.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRect>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui_test.h"
#include "session.h"

namespace {

enum Kind { Check, Number, Push, Command };

struct Row {
  int id;
  Kind kind;
  const char* caption;  // CP949 bytes as GetWindowTextA gives them
  int x, y, w, h;
};

// The creation order of the main window's controls.
const Row kRows[] = {
    {22, Check, "X\xC8\xB0\xBC\xBA", 720, 220, 80, 20},  // "X활성"
    {23, Check, "Y\xC8\xB0\xBC\xBA", 870, 220, 80, 20},  // "Y활성"
    {1001, Number, "", 770, 250, 60, 20},
    {15, Number, "", 770, 280, 60, 20},
    {16, Number, "", 770, 310, 60, 20},
    {17, Number, "", 770, 340, 60, 20},
    {24, Push, "Generate", 720, 370, 100, 25},
    {18, Number, "", 920, 250, 60, 20},
    {19, Number, "", 920, 280, 60, 20},
    {20, Number, "", 920, 310, 60, 20},
    {21, Number, "", 920, 340, 60, 20},
    {25, Push, "Run", 920, 370, 100, 25},
    {26, Push, "Open", 820, 370, 100, 25},
    {27, Push, "Stop", 920, 395, 100, 25},
    {0, Push, "X(+)", 720, 20, 100, 25},
    {100, Push, "Y(+)", 820, 20, 100, 25},
    {2, Push, "Z(+)", 920, 20, 100, 25},
    {3, Push, "X(-)", 720, 50, 100, 25},
    {4, Push, "Y(-)", 820, 50, 100, 25},
    {5, Push, "Z(-)", 920, 50, 100, 25},
    {101, Push, "X(stop)", 720, 80, 100, 25},
    {7, Push, "Y(stop)", 820, 80, 100, 25},
    {8, Push, "Z(stop)", 920, 80, 100, 25},
    {9, Push, "Open", 720, 110, 100, 25},
    {10, Push, "Run", 820, 110, 100, 25},
    {11, Push, "Wait", 920, 110, 100, 25},
    {12, Push, "Origin", 720, 140, 100, 25},
    {14, Push, "Origin(Z)", 820, 140, 100, 25},
    {13, Command, "", 920, 170, 100, 25},
};

TEST(Controls, TheTwentyNineInTheirOrderAndPlaces) {
  wt::TempDir dir;
  wt::RunSession({dir.path(), {{"TARVEX_COM4", dir.file("none")}}}, [&] {
    QWidget* main = wt::MainWidget();
    ASSERT_NE(nullptr, main);
    // The widgets the layer made for the main window's children, in creation order.
    std::vector<QWidget*> children;
    for (QObject* o : main->children()) {
      QWidget* w = qobject_cast<QWidget*>(o);
      if (w != nullptr && tvx_hwnd_of(w) != nullptr) children.push_back(w);
    }
    ASSERT_EQ(29u, children.size());

    for (size_t i = 0; i < children.size(); i++) {
      const Row& r = kRows[i];
      SCOPED_TRACE("control " + std::to_string(i + 1) + ", id " + std::to_string(r.id));
      HWND h = GetDlgItem(hWnd, r.id);
      ASSERT_NE(nullptr, h);
      QWidget* w = tvx_widget_of(h);
      EXPECT_EQ(children[i], w) << "created out of order";
      EXPECT_EQ(QRect(r.x, r.y, r.w, r.h), w->geometry());
      EXPECT_TRUE(w->isVisible());
      char text[64] = {1};
      GetWindowTextA(h, text, sizeof text);
      EXPECT_STREQ(r.caption, text);
      switch (r.kind) {
        case Check: {
          QCheckBox* c = qobject_cast<QCheckBox*>(w);
          ASSERT_NE(nullptr, c);
          EXPECT_TRUE(c->isChecked());
          EXPECT_EQ(BST_CHECKED, SendDlgItemMessageA(hWnd, r.id, BM_GETCHECK, 0, 0));
          break;
        }
        case Push:
          EXPECT_NE(nullptr, qobject_cast<QPushButton*>(w));
          EXPECT_EQ(nullptr, qobject_cast<QCheckBox*>(w));
          break;
        case Number:
        case Command:
          EXPECT_NE(nullptr, qobject_cast<QLineEdit*>(w));
          break;
      }
    }
    EXPECT_EQ(QString::fromUtf8("X활성"), qobject_cast<QCheckBox*>(children[0])->text());
    EXPECT_EQ(QString::fromUtf8("Y활성"), qobject_cast<QCheckBox*>(children[1])->text());
    // Every click position reaches its own control.
    for (const Row& r : kRows)
      EXPECT_EQ(wt::ControlWidget(r.id), main->childAt(QPoint(r.x + r.w / 2, r.y + r.h / 2)));
    EXPECT_EQ(wt::ControlWidget(13), tvx_widget_of(hEdit));
  });
}

}  // namespace
