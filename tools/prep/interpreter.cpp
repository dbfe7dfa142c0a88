// interpreter.cpp — modal state, each word's meaning and the order LinuxCNC acts in.
#include "interpreter.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "arcs.h"
#include "cycles.h"

// The notes, one kind each.
static const char kSpindle[] = "M3, M4, M5 and S dropped: the board has no spindle";
static const char kCoolant[] = "M7, M8 and M9 dropped: the board has no coolant";
static const char kToolSelect[] = "T without M6 dropped: the board changes no tool";
static const char kDwell[] = "dwell dropped (G4, and the P of G82 and G89): the board has no dwell";
static const char kToolLength[] = "G43 tool length taken as 0: set each tool's zero with Origin(Z)";
static const char kBlockDelete[] = "block delete: a block beginning with / is skipped";
static const char kNoEnd[] = "the file ends without M2 or M30: the program ends there";
static const char kM30[] = "M30 written as M02: only M02 ends the program's run";
static const char kAfterG80[] =
    "axis words after G80 move with the G0 or G1 in force before the cycle";

static const long kChordsMax = 1000000;  // chords of one arc
static const double kPeckClearanceMm = 0.254;

static int letter_at(char c) {
  return c - 'A';
}

// "G90.1" as 901; -1 for a number that is no G code (two decimals, a sign).
static int code_of(const std::string& text, bool decimal_allowed) {
  int whole = 0, tenth = 0, digits = 0;
  size_t i = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; i++) {
    if (++digits > 4) return -1;
    whole = whole * 10 + (text[i] - '0');
  }
  if (digits == 0 && (i >= text.size() || text[i] != '.')) return -1;
  if (i < text.size()) {
    if (text[i] != '.' || !decimal_allowed) {
      // M6. is M6: a point with nothing after it.
      if (!(text[i] == '.' && i + 1 == text.size())) return -1;
      return whole * 10;
    }
    i++;
    if (i < text.size()) {
      if (text[i] < '0' || text[i] > '9') return -1;
      tenth = text[i] - '0';
      i++;
      while (i < text.size() && text[i] == '0') i++;  // G90.10
      if (i < text.size()) return -1;
    }
  }
  return whole * 10 + tenth;
}

static std::string code_name(char letter, int code10) {
  char t[32];
  if (code10 % 10 == 0)
    std::snprintf(t, sizeof t, "%c%d", letter, code10 / 10);
  else
    std::snprintf(t, sizeof t, "%c%d.%d", letter, code10 / 10, code10 % 10);
  return t;
}

static bool is_motion(int g) {
  return g == 0 || g == 10 || g == 20 || g == 30 || g == 730 || g == 800 || g == 810 || g == 820 ||
         g == 830 || g == 850 || g == 890;
}

static bool is_cycle(int code) {
  return code == 73 || code == 81 || code == 82 || code == 83 || code == 85 || code == 89;
}

// The G codes taken with no effect of their own, or with the modal effect Act gives them.
static bool g_known(int g) {
  switch (g) {
    case 40:
    case 170:
    case 180:
    case 190:
    case 200:
    case 210:
    case 400:
    case 430:
    case 431:
    case 490:
    case 540:
    case 610:
    case 611:
    case 640:
    case 900:
    case 910:
    case 901:
    case 911:
    case 940:
    case 960:
    case 970:
    case 980:
    case 990:
      return true;
    default:
      return is_motion(g);
  }
}

