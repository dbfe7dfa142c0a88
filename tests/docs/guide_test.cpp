// guide_test.cpp — the operator's guide (docs/operating.md) names everything the operator
// meets: every control's caption and every label beside the number boxes, as the running
// window shows them (from the layout probe); every typed keyword and every debug key, as the
// code matches them; every line the code writes into the panes; and, in its table of what
// goes wrong, every such line that reports a failure.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string Read(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

std::string Guide() {
  return Read(std::string(SOURCE_DIR) + "/docs/operating.md");
}

// The texts in `code spans` of a piece of the guide.
std::vector<std::string> Spans(const std::string& text) {
  std::vector<std::string> out;
  std::regex span("`([^`\n]+)`");
  for (std::sregex_iterator i(text.begin(), text.end(), span), e; i != e; ++i)
    out.push_back((*i)[1]);
  return out;
}

// The guide from the heading that holds `title` up to the next heading of its level or above.
std::string Section(const std::string& guide, const std::string& title) {
  size_t start = 0;
  for (;;) {
    if (guide.compare(start, 1, "#") == 0) {
      size_t eol = guide.find('\n', start);
      if (guide.substr(start, eol - start).find(title) != std::string::npos) break;
    }
    start = guide.find("\n#", start);
    if (start == std::string::npos) return "";
    start++;
  }
  size_t level = guide.find_first_not_of('#', start) - start;
  size_t end = guide.find('\n', start);
  while (end != std::string::npos) {
    size_t next = guide.find("\n#", end);
    if (next == std::string::npos) return guide.substr(start);
    if (guide.find_first_not_of('#', next + 1) - (next + 1) <= level)
      return guide.substr(start, next - start);
    end = next + 1;
  }
  return guide.substr(start);
}

bool HasSpan(const std::vector<std::string>& spans, const std::string& text) {
  for (const std::string& s : spans)
    if (s == text) return true;
  return false;
}

// A pane line as the code writes it: fixed text, or a format whose conversions stand for
// what the program fills in. A span matches a format when it begins with the text before
// the first conversion, ends with the text after the last, and holds the pieces between in
// order ("Generate Failed: <value> too long" for "Generate Failed: %s too long").
struct Message {
  std::string text;  // as in the code, blanks at its ends left out
  std::string file;
  std::vector<std::string> pieces() const {
    std::vector<std::string> out(1);
    for (size_t i = 0; i < text.size(); i++) {
      if (text[i] == '%' && i + 1 < text.size()) {
        i++;
        while (i < text.size() && std::string("0123456789.-l").find(text[i]) != std::string::npos)
          i++;
        out.push_back("");
      } else {
        out.back() += text[i];
      }
    }
    return out;
  }
  bool matches(const std::string& span) const {
    std::vector<std::string> p = pieces();
    if (p.size() == 1) return span == p[0];
    if (span.compare(0, p.front().size(), p.front()) != 0) return false;
    if (span.size() < p.back().size() ||
        span.compare(span.size() - p.back().size(), p.back().size(), p.back()) != 0)
      return false;
    size_t at = p.front().size();
    for (size_t i = 1; i + 1 < p.size(); i++) {
      at = span.find(p[i], at);
      if (at == std::string::npos) return false;
      at += p[i].size();
    }
    return at <= span.size() - p.back().size();
  }
};

std::string Unescape(const std::string& literal) {
  std::string out;
  for (size_t i = 0; i < literal.size(); i++) {
    if (literal[i] == '\\' && i + 1 < literal.size()) {
      i++;
      out += literal[i] == 'n' ? '\n' : literal[i];
    } else {
      out += literal[i];
    }
  }
  return out;
}

std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(' ') + 1 - a);
}

