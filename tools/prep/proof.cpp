// proof.cpp — the comparison of what the program does with what the blocks mean.
#include "proof.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "grid.h"

namespace {

// What a block of ours means: its axis word's letter and grid point, or its end.
struct Meant {
  bool first = false;  // the block that sets X, Y and Z
  bool end = false;    // M02
  int axis = -1;       // 0 X, 1 Y, 2 Z
  long long grid = 0;
  int dir = 0;  // the side the number lies towards the move: +1 or -1
  bool rapid = true;
  double feed = 0;
};

// A number as the block writes it, in ten-thousandths.
bool ten_thousandths(const std::string& s, size_t* at, long long* out) {
  size_t i = *at;
  bool neg = false;
  if (i < s.size() && s[i] == '-') neg = true, i++;
  long long whole = 0, frac = 0;
  int digits = 0, decimals = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9' && digits < 12)
    whole = whole * 10 + (s[i++] - '0'), digits++;
  if (digits == 0) return false;
  if (i < s.size() && s[i] == '.') {
    i++;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && decimals < 4)
      frac = frac * 10 + (s[i++] - '0'), decimals++;
    if (decimals != 4) return false;
  }
  const long long v = whole * 10000 + frac;
  *out = neg ? -v : v;
  *at = i;
  return true;
}

bool grid_of_text(long long n, long long* grid, int* dir) {
  const long long r = ((n % 125) + 125) % 125;
  if (r == 0) {
    *grid = n / 125, *dir = 0;  // a grid point itself: the first block's 0
    return true;
  }
  if (r == 1) {
    *grid = (n - 1) / 125, *dir = 1;
  } else if (r == 124) {
    *grid = (n + 1) / 125, *dir = -1;
  } else {
    return false;
  }
  return true;
}

bool read_meant(const std::string& text, Meant* m) {
  size_t i = 0;
  if (text.empty() || text[0] != 'N') return false;
  i = text.find(' ');
  if (i == std::string::npos) return false;
  i++;
  if (text.compare(i, 3, "M02") == 0) {
    m->end = true;
    return true;
  }
  if (text.compare(i, 4, "G00 ") == 0) {
    m->rapid = true;
  } else if (text.compare(i, 4, "G01 ") == 0) {
    m->rapid = false;
  } else {
    return false;
  }
  i += 4;
  static const char kAxis[] = "XYZ";
  int words = 0;
  while (i < text.size() && (text[i] == 'X' || text[i] == 'Y' || text[i] == 'Z')) {
    const int axis = static_cast<int>(std::string(kAxis).find(text[i]));
    i++;
    long long n;
    if (text.compare(i, 1, "0") == 0 &&
        (i + 1 == text.size() || text[i + 1] == ' ' || text[i + 1] == '\r')) {
      n = 0;
      i++;
    } else if (!ten_thousandths(text, &i, &n)) {
      return false;
    }
    m->axis = axis;
    if (!grid_of_text(n, &m->grid, &m->dir)) return false;
    words++;
    if (i < text.size() && text[i] == ' ') i++;
  }
  m->first = words == 3;
  if (!m->first && words != 1) return false;
  if (!m->rapid) {
    if (text.compare(i, 1, "F") != 0) return false;
    m->feed = std::strtod(text.c_str() + i + 1, nullptr);
  }
  return true;
}

// A coordinate's text at i: "0", or ten-thousandths on the grid; its grid point.
bool grid_number(const std::string& s, size_t* i, long long* grid) {
  long long n = 0;
  int dir = 0;
  if (s.compare(*i, 1, "0") == 0 && (*i + 1 == s.size() || s[*i + 1] == ' ')) {
    ++*i;
  } else {
    const size_t from = *i;
    // The writer gives four decimals to every number but 0.
    if (!ten_thousandths(s, i, &n) || s.find('.', from) >= *i) return false;
  }
  return grid_of_text(n, grid, &dir);
}

std::string block_name(const WrittenPart& part, long long k) {
  return part.temp + ": block N" + std::to_string(k);
}

}  // namespace