// The reason a G code is refused, or empty for a code the converter takes.
static std::string g_refusal(int g) {
  if (g_known(g)) return "";
  const std::string n = code_name('G', g);
  switch (g) {
    case 280:
    case 281:
    case 300:
    case 301:
      return n + " goes to a stored home position, which the program does not have";
    case 530:
      return "G53 moves in machine coordinates, which the program does not have";
    case 520:
    case 920:
    case 921:
    case 922:
    case 923:
      return n + " sets a coordinate offset, which the program cannot hold";
    case 550:
    case 560:
    case 570:
    case 580:
    case 590:
    case 591:
    case 592:
    case 593:
      return n + " selects a work offset the program does not have (only G54, without offsets)";
    case 100:
      return "G10 sets offsets or tool data, which the program does not have";
    case 382:
    case 383:
    case 384:
    case 385:
      return n + " probes, and the machine has no probe";
    case 410:
    case 420:
    case 411:
    case 421:
      return n + " cutter compensation is not converted: give the CAM's compensated path (G40)";
    case 930:
      return "G93 inverse time feed is not converted";
    case 950:
      return "G95 feed per revolution is not converted";
    case 50:
    case 51:
    case 52:
    case 53:
      return n + " splines are not converted";
    case 330:
    case 331:
    case 760:
      return n + " needs a spindle synchronised to the axes, which the board does not have";
    case 840:
    case 740:
      return n + " tapping needs a spindle that reverses, which the board does not have";
    case 860:
    case 870:
    case 880:
      return n + " boring needs the spindle stopped and started, which the board cannot do";
    case 70:
    case 80:
    case 700:
    case 710:
    case 711:
    case 712:
    case 720:
    case 721:
    case 722:
      return n + " is a lathe's code";
    case 171:
    case 181:
    case 191:
      return n + " selects a plane of U, V, W axes, which the machine does not have";
    case 432:
      return "G43.2 adds tool length offsets, which the program does not have";
    default:
      break;
  }
  return "";
}

static bool is_printer_m(int m) {
  switch (m) {
    case 17:
    case 18:
    case 82:
    case 83:
    case 84:
    case 104:
    case 105:
    case 106:
    case 107:
    case 109:
    case 117:
    case 140:
    case 190:
    case 220:
    case 221:
      return true;
    default:
      return false;
  }
}

Interpreter::Interpreter(const InterpreterSettings& s, PathSink* sink, Diagnostics* d)
    : set_(s), sink_(sink), diag_(d), inch_(s.machine_inch) {}

double Interpreter::Unit() const {
  return (inch_ ? 25.4 : 1.0) / (set_.machine_inch ? 25.4 : 1.0);
}

void Interpreter::Refuse(long line, const std::string& why) {
  refused_line_ = true;
  diag_->Refuse(line, why);
}

void Interpreter::Emit(const PathMove& m) {
  sink_->Move(m);
  for (int i = 0; i < 3; i++) pos_[i] = m.to[i];
}

bool Interpreter::Line(const SourceLine& line) {
  if (ended_) return false;
  refused_line_ = false;
  if (line.too_long) {
    started_ = true;
    Refuse(line.number, "the line is longer than 1048576 bytes: this is not a G-code text");
    return true;
  }
  Block& b = block_;
  Read_Block(line.text, &b);
  if (b.percent) {
    if (!started_) {
      percent_open_ = true;
      started_ = true;
    } else if (percent_open_) {
      // The closing '%' ends the program as M2 does: what follows is not part of it.
      ended_ = true;
      Pending_Tool_Note();
      return false;
    }
    return true;
  }
  if (!b.error.empty()) {
    started_ = true;
    Refuse(line.number, b.error);
    return true;
  }
  if (b.block_delete) {
    diag_->Note(kBlockDelete, line.number);
    return true;
  }
  for (const std::string& c : b.comments) {
    size_t i = 0;
    while (i < c.size() && (c[i] == ' ' || c[i] == '\t')) i++;
    if (c.compare(i, 4, "MSG,") == 0 || c.compare(i, 4, "msg,") == 0) {
      // "(MSG, Change tool bit ...)": the message without the blanks around it.
      size_t from = i + 4, to = c.size();
      while (from < to && (c[from] == ' ' || c[from] == '\t')) from++;
      while (to > from && (c[to - 1] == ' ' || c[to - 1] == '\t')) to--;
      last_message_ = c.substr(from, to - from);
    }
    if (i < c.size() && (c[i] == 'T' || c[i] == 't') && i + 1 < c.size() && c[i + 1] >= '0' &&
        c[i + 1] <= '9') {
      int n = 0;
      size_t j = i + 1;
      while (j < c.size() && c[j] >= '0' && c[j] <= '9' && n < 100000) n = n * 10 + (c[j++] - '0');
      if (tool_comments_.count(n) == 0) tool_comments_[n] = c.substr(i);
    }
  }
  if (b.words.empty()) {
    if (!b.comments.empty()) started_ = true;
    return true;
  }
  started_ = true;
  if (!Block_Words(b, line.number)) return true;
  Act(b, line.number);
  return !ended_;
}

