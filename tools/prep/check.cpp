// check.cpp — the program's run of a file, and what differs from what the file says.
#include "check.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "grid.h"
#include "program_file.h"
#include "proof.h"
#include "run_time.h"
#include "sequencer_run.h"
#include "words.h"

namespace {

const char kAxis[] = "XYZ";

// Line numbers of file offsets, found by reading the file forwards as the offsets grow.
class LineIndex {
 public:
  explicit LineIndex(ProgramFile* f) : f_(f) {}
  // The line holding offset at; its start and the offset of its line end.
  long Line_Of(long long at, long long* start, long long* end) {
    while (at >= next_) Advance();
    *start = start_;
    *end = end_;
    return line_;
  }

 private:
  void Advance() {
    // The line after the current one begins at next_.
    start_ = next_;
    line_++;
    const long long size = f_->size();
    for (long long p = start_; p < size;) {
      const long long to = p + 4096 < size ? p + 4096 : size;
      const std::string s = f_->Text(p, to, 4096);
      if (s.empty()) break;
      const size_t i = s.find_first_of("\r\n");
      if (i != std::string::npos) {
        end_ = p + static_cast<long long>(i);
        next_ = end_ + 1;
        if (s[i] == '\r' && f_->Text(next_, next_ + 1, 1) == "\n") next_++;
        return;
      }
      p += static_cast<long long>(s.size());
    }
    end_ = size;
    next_ = INT64_MAX;  // no line follows
  }
  ProgramFile* f_;
  long line_ = 0;
  long long start_ = 0, end_ = 0, next_ = 0;
};

// The kinds of what a check finds, in the order the summary gives them.
enum Kind {
  kNoN,
  kNoMotion,
  kIgnoredG,
  kOnlyOne,
  kTooSmall,
  kShort,
  kCut,
  kComment,
  kRapidFeed,
  kWrongCode,
  kNotRead,
  kNoEnd,
  kKinds
};

const char* const kKindName[kKinds] = {
    "no N word read yet: nothing moves",
    "X, Y or Z without G0, G1 or G43: nothing moves",
    "a G word read and ignored",
    "the board moves only one axis of a move along several",
    "a Y or Z change of 0.1 or less, never sent",
    "the board stops steps short of the window's position",
    "a line cut by the read window",
    "a comment read as words",
    "a G1 at the rapid feed",
    "a number the reader reports as wrong code",
    "a word the reader does not read",
    "no M02: the run never ends",
};

bool is_table_letter(char c) {
  return std::strchr("NGTXYZMPHDSF", c) != nullptr && c != 0;
}

std::string fmt(const char* f, double v) {
  char t[64];
  std::snprintf(t, sizeof t, f, v);
  return t;
}

// Why the reader left a word of the text unread.
std::string unread_reason(const std::string& line, const Word& w) {
  const size_t at = line.find(w.letter);
  const bool lower = at == std::string::npos;
  if (lower) return "the program reads upper case letters only";
  if (w.text[0] == '.' || (line.size() > at + 1 && line[at + 1] == '+'))
    return "a number must begin with a digit or '-'";
  if (w.text.size() > 9) return "a number has at most 9 characters";
  return "one byte after each word is skipped: a word glued to the one before it, or after "
         "two blanks, is lost";
}

}  // namespace

