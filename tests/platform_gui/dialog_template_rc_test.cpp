// dialog_template_rc_test.cpp — the Windows program's dialog resource and the Linux layer's
// template table describe the same settings dialog: every control, in order, with its id,
// class, text, position, size and style, and the dialog's caption, size and visibility.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../../window/resource.h"
#include "gui/gui_test.h"
#include "recorder.h"

namespace {

std::string source_dir() {
  std::string here = __FILE__;  // .../tests/platform_gui/this file
  for (int up = 0; up < 3; ++up) here = here.substr(0, here.find_last_of('/'));
  return here;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The style names the resource may use, with the values the system's code sees.
const std::map<std::string, DWORD>& style_names() {
  static const std::map<std::string, DWORD> names = {
      {"WS_CHILD", WS_CHILD},
      {"WS_VISIBLE", WS_VISIBLE},
      {"WS_TABSTOP", WS_TABSTOP},
      {"WS_GROUP", WS_GROUP},
      {"WS_BORDER", WS_BORDER},
      {"WS_POPUP", WS_POPUP},
      {"WS_CAPTION", WS_CAPTION},
      {"WS_SYSMENU", WS_SYSMENU},
      {"DS_SETFONT", DS_SETFONT},
      {"DS_MODALFRAME", DS_MODALFRAME},
      {"BS_PUSHBUTTON", BS_PUSHBUTTON},
      {"BS_DEFPUSHBUTTON", BS_DEFPUSHBUTTON},
      {"SS_LEFT", SS_LEFT},
      {"ES_LEFT", ES_LEFT},
      {"ES_AUTOHSCROLL", ES_AUTOHSCROLL},
  };
  return names;
}

std::string trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r");
  size_t b = s.find_last_not_of(" \t\r");
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// Splits at commas that are outside double quotes.
std::vector<std::string> fields(const std::string& s) {
  std::vector<std::string> out(1);
  bool quoted = false;
  for (char c : s) {
    if (c == '"') quoted = !quoted;
    if (c == ',' && !quoted) {
      out.push_back("");
    } else {
      out.back() += c;
    }
  }
  for (std::string& f : out) f = trim(f);
  return out;
}

std::string unquote(const std::string& s) {
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') return s.substr(1, s.size() - 2);
  ADD_FAILURE() << "not a quoted text: " << s;
  return s;
}

DWORD style_of(const std::string& expr) {
  DWORD style = 0;
  std::stringstream in(expr);
  std::string name;
  while (std::getline(in, name, '|')) {
    auto it = style_names().find(trim(name));
    if (it == style_names().end()) {
      ADD_FAILURE() << "unknown style " << trim(name);
      continue;
    }
    style |= it->second;
  }
  return style;
}

struct RcControl {
  std::string text, id_name, cls;
  DWORD style = 0;
  int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
};

struct RcDialog {
  int cx = 0, cy = 0;  // dialog units
  DWORD style = 0;
  std::string caption;
  bool font = false;  // a FONT statement was seen
  std::vector<RcControl> controls;
};

// Reads the one dialog of the resource file: its header, STYLE, CAPTION and FONT lines and
// one CONTROL line per control, between BEGIN and END.
RcDialog parse_rc(const std::string& text) {
  RcDialog d;
  std::stringstream in(text);
  std::string line;
  bool in_body = false, seen = false;
  while (std::getline(in, line)) {
    line = trim(line);
    if (line.empty() || line.rfind("//", 0) == 0 || line[0] == '#') continue;
    std::string word = line.substr(0, line.find_first_of(" \t"));
    std::string rest = trim(line.substr(word.size()));
    if (!seen && rest.rfind("DIALOG ", 0) == 0) {
      EXPECT_EQ(word, "IDD_DIALOG1");
      std::vector<std::string> f = fields(rest.substr(7));
      EXPECT_EQ(f.size(), 4u);
      if (f.size() == 4) {
        d.cx = std::stoi(f[2]);
        d.cy = std::stoi(f[3]);
      }
      seen = true;
    } else if (word == "STYLE") {
      d.style = style_of(rest);
    } else if (word == "CAPTION") {
      d.caption = unquote(rest);
    } else if (word == "FONT") {
      d.font = true;
    } else if (word == "BEGIN") {
      in_body = true;
    } else if (word == "END") {
      in_body = false;
    } else if (in_body && word == "CONTROL") {
      std::vector<std::string> f = fields(rest);
      EXPECT_EQ(f.size(), 8u) << line;
      if (f.size() != 8) continue;
      RcControl c;
      c.text = unquote(f[0]);
      c.id_name = f[1];
      c.cls = unquote(f[2]);
      c.style = style_of(f[3]);
      c.x = std::stoi(f[4]);
      c.y = std::stoi(f[5]);
      c.cx = std::stoi(f[6]);
      c.cy = std::stoi(f[7]);
      d.controls.push_back(c);
    } else {
      ADD_FAILURE() << "a line this test does not know: " << line;
    }
  }
  EXPECT_TRUE(seen) << "no DIALOG statement";
  return d;
}

// The control ids by name, from the #define lines of the resource header.
std::map<std::string, int> resource_ids(const std::string& text) {
  std::map<std::string, int> ids;
  std::stringstream in(text);
  std::string word, name;
  int value;
  std::string line;
  while (std::getline(in, line)) {
    std::stringstream l(line);
    if (l >> word >> name >> value && word == "#define") ids[name] = value;
  }
  return ids;
}

int mul_div(int v, int num, int den) {  // rounded, as the platform's
  long long p = static_cast<long long>(v) * num;
  return static_cast<int>(p >= 0 ? (p + den / 2) / den : -((-p + den / 2) / den));
}

// The Qt widget the layer makes for a control class of the resource.
const char* widget_class(const std::string& rc_class) {
  if (rc_class == "Button") return "QPushButton";
  if (rc_class == "Static") return "QLabel";
  if (rc_class == "Edit") return "QLineEdit";
  return "(unknown class)";
}

INT_PTR CALLBACK QuietDlgProc(HWND, UINT msg, WPARAM, LPARAM) {
  return msg == WM_INITDIALOG ? TRUE : FALSE;
}

TEST(DialogTemplateRc, ResourceAndLayerTableBuildTheSameDialog) {
  const std::string top = source_dir();
  const RcDialog rc = parse_rc(read_file(top + "/window/tarvex.rc"));
  const std::map<std::string, int> ids = resource_ids(read_file(top + "/window/resource.h"));
  ASSERT_EQ(rc.controls.size(), 26u);
  EXPECT_TRUE(rc.font);
  EXPECT_EQ(rc.style & DS_SETFONT, static_cast<DWORD>(DS_SETFONT));

  HWND owner = make_main_window();
  ASSERT_NE(owner, nullptr);
  HWND d = CreateDialogParamA(nullptr, MAKEINTRESOURCE(IDD_DIALOG1), owner, QuietDlgProc, 0);
  ASSERT_NE(d, nullptr);
  QWidget* dw = tvx_widget_of(d);
  ASSERT_NE(dw, nullptr);
  EXPECT_EQ(dw->windowTitle().toStdString(), rc.caption);
  EXPECT_EQ(dw->isVisible(), (rc.style & WS_VISIBLE) != 0);

  // The layer's dialog base units, found from the dialog's size: a horizontal unit is a
  // quarter of the one, a vertical unit an eighth of the other.
  RECT client;
  ASSERT_TRUE(GetClientRect(d, &client));
  int bx = 0, by = 0;
  for (int b = 1; b <= 64 && bx == 0; ++b)
    if (mul_div(rc.cx, b, 4) == client.right) bx = b;
  for (int b = 1; b <= 64 && by == 0; ++b)
    if (mul_div(rc.cy, b, 8) == client.bottom) by = b;
  ASSERT_NE(bx, 0) << "dialog width " << client.right << " px is no whole unit size";
  ASSERT_NE(by, 0) << "dialog height " << client.bottom << " px is no whole unit size";

  std::vector<HWND> children = tvx_child_windows(d);
  ASSERT_EQ(children.size(), rc.controls.size());
  for (size_t i = 0; i < rc.controls.size(); ++i) {
    const RcControl& c = rc.controls[i];
    SCOPED_TRACE(c.id_name);
    auto id = ids.find(c.id_name);
    ASSERT_NE(id, ids.end()) << "no such id in resource.h";
    EXPECT_EQ(GetDlgItem(d, id->second), children[i]);  // the same control at the same place
    QWidget* w = tvx_widget_of(children[i]);
    ASSERT_NE(w, nullptr);
    EXPECT_STREQ(w->metaObject()->className(), widget_class(c.cls));
    EXPECT_EQ(w->geometry(), QRect(mul_div(c.x, bx, 4), mul_div(c.y, by, 8), mul_div(c.cx, bx, 4),
                                   mul_div(c.cy, by, 8)));
    char text[64];
    GetWindowTextA(children[i], text, sizeof text);
    EXPECT_EQ(std::string(text), c.text);
    EXPECT_EQ(tvx_window_style(children[i]), c.style);
  }
  DestroyWindow(owner);
}

}  // namespace