bool Interpreter::Block_Words(const Block& b, long line) {
  for (int i = 0; i < 26; i++) has_[i] = false;
  ng_ = nm_ = 0;
  for (const Word& w : b.words) {
    const char c = w.letter;
    if (c == 'N' || c == 'O') continue;  // line and program numbers mean nothing to the motion
    if (c == 'G' || c == 'M') {
      const int code = code_of(w.text, c == 'G');
      if (code < 0) {
        Refuse(line, std::string("unknown ") + c + " code " + c + w.text);
        return false;
      }
      if (c == 'G') {
        if (ng_ == 16) {
          Refuse(line, "more than 16 G words in one block");
          return false;
        }
        g_[ng_++] = code;
      } else {
        if (nm_ == 16) {
          Refuse(line, "more than 16 M words in one block");
          return false;
        }
        m_[nm_++] = code / 10;
      }
      continue;
    }
    if (c == 'E') {
      Refuse(line, "E is a 3D printer's extruder word: this is a 3D printer's program");
      return false;
    }
    if (c == 'A' || c == 'B' || c == 'C' || c == 'U' || c == 'V' || c == 'W') {
      Refuse(line, std::string("the machine has no ") + c + " axis (X, Y and Z only)");
      return false;
    }
    if (c == 'D') {
      Refuse(line,
             "D (the cutter compensation's tool) is read only with G41 and G42, "
             "which are not converted");
      return false;
    }
    const int k = letter_at(c);
    if (has_[k]) {
      Refuse(line, std::string("two ") + c + " words in one block");
      return false;
    }
    has_[k] = true;
    val_[k] = w.value;
    text_[k] = w.text;
  }
  return true;
}

static bool whole_number(const std::string& text) {
  if (text.empty()) return false;
  size_t i = text[0] == '-' ? 1 : 0;
  bool digits = false;
  for (; i < text.size() && text[i] != '.'; i++) {
    if (text[i] < '0' || text[i] > '9') return false;
    digits = true;
  }
  if (i < text.size()) {
    for (i++; i < text.size(); i++)
      if (text[i] != '0') return false;
  }
  return digits;
}

bool Interpreter::Target(const Block&, double out[3]) const {
  bool any = false;
  const int letters[3] = {letter_at('X'), letter_at('Y'), letter_at('Z')};
  for (int i = 0; i < 3; i++) {
    out[i] = pos_[i];
    if (has_[letters[i]]) {
      const double v = val_[letters[i]] * Unit();
      out[i] = incremental_ ? pos_[i] + v : v;
      any = true;
    }
  }
  return any;
}

std::string Interpreter::Comment_For_Tool(int tool, const Block& b) const {
  auto it = tool_comments_.find(tool);
  if (it != tool_comments_.end()) return it->second;
  if (!last_message_.empty()) return last_message_;
  if (!b.comments.empty()) return b.comments.front();
  return "";
}

void Interpreter::Pending_Tool_Note() {
  if (selection_pending_) diag_->Note(kToolSelect, selected_line_);
  selection_pending_ = false;
}