int Check_Program(const std::string& path, bool quiet, std::FILE* report) {
  ProgramFile file, lines_file;
  std::string why;
  if (!file.Open(path, &why) || !lines_file.Open(path, &why)) {
    std::fprintf(report, "tarvex-prep: cannot read %s: %s\n", path.c_str(), why.c_str());
    return 2;
  }
  LineIndex lines(&lines_file);
  SegmentTimes times;
  SequencerRun run(&file, &times);
  run.Inspect(true);
  // A program whose first block sets X, Y and Z at once (as every part the converter writes
  // begins) says where the machine stands: the end of the part before it. The window stands
  // on whole steps from the origin there.
  // Only that block in the converter's own form counts: any other file is run from the
  // origin, its first block moving what it moves.
  RunBlock first;
  run.Look_Ahead(&first);
  std::string head = file.Text(0, 64, 64);
  head = head.substr(0, head.find_first_of("\r\n"));
  long long grid[3];
  double start[3] = {0, 0, 0};
  const bool stands = first.has_x && first.has_y && first.has_z && Part_Start_Block(head, grid);
  if (stands) {
    const double targets[3] = {first.x, first.y, first.z};
    for (int i = 0; i < 3; i++) start[i] = Grid_Value(grid[i]);
    run.Stand_At(start, targets);
  }

  long counts[kKinds] = {0};
  long long blocks = 0, as_written = 0;
  long long short_steps[3] = {0, 0, 0};  // the window's steps the board did not make
  bool rapid_feed = false;               // the feed in force is the one a G0 left
  bool completed = false;
  bool followed = true;  // every move followed to its arrival: the run time is the run's
  long last_line = 0;
  const long long reach = file.size() < 2147483647LL ? file.size() : 2147483647LL;
  RunBlock b;
  while (run.Next(&b)) {
    blocks++;
    long long start, end;
    const long line = lines.Line_Of(b.fp, &start, &end);
    last_line = line;
    std::vector<std::pair<Kind, std::string>> found;
    const std::string text = file.Text(b.fp, b.next_fp < end ? b.next_fp : end, 400);
    const bool motion_g = [&] {
      for (int i = 0; i < b.ng; i++)
        if (b.g[i] == 0 || b.g[i] == 1 || b.g[i] == 43) return true;
      return false;
    }();
    const bool coords = b.has_x || b.has_y || b.has_z;
    if (b.inspected) {
      if (b.np_after <= 0 && (b.ng > 0 || coords))
        found.push_back({kNoN, "no N word has been read yet: the block moves nothing"});
      else if (coords && !motion_g)
        found.push_back({kNoMotion,
                         "X, Y or Z without G0, G1 or G43: nothing moves (the numbers "
                         "are kept for a later block)"});
      for (int i = 0; i < b.ng; i++) {
        if (b.g[i] != 0 && b.g[i] != 1 && b.g[i] != 43)
          found.push_back({kIgnoredG, "G" + std::to_string(b.g[i]) + " is read and ignored"});
      }
      if (b.wrong_code > 0)
        found.push_back({kWrongCode,
                         "the reader reports \"wrong code\": a number with no word "
                         "letter before it (a sixth G word counts too)"});
      // The words of the text that the reader left unread.
      Block words;
      Read_Block(text, &words);
      if (words.error.empty()) {
        for (const Word& w : words.words) {
          if (!is_table_letter(w.letter)) {
            if (w.letter != 'O')
              found.push_back({kNotRead, std::string(1, w.letter) + w.text +
                                             " is no word of the program's (its letters are N G T "
                                             "X Y Z M P H D S F): it is skipped"});
            continue;
          }
          bool stored = true;
          switch (w.letter) {
            case 'X':
              stored = b.has_x;
              break;
            case 'Y':
              stored = b.has_y;
              break;
            case 'Z':
              stored = b.has_z;
              break;
            case 'F':
              stored = b.has_f;
              break;
            case 'N':
              stored = b.has_n;
              break;
            case 'M':
              stored = b.has_m;
              break;
            case 'T':
              stored = b.has_t;
              break;
            case 'G':
              stored = b.ng > 0;
              break;
            default:
              stored = b.has_other;
              break;
          }
          if (!stored)
            found.push_back({kNotRead, std::string(1, w.letter) + w.text +
                                           " is not read: " + unread_reason(text, w)});
        }
        const bool comment_words =
            !words.comments.empty() &&
            (text.find('(') != std::string::npos || text.find(';') != std::string::npos);
        if (comment_words) {
          for (const std::string& c : words.comments) {
            for (size_t i = 0; i + 1 < c.size(); i++) {
              if (is_table_letter(c[i]) &&
                  ((c[i + 1] >= '0' && c[i + 1] <= '9') || c[i + 1] == '-')) {
                found.push_back(
                    {kComment, "the comment (" + c.substr(0, 40) + ") is read as words"});
                break;
              }
            }
          }
        }
      }
      if (b.has_f) rapid_feed = false;
      if (b.np_after > 0 && b.ng > 0) {
        for (int i = 0; i < b.ng; i++) {
          if (b.g[i] == 0) rapid_feed = true;
          if (b.g[i] == 1 && rapid_feed && !b.has_f)
            found.push_back({kRapidFeed,
                             "G1 runs at the rapid feed 230: the G0 before it "
                             "replaced the F in force"});
        }
      }
    }
    if (start == b.fp && b.next_fp < end && b.next_fp <= reach)
      found.push_back(
          {kCut, "the line is longer than the 50-byte read window: the reader takes " +
                     std::to_string(b.next_fp - b.fp) +
                     " bytes of it as a block and reads the rest as a block of its own"});
    if (b.segment) {
      const int chosen = (b.group.ca - 1) / 2;
      for (int i = 0; i < 3; i++) {
        if (i == chosen || b.steps[i] == 0) continue;
        const double change = b.target[i] - b.start[i];
        if (i > 0 && std::fabs(change) <= 0.1) {
          found.push_back({kTooSmall, std::string("the ") + kAxis[i] + " change of " +
                                          fmt("%.4f", change) +
                                          " is 0.1 or less: it is never sent, though the "
                                          "window shows it made"});
        } else {
          found.push_back({kOnlyOne, std::string("the board moves only ") + kAxis[chosen] +
                                         "; the window shows " + kAxis[i] + " moved by " +
                                         fmt("%.4f", change) + " as well"});
        }
        short_steps[i] += (change > 0 ? 1 : -1) * b.steps[i];
      }
      const int lost = b.steps[chosen] - 5 * b.group.step_value;
      if (lost > 0) {
        found.push_back({kShort, "the board stops " + std::to_string(lost) +
                                     " steps short of the window's " + kAxis[chosen] +
                                     " (it is sent the steps divided by 5)"});
        short_steps[chosen] += (b.target[chosen] > b.start[chosen] ? 1 : -1) * lost;
      }
      // A move too long to follow arrives all the same: the run goes on after it.
      if (b.never_arrives) followed = false;
    }
    if (found.empty()) as_written++;
    for (const auto& f : found) {
      counts[f.first]++;
      if (!quiet) std::fprintf(report, "%s:%ld: %s\n", path.c_str(), line, f.second.c_str());
    }
    if (b.complete) {
      completed = true;
      break;
    }
    // Past the end every read is empty: the run goes on reading them for ever.
    if (run.program().close == 1 || b.next_fp >= reach) break;
  }
  if (!completed) {
    counts[kNoEnd]++;
    if (!quiet)
      std::fprintf(report,
                   "%s:%ld: no M02: the run never ends (M30 does not end it); it reads "
                   "empty blocks for ever\n",
                   path.c_str(), last_line);
  }
  // The summary.
  long total = 0;
  for (long c : counts) total += c;
  std::fprintf(report, "%s: %lld blocks read, %lld run as written\n", path.c_str(), blocks,
               as_written);
  for (int k = 0; k < kKinds; k++) {
    if (counts[k] > 0)
      std::fprintf(report, "%s: %ld x %s\n", path.c_str(), counts[k], kKindName[k]);
  }
  if (short_steps[0] != 0 || short_steps[1] != 0 || short_steps[2] != 0) {
    std::fprintf(report,
                 "%s: at the end the board stands X %lld, Y %lld, Z %lld planner steps (400 a "
                 "unit) from where the window shows it\n",
                 path.c_str(), -short_steps[0], -short_steps[1], -short_steps[2]);
  }
  std::fprintf(report, "%s: run time %s%s\n", path.c_str(),
               Run_Time_Text(run.ticks(), followed).c_str(),
               completed ? "" : " to the end of the file, and then it never ends");
  if (stands && (start[0] != 0 || start[1] != 0 || start[2] != 0)) {
    std::fprintf(report,
                 "%s: checked as a run from X %.4f Y %.4f Z %.4f, where its first block says the "
                 "machine stands (the end of the part before it)\n",
                 path.c_str(), start[0], start[1], start[2]);
  } else {
    std::fprintf(report,
                 "%s: checked as a run from the origin after start-up (press Origin first)\n",
                 path.c_str());
  }
  return total == 0 ? 0 : 1;
}