// Every line the code writes into a pane as text of its own: a literal handed to
// PrtStrInsert (or to the sequencer's Report_Count), or a format that wsprintfA writes into
// a buffer which is then handed to PrtStrInsert before it is written again.
std::vector<Message> PaneLines() {
  const char* files[] = {"operation/cmdproc.cpp",
                         "operation/ui.cpp",
                         "operation/sequencer.cpp",
                         "operation/commloop.cpp",
                         "operation/debugkeys.cpp",
                         "window/tarvex.cpp",
                         "window/buttons.cpp",
                         "window/keys.cpp",
                         "window/settings_dialog.cpp",
                         "motion/com.cpp",
                         "motion/axis_commands.cpp",
                         "motion/frames.cpp",
                         "motion/debug_transfer.cpp",
                         "gcode/gcfileopen.cpp",
                         "gcode/gpas.cpp"};
  const std::string lit = "\"((?:[^\"\\\\]|\\\\.)*)\"";
  std::regex call("(?:PrtStrInsert|Report_Count)\\([^;]*?" + lit +
                  "[^;]*?\\)\\s*;|"
                  "PrtStrInsert\\([^,;]+,[^,;]+,\\s*(\\w+)\\s*\\)\\s*;|"
                  "wsprintfA\\(\\s*(\\w+)\\s*,\\s*" +
                  lit);
  std::vector<Message> out;
  for (const char* f : files) {
    std::string code = Read(std::string(SOURCE_DIR) + "/" + f);
    EXPECT_FALSE(code.empty()) << f << " could not be read";
    std::map<std::string, std::string> formatted;  // buffer -> the format written into it
    for (std::sregex_iterator i(code.begin(), code.end(), call), e; i != e; ++i) {
      const std::smatch& m = *i;
      if (m[1].matched) {
        out.push_back({Trim(Unescape(m[1])), f});
      } else if (m[2].matched) {
        auto it = formatted.find(m[2]);
        if (it != formatted.end()) out.push_back({Trim(Unescape(it->second)), f});
        formatted.erase(m[2]);
      } else {
        formatted[m[3]] = m[4];
      }
    }
  }
  return out;
}

// A line that tells the operator something failed, as opposed to a phase or a figure: words
// with a blank between them that say so.
bool ReportsFailure(const Message& m) {
  if (m.text.find(' ') == std::string::npos) return false;
  std::string low;
  for (char c : m.text) low += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* word : {"fail", "error", "wrong", "not a number", "unread"})
    if (low.find(word) != std::string::npos) return true;
  return low.compare(0, 3, "no ") == 0;
}

// What the layout probe printed: the running window's controls and texts, a line each.
const std::vector<std::string>& ProbeLines() {
  static std::vector<std::string> lines;
  static bool ran = false;
  if (ran) return lines;
  ran = true;
  FILE* p = popen(LAYOUT_PROBE_PATH, "r");
  if (p == nullptr) return lines;
  char buf[1024];
  while (std::fgets(buf, sizeof buf, p) != nullptr) {
    std::string line = buf;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    lines.push_back(line);
  }
  EXPECT_EQ(0, pclose(p)) << "the layout probe failed";
  return lines;
}

// The layout probe's lines of one kind, split at the tabs.
std::vector<std::vector<std::string>> Probe(const std::string& kind) {
  std::vector<std::vector<std::string>> out;
  for (const std::string& line : ProbeLines()) {
    std::vector<std::string> fields;
    std::stringstream s(line);
    std::string field;
    while (std::getline(s, field, '\t')) fields.push_back(field);
    if (!fields.empty() && fields[0] == kind) out.push_back(fields);
  }
  return out;
}

TEST(Guide, NamesEveryControlAndLabelOfTheWindow) {
  std::vector<std::string> spans = Spans(Guide());
  ASSERT_FALSE(spans.empty()) << "no guide at docs/operating.md";
  auto controls = Probe("control");
  ASSERT_EQ(29u, controls.size()) << "the probe should find the window's 29 controls";
  for (const auto& c : controls) {
    if (c.size() < 8 || c[7].empty()) continue;  // an edit box: its label is painted
    EXPECT_TRUE(HasSpan(spans, c[7])) << "control " << c[1] << " \"" << c[7] << "\"";
  }
  auto labels = Probe("label");
  ASSERT_FALSE(labels.empty()) << "the probe saw no label painted";
  for (const auto& l : labels) EXPECT_TRUE(HasSpan(spans, l[3])) << "label \"" << l[3] << "\"";
  auto dialog = Probe("dialog_control");
  ASSERT_FALSE(dialog.empty()) << "the probe saw no settings dialog";
  for (const auto& d : dialog) {
    if (d[2] == "edit") continue;  // its value
    EXPECT_TRUE(HasSpan(spans, d[7])) << "dialog control " << d[1] << " \"" << d[7] << "\"";
  }
}