void Interpreter::Act(const Block& b, long line) {
  const int X = letter_at('X'), Y = letter_at('Y'), Z = letter_at('Z');
  const int I = letter_at('I'), J = letter_at('J'), K = letter_at('K');
  const int R = letter_at('R'), F = letter_at('F'), S = letter_at('S'), T = letter_at('T');
  const int P = letter_at('P'), Q = letter_at('Q'), L = letter_at('L'), H = letter_at('H');

  // The G codes: refused ones first, then one code of each modal group at most.
  int motion = -1, plane = -1, units = -1, distance = -1, arc_distance = -1, retract = -1;
  bool cancel = false;  // G80
  bool dwell = false, tool_length = false, tool_length_axes = false, path_mode = false;
  bool spindle_mode = false;
  for (int i = 0; i < ng_; i++) {
    const int g = g_[i];
    const std::string why = g_refusal(g);
    if (!why.empty()) {
      Refuse(line, why);
      return;
    }
    if (!g_known(g)) {
      Refuse(line, "unknown G code " + code_name('G', g));
      return;
    }
    int* group = nullptr;
    // G80 beside another motion word (the common preamble "G0 G17 G40 G49 G80 G90", as
    // Fanuc-style posts write it) ends the cycles, and the other word is the motion.
    if (g == 800) {
      cancel = true;
      continue;
    }
    if (is_motion(g)) group = &motion;
    if (g == 170 || g == 180 || g == 190) group = &plane;
    if (g == 200 || g == 210) group = &units;
    if (g == 900 || g == 910) group = &distance;
    if (g == 901 || g == 911) group = &arc_distance;
    if (g == 980 || g == 990) group = &retract;
    if (group != nullptr) {
      if (*group >= 0 && *group != g) {
        Refuse(line, code_name('G', *group) + " and " + code_name('G', g) +
                         " are of one group: one block takes only one of them");
        return;
      }
      *group = g;
    }
    if (g == 40) dwell = true;
    if (g == 430) tool_length = true;
    if (g == 431) tool_length_axes = true;
    if (g == 640) path_mode = true;
    if (g == 960 || g == 970) spindle_mode = true;
  }
  if (cancel) {
    if (motion >= 0 && is_cycle(motion / 10)) {
      Refuse(line,
             "G80 and " + code_name('G', motion) + " in one block: the cycle both ends and begins");
      return;
    }
  }
  bool spindle = false, coolant = false, tool_change = false, stop = false, end = false;
  bool end_m30 = false;
  for (int i = 0; i < nm_; i++) {
    const int m = m_[i];
    if (m == 98 || m == 99) {
      Refuse(line, m == 98 ? "M98 subprogram calls are not converted"
                           : "M99 (subprogram return) is not converted");
      return;
    }
    if (is_printer_m(m)) {
      Refuse(line,
             "M" + std::to_string(m) + " is a 3D printer's code: this is a 3D printer's program");
      return;
    }
    if (m == 3 || m == 4 || m == 5) {
      spindle = true;
    } else if (m == 7 || m == 8 || m == 9) {
      coolant = true;
    } else if (m == 6) {
      tool_change = true;
    } else if (m == 0 || m == 1) {
      stop = true;
    } else if (m == 2 || m == 30) {
      end = true;
      if (m == 30) end_m30 = true;
    } else {
      Refuse(line, "unknown M code M" + std::to_string(m));
      return;
    }
  }

  // The motion this block runs with: its own word, or the one in force.
  int mode = motion_;
  if (cancel && is_cycle(mode)) mode = before_cycle_;
  if (motion >= 0) mode = motion / 10;
  const bool arc_mode = mode == 2 || mode == 3;
  const bool cycle_mode = is_cycle(mode);
  const bool axes = (has_[X] || has_[Y] || has_[Z]) && !tool_length_axes;

  // Words that nothing in the block reads are refused: LinuxCNC refuses them too.
  if ((has_[I] || has_[J] || has_[K]) && !arc_mode) {
    Refuse(line, "I, J and K are read only with G2 or G3");
    return;
  }
  if (has_[R] && !arc_mode && !cycle_mode) {
    Refuse(line, "R is read only with G2, G3 and the canned cycles");
    return;
  }
  if (has_[Q] && !(mode == 83 || mode == 73) && !path_mode) {
    Refuse(line, "Q is read only with G83, G73 and G64");
    return;
  }
  if (has_[L] && !cycle_mode) {
    Refuse(line, "L is read only with the canned cycles");
    return;
  }
  if (has_[P] && !dwell && !path_mode && !arc_mode && !cycle_mode) {
    Refuse(line, "P is read only with G4, G64, G2, G3 and the canned cycles");
    return;
  }
  if (has_[H] && !tool_length && !tool_length_axes) {
    bool g49 = false;
    for (int i = 0; i < ng_; i++) g49 = g49 || g_[i] == 490;
    if (!g49) {
      Refuse(line, "H is read only with G43 and G49");
      return;
    }
  }
  if (tool_length_axes && motion >= 0) {
    Refuse(line, "G43.1 takes no motion in its block");
    return;
  }
  if (has_[F] && val_[F] < 0) {
    Refuse(line, "F below 0");
    return;
  }
  if (has_[T] && (!whole_number(text_[T]) || val_[T] < 0 || val_[T] > 999999999)) {
    Refuse(line, "T must be a whole number from 0 to 999999999");
    return;
  }

  // In LinuxCNC's order: feed, spindle, tool, tool change, spindle and coolant, dwell, plane,
  // units, compensation, tool length, coordinate system, path mode, distance modes, retract
  // mode, motion, stop.
  if (has_[F]) feed_ = val_[F];
  if (has_[S] || spindle || spindle_mode) diag_->Note(kSpindle, line);
  if (has_[T]) {
    Pending_Tool_Note();
    selected_ = static_cast<int>(val_[T]);
    selected_line_ = line;
    selection_pending_ = true;
  }
  if (tool_change) Tool_Change(b, line);
  if (coolant) diag_->Note(kCoolant, line);
  if (dwell || (has_[P] && (mode == 82 || mode == 89))) diag_->Note(kDwell, line);
  if (plane >= 0) plane_ = plane / 10;
  if (units >= 0) inch_ = units == 200;
  if (tool_length || tool_length_axes) diag_->Note(kToolLength, line);
  if (distance >= 0) incremental_ = distance == 910;
  if (arc_distance >= 0) arc_absolute_ = arc_distance == 901;
  if (retract >= 0) old_z_retract_ = retract == 980;

  if (cancel) {
    // The cycles end. As the common post-processors expect, axis words then move with the
    // G0 or G1 that was in force before them.
    if (is_cycle(motion_)) {
      motion_ = before_cycle_;
      after_cycle_ = true;
    }
    series_ = false;
    mode = motion_;
  }
  if (motion >= 0) {
    after_cycle_ = false;
    const int code = motion / 10;
    if (is_cycle(code)) {
      if (!series_) {
        series_ = true;
        old_z_ = pos_[2];
        before_cycle_ = motion_ == 0 || motion_ == 1 ? motion_ : -1;
        // Sticky words are given in the first block of a series: an R from a series that
        // ended is no retract plane of this one.
        z_set_ = r_set_ = p_set_ = false;
      } else if (motion_ != code) {
        // Another cycle: its Z must be given again, and a dwell's P is no peck's clearance.
        z_set_ = p_set_ = false;
      }
    } else {
      series_ = false;
      before_cycle_ = -1;
    }
    motion_ = code;
    mode = code;
  }
  if (is_cycle(mode)) {
    if (has_[R]) r_word_ = val_[R], r_set_ = true;
    if (has_[Z]) z_word_ = val_[Z], z_set_ = true;
    if (has_[Q]) q_word_ = val_[Q], q_set_ = true;
    if (has_[P]) p_word_ = val_[P], p_set_ = true;
  }

  const bool full_circle = arc_mode && (has_[I] || has_[J] || has_[K]);
  if (axes || (full_circle && !has_[R])) {
    if (mode < 0) {
      Refuse(line, after_cycle_
                       ? "axis words after G80, and no G0 or G1 was in force before the cycle"
                       : "axis words with no motion (G0 or G1) in force");
      return;
    }
    if (mode == 0 || mode == 1) {
      if (after_cycle_ && !(motion == 0 || motion == 10)) diag_->Note(kAfterG80, line);
      Straight(mode, b, line);
    } else if (arc_mode) {
      Arc(mode, b, line);
    } else if (is_cycle(mode)) {
      Cycle(mode, b, line);
    }
  }
  if (refused_line_) return;
  if (stop) Part_Stop(line);
  if (end) {
    ended_ = true;
    if (end_m30) diag_->Note(kM30, line);
    Pending_Tool_Note();
  }
}