bool Part_Start_Block(const std::string& line, long long grid[3]) {
  std::string text = line;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
    text.pop_back();
  if (text.compare(0, 7, "N1 G00 ") != 0) return false;
  size_t i = 7;
  for (int axis = 0; axis < 3; axis++) {
    if (i >= text.size() || text[i] != "XYZ"[axis]) return false;
    i++;
    if (!grid_number(text, &i, &grid[axis])) return false;
    if (axis < 2 && (i >= text.size() || text[i++] != ' ')) return false;
  }
  return i == text.size();
}

ProofResult Prove_Part(SequencerRun* run, ProgramFile* file, const WrittenPart& part) {
  ProofResult r;
  static const char kAxis[] = "XYZ";
  long long board[3] = {part.start[0], part.start[1], part.start[2]};
  const long long before = run->ticks();
  RunBlock b;
  for (long long k = 1;; k++) {
    if (!run->Next(&b)) {
      r.fault = part.temp + ": the run ended before its M02 block";
      return r;
    }
    r.blocks = k;
    std::string text = file->Text(b.fp, b.next_fp, 64);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
      text.pop_back();
    Meant m;
    if (!read_meant(text, &m)) {
      r.fault = block_name(part, k) + ": the reader read \"" + text + "\" as a block";
      return r;
    }
    if (m.end) {
      if (!b.complete) {
        r.fault = block_name(part, k) + ": M02 does not end the run";
        return r;
      }
      if (k != part.blocks || (b.next_fp != file->size() && b.next_fp + 1 != file->size())) {
        r.fault = block_name(part, k) + ": the M02 block is not the file's last";
        return r;
      }
      break;
    }
    if (m.first) {
      if (k != 1 || b.segment) {
        r.fault = block_name(part, k) + ": the block that sets X, Y and Z moves the machine";
        return r;
      }
      continue;
    }
    if (!b.segment) {
      r.fault = block_name(part, k) + ": the block starts no segment";
      return r;
    }
    if (b.never_arrives) r.followed = false;
    const long long delta = m.grid - board[m.axis];
    const int want_ca = 2 * m.axis + 1;
    const AxisGroup& g = b.group;
    const long long planner_steps = b.steps[m.axis];
    bool others_still = true;
    for (int i = 0; i < 3; i++)
      if (i != m.axis && b.steps[i] != 0) others_still = false;
    if (g.ca != want_ca || delta == 0 || m.dir != (delta > 0 ? 1 : -1) ||
        g.direction != (delta > 0 ? 0 : 1) || g.step_value != std::llabs(delta) ||
        planner_steps != std::llabs(delta) * kPlannerStepsPerGrid || !others_still) {
      char t[256];
      std::snprintf(t, sizeof t,
                    ": meant %c %+lld board steps; the program sends axis %d, direction %d, "
                    "%d steps (its plan: X %d, Y %d, Z %d)",
                    kAxis[m.axis], delta, g.ca, g.direction, g.step_value, b.steps[0], b.steps[1],
                    b.steps[2]);
      r.fault = block_name(part, k) + t;
      return r;
    }
    board[m.axis] = m.grid;
    if (!m.rapid && b.feed != m.feed) {
      r.fault = block_name(part, k) + ": the feed the program takes differs from the block's";
      return r;
    }
    // The window shows the snapped position: it must be the board's.
    for (int i = 0; i < 3; i++) {
      if (!(std::fabs(b.end[i] - Grid_Value(board[i])) < 1e-6)) {
        r.fault = block_name(part, k) + ": the window's " + kAxis[i] +
                  " differs from where the board stands";
        return r;
      }
    }
  }
  for (int i = 0; i < 3; i++) {
    if (board[i] != part.end[i]) {
      r.fault = part.temp + ": the part ends elsewhere than it was written to";
      return r;
    }
    r.end[i] = board[i];
  }
  r.ticks = run->ticks() - before;
  r.ok = true;
  return r;
}
