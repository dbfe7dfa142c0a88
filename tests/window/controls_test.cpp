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
#include "window_expect.h"

namespace {

using tvx_test::kRows;
using tvx_test::Row;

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
        case tvx_test::Check: {
          QCheckBox* c = qobject_cast<QCheckBox*>(w);
          ASSERT_NE(nullptr, c);
          EXPECT_TRUE(c->isChecked());
          EXPECT_EQ(BST_CHECKED, SendDlgItemMessageA(hWnd, r.id, BM_GETCHECK, 0, 0));
          break;
        }
        case tvx_test::Push:
          EXPECT_NE(nullptr, qobject_cast<QPushButton*>(w));
          EXPECT_EQ(nullptr, qobject_cast<QCheckBox*>(w));
          break;
        case tvx_test::Number:
        case tvx_test::Command:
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