void Interpreter::Straight(int mode, const Block& b, long line) {
  PathMove m;
  Target(b, m.to);
  m.rapid = mode == 0;
  m.line = line;
  if (!m.rapid) {
    if (!(feed_ > 0)) {
      Refuse(line, "G1 with no feed rate: give F");
      return;
    }
    m.feed = feed_ * Unit();
  }
  Emit(m);
}

void Interpreter::Arc(int mode, const Block& b, long line) {
  if (!(feed_ > 0)) {
    Refuse(line, "G2/G3 with no feed rate: give F");
    return;
  }
  ArcWords w;
  w.clockwise = mode == 2;
  w.plane = plane_;
  double end[3];
  Target(b, end);
  const int axis_letter[3] = {letter_at('X'), letter_at('Y'), letter_at('Z')};
  const int offset_letter[3] = {letter_at('I'), letter_at('J'), letter_at('K')};
  const int u = plane_ == 18 ? 2 : plane_ == 19 ? 1 : 0;
  const int v = plane_ == 18 ? 0 : plane_ == 19 ? 2 : 1;
  for (int i = 0; i < 3; i++) {
    w.start[i] = pos_[i];
    w.end[i] = end[i];
    w.offset_given[i] = has_[offset_letter[i]];
    w.offset[i] = has_[offset_letter[i]] ? val_[offset_letter[i]] * Unit() : 0;
  }
  w.end_in_plane = has_[axis_letter[u]] || has_[axis_letter[v]];
  w.absolute_centre = arc_absolute_;
  const int R = letter_at('R'), P = letter_at('P');
  w.radius_given = has_[R];
  w.radius = has_[R] ? val_[R] * Unit() : 0;
  if (has_[P]) {
    if (!whole_number(text_[P])) {
      Refuse(line, "the P word of an arc must be a whole number of turns");
      return;
    }
    w.turns = val_[P] > 1000 ? 1001 : val_[P] < 1 ? 0 : static_cast<int>(val_[P]);
    if (w.turns > 1000) {
      Refuse(line, "an arc of more than 1000 turns is not converted");
      return;
    }
  }
  w.mm_per_unit = set_.machine_inch ? 25.4 : 1.0;
  w.inch_program = inch_;
  ArcPath arc;
  std::string why;
  if (!Make_Arc(w, &arc, &why)) {
    Refuse(line, why);
    return;
  }
  // A small share of the tolerance for the chords: the board's steps need the rest.
  const long n = Chord_Count(arc, set_.tolerance / 8, kChordsMax);
  if (n == 0) {
    Refuse(line, "the arc needs more than a million chords at this --tolerance");
    return;
  }
  const double sag = set_.tolerance > 0 ? Chord_Sag(arc, n) : 0;
  for (long k = 1; k <= n; k++) {
    PathMove m;
    Arc_Point(arc, k, n, m.to);
    m.feed = feed_ * Unit();
    m.line = line;
    m.sag = sag;
    m.arc = true;
    Emit(m);
  }
  arcs_++;
}