TEST(Guide, ExplainsEveryTypedKeyword) {
  std::string section = Section(Guide(), "typed keywords");
  ASSERT_FALSE(section.empty()) << "no section on the typed keywords";
  std::vector<std::string> spans = Spans(section);
  std::string code = Read(std::string(SOURCE_DIR) + "/operation/cmdproc.cpp") +
                     Read(std::string(SOURCE_DIR) + "/window/keys.cpp");
  std::regex keyword(
      "Is_Keyword\\(Mode, \"(\\w+)\", \"(\\w+)\"\\)|memcmp\\(Mode\\.CmdBuf, \"(\\w+)\"");
  int found = 0;
  for (std::sregex_iterator i(code.begin(), code.end(), keyword), e; i != e; ++i) {
    for (int g = 1; g <= 3; g++) {
      if (!(*i)[g].matched) continue;
      found++;
      EXPECT_TRUE(HasSpan(spans, (*i)[g])) << "keyword " << (*i)[g];
    }
  }
  EXPECT_GE(found, 16) << "the keywords were not found in the code";
}

TEST(Guide, ExplainsEveryDebugKey) {
  std::string section = Section(Guide(), "debug keys");
  ASSERT_FALSE(section.empty()) << "no section on the debug keys";
  std::string code = Read(std::string(SOURCE_DIR) + "/operation/debugkeys.cpp");
  std::regex key("key == '(.)'");
  int found = 0;
  for (std::sregex_iterator i(code.begin(), code.end(), key), e; i != e; ++i) {
    found++;
    std::string row = "| `" + (*i)[1].str() + "` |";
    EXPECT_NE(std::string::npos, section.find(row)) << "no table row for debug key " << (*i)[1];
  }
  EXPECT_GE(found, 9) << "the debug keys were not found in the code";
}

TEST(Guide, ExplainsEveryPaneLineAndEveryFailure) {
  std::string guide = Guide();
  std::vector<std::string> all = Spans(guide);
  std::string failures = Section(guide, "When something goes wrong");
  ASSERT_FALSE(failures.empty()) << "no section on what goes wrong";
  std::vector<std::string> failure_spans = Spans(failures);
  std::vector<Message> lines = PaneLines();
  ASSERT_GE(lines.size(), 40u) << "the pane lines were not found in the code";
  int failing = 0;
  for (const Message& m : lines) {
    if (m.text.empty()) continue;
    bool named = false;
    for (const std::string& s : all) named = named || m.matches(s);
    EXPECT_TRUE(named) << "pane line \"" << m.text << "\" (" << m.file << ") is not in the guide";
    if (!ReportsFailure(m)) continue;
    failing++;
    bool listed = false;
    for (const std::string& s : failure_spans) listed = listed || m.matches(s);
    EXPECT_TRUE(listed) << "failure \"" << m.text << "\" (" << m.file
                        << ") is not in the table of what goes wrong";
  }
  EXPECT_GE(failing, 8) << "the failure lines were not found in the code";
}

// The messages an operator most often asks about are among the code's failure lines, so the
// table of what goes wrong holds each of them as the code writes it; and the table says how
// tarvex-prep tells why a program from elsewhere does not run, and mends it.
TEST(Guide, TheFailureTableHoldsTheMessagesOperatorsAskAbout) {
  std::string failures = Section(Guide(), "When something goes wrong");
  ASSERT_FALSE(failures.empty()) << "no section on what goes wrong";
  std::vector<std::string> spans = Spans(failures);
  std::vector<Message> lines = PaneLines();
  for (const char* asked : {"No Confirm", "PORT OPEN FAILED", "Range File Open Error",
                            "GcodeFile Open Failed", "Generate Failed: ", "not a number, kept"}) {
    bool in_code = false, listed = false;
    for (const Message& m : lines) {
      if (m.text.find(asked) == std::string::npos || !ReportsFailure(m)) continue;
      in_code = true;
      for (const std::string& s : spans) listed = listed || m.matches(s);
    }
    EXPECT_TRUE(in_code) << "\"" << asked << "\" is no failure line of the code";
    EXPECT_TRUE(listed) << "\"" << asked << "\" is not in the table of what goes wrong";
  }
  EXPECT_TRUE(HasSpan(spans, "tarvex-prep --check")) << "the table does not name the check";
  EXPECT_TRUE(HasSpan(spans, "tarvex-prep")) << "the table does not name the converter";
}

}  // namespace