void Interpreter::Cycle(int code, const Block&, long line) {
  if (plane_ != 17) {
    Refuse(line, "canned cycles are converted in the XY plane (G17) only");
    return;
  }
  if (!r_set_) {
    Refuse(line, code_name('G', code * 10) + " needs an R word");
    return;
  }
  if (!z_set_) {
    Refuse(line, code_name('G', code * 10) + " needs a Z word");
    return;
  }
  if ((code == 83 || code == 73) && !q_set_) {
    Refuse(line, code_name('G', code * 10) + " needs a Q word");
    return;
  }
  const int X = letter_at('X'), Y = letter_at('Y'), L = letter_at('L');
  CycleBlock c;
  c.code = code;
  c.incremental = incremental_;
  for (int i = 0; i < 3; i++) c.at[i] = pos_[i];
  c.x_given = has_[X];
  c.y_given = has_[Y];
  c.x = has_[X] ? val_[X] * Unit() : 0;
  c.y = has_[Y] ? val_[Y] * Unit() : 0;
  c.r = r_word_ * Unit();
  c.z = z_word_ * Unit();
  c.q = q_word_ * Unit();
  const double mm = set_.machine_inch ? 25.4 : 1.0;
  c.clearance = (code == 83 || code == 73) && p_set_ ? p_word_ * Unit() : kPeckClearanceMm / mm;
  if (c.clearance < 0) {
    Refuse(line, "the peck clearance P is below 0");
    return;
  }
  if (has_[L]) {
    if (!whole_number(text_[L]) || val_[L] < 1 || val_[L] > 100000) {
      Refuse(line, "the cycle's L must be a whole number from 1 to 100000");
      return;
    }
    c.repeats = static_cast<long>(val_[L]);
  }
  c.old_z_retract = old_z_retract_;
  c.old_z = old_z_;
  c.feed = feed_ * Unit();
  c.line = line;
  std::string why;
  double end[3];
  if (!Expand_Cycle(c, sink_, end, &why)) {
    Refuse(line, why);
    return;
  }
  for (int i = 0; i < 3; i++) pos_[i] = end[i];
  holes_ += c.repeats;
}

void Interpreter::Tool_Change(const Block& b, long line) {
  PartEnd e;
  e.line = line;
  e.tool_change = true;
  e.tool = selected_;
  e.tool_comment = selected_ >= 0 ? Comment_For_Tool(selected_, b) : "";
  selection_pending_ = false;
  last_message_.clear();
  sink_->Part_End(e);
}

void Interpreter::Part_Stop(long line) {
  PartEnd e;
  e.line = line;
  last_message_.clear();
  sink_->Part_End(e);
}

void Interpreter::Finish(long last_line) {
  if (!ended_) diag_->Note(kNoEnd, last_line);
  Pending_Tool_Note();
  ended_ = true;
}
