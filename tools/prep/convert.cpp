// convert.cpp — the conversion from the input's lines to the proved, renamed output files.
#include "convert.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

#include "block_writer.h"
#include "board_path.h"
#include "diagnostics.h"
#include "grid.h"
#include "interpreter.h"
#include "lines.h"
#include "proof.h"
#include "run_time.h"

std::string Default_Output(const std::string& input) {
  const size_t slash = input.find_last_of("/\\");
  const size_t base = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = input.find_last_of('.');
  if (dot == std::string::npos || dot <= base) return input + ".tvx.nc";
  return input.substr(0, dot) + ".tvx.nc";
}

std::string Part_Name(const std::string& output, int k) {
  const std::string n = "-" + std::to_string(k);
  const size_t slash = output.find_last_of("/\\");
  const size_t base = slash == std::string::npos ? 0 : slash + 1;
  const std::string tvx = ".tvx.nc";
  if (output.size() > tvx.size() + base &&
      output.compare(output.size() - tvx.size(), tvx.size(), tvx) == 0)
    return output.substr(0, output.size() - tvx.size()) + n + tvx;
  const size_t dot = output.find_last_of('.');
  if (dot == std::string::npos || dot <= base) return output + n;
  return output.substr(0, dot) + n + output.substr(dot);
}

namespace {

// A name beside output that no file has: the part is written there and renamed at the end.
// Empty when a thousand random names are all taken.
std::string Temp_Name(const std::string& output, int k) {
  const size_t slash = output.find_last_of("/\\");
  const std::string dir = slash == std::string::npos ? "" : output.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? output : output.substr(slash + 1);
  static std::mt19937_64 rng(
      std::random_device{}() ^
      static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  for (int attempt = 0; attempt < 1000; attempt++) {
    char tag[32];
    std::snprintf(tag, sizeof tag, "%08llx",
                  static_cast<unsigned long long>(rng() & 0xffffffffULL));
    const std::string name = dir + "." + base + "." + std::to_string(k) + "." + tag + ".tmp";
    std::FILE* f = std::fopen(name.c_str(), "rb");
    if (f == nullptr) return name;
    std::fclose(f);
  }
  return "";
}

// Where standard output's parts wait for their proof: the system's directory for temporary
// files. Not the runtime's own temporary files: on Windows those are made in the root of the
// drive, which a user without administrator rights may not write to.
std::string Stdout_Temp_Name(int k) {
  std::error_code ec;
  const std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
  if (ec) return "";
  return Temp_Name((dir / "tarvex-prep-out").string(), k);
}

// Replaces `to` by `from`: a rename, which takes the place of an existing file on POSIX; where
// the platform's rename will not, the old file goes first.
bool Move_Into_Place(const std::string& from, const std::string& to, std::string* why) {
  if (std::rename(from.c_str(), to.c_str()) == 0) return true;
  const int first = errno;
  std::FILE* f = std::fopen(to.c_str(), "rb");
  if (f != nullptr) {
    std::fclose(f);
    if (std::remove(to.c_str()) == 0 && std::rename(from.c_str(), to.c_str()) == 0) return true;
  }
  *why = std::strerror(errno != 0 ? errno : first);
  return false;
}

class Converter : public PathSink, public StepSink {
 public:
  Converter(const ConvertOptions& o, Diagnostics* d)
      : o_(o), diag_(d), board_(o.tolerance, this, d), writer_(o.crlf, d) {}

  void Move(const PathMove& m) override {
    if (diag_->refused()) return;
    board_.Move(m);
  }

  void Step(const BoardStep& s) override {
    if (diag_->refused() || failed_) return;
    if (!writer_.open() && !Begin()) return;
    writer_.Step(s);
  }

  void Part_End(const PartEnd& e) override {
    board_.Flush();
    // A part ends only where it has moves: a tool change before any, or a stop right after
    // another, splits nothing.
    if (writer_.open()) {
      diag_->Note(e.tool_change ? "M6 tool change: the output is split into parts"
                                : "M0 or M1 program stop: the output is split into parts",
                  e.line);
      Finish_Part();
    }
    if (e.tool_change) {
      tool_ = e.tool;
      tool_comment_ = e.tool_comment;
    }
  }

  // The last part, or an empty program when the input moves nothing.
  void Close() {
    board_.Flush();
    if (diag_->refused() || failed_) return;
    if (writer_.open() || parts_.empty()) {
      if (!writer_.open() && !Begin()) return;
      Finish_Part();
    }
  }

  void Discard() {
    if (writer_.open()) {
      writer_.Abandon();  // closes the part it was writing
      if (to_stdout()) {
        temps_.pop_back();
        std::remove(temp_names_.back().c_str());
        temp_names_.pop_back();
      } else {
        std::remove(current_.c_str());
      }
    }
    for (const WrittenPart& p : parts_) {
      if (!to_stdout()) std::remove(p.temp.c_str());
    }
    for (std::FILE* f : temps_) std::fclose(f);
    for (const std::string& name : temp_names_) std::remove(name.c_str());
    temps_.clear();
    temp_names_.clear();
    parts_.clear();
  }

  bool to_stdout() const { return o_.output == "-"; }
  bool failed() const { return failed_; }
  const std::string& failure() const { return failure_; }
  std::vector<WrittenPart>& parts() { return parts_; }
  std::vector<std::FILE*>& temps() { return temps_; }
  const BoardPath& board() const { return board_; }

 private:
  bool Begin() {
    std::FILE* f;
    std::string name;
    const int k = static_cast<int>(parts_.size()) + 1;
    if (to_stdout()) {
      const std::string temp = Stdout_Temp_Name(k);
      f = temp.empty() ? nullptr : std::fopen(temp.c_str(), "w+b");
      if (f != nullptr) temp_names_.push_back(temp);
      name = "(standard output)";
    } else {
      name = Temp_Name(o_.output, k);
      f = name.empty() ? nullptr : std::fopen(name.c_str(), "wb");
    }
    if (f == nullptr) {
      failed_ = true;
      failure_ = "cannot write " + (to_stdout() ? std::string("a temporary file") : o_.output) +
                 ": " + std::strerror(errno);
      return false;
    }
    writer_.Begin(f, name);
    current_ = name;
    if (to_stdout()) temps_.push_back(f);
    return true;
  }

  void Finish_Part() {
    std::string why;
    if (!writer_.End(to_stdout(), &why)) {
      failed_ = true;
      failure_ = "cannot write " + (to_stdout() ? std::string("a temporary file") : o_.output) +
                 ": " + why;
    }
    WrittenPart done = writer_.part();
    done.tool = tool_;
    done.tool_comment = tool_comment_;
    parts_.push_back(done);
  }

  const ConvertOptions& o_;
  Diagnostics* diag_;
  BoardPath board_;
  BlockWriter writer_;
  std::vector<WrittenPart> parts_;
  std::vector<std::FILE*> temps_;        // standard output's temporary files
  std::vector<std::string> temp_names_;  // and their names, removed at the end
  std::string current_;                  // the file of the part being written
  int tool_ = -1;
  std::string tool_comment_;
  bool failed_ = false;
  std::string failure_;
};

std::string distance_text(double v) {
  char t[32];
  std::snprintf(t, sizeof t, "%.4f", v);
  return t;
}

}  // namespace

int Convert_Program(const ConvertOptions& o_in, std::FILE* report, std::FILE* out) {
  ConvertOptions o = o_in;
  if (o.output.empty()) o.output = Default_Output(o.input);
  const char* in_name = o.input.c_str();
  std::FILE* in = std::fopen(o.input.c_str(), "rb");
  if (in == nullptr) {
    std::fprintf(report, "tarvex-prep: cannot read %s: %s\n", in_name, std::strerror(errno));
    return 2;
  }
  Diagnostics diag;
  InterpreterSettings s;
  s.machine_inch = o.machine_inch;
  s.tolerance = o.tolerance;
  Converter conv(o, &diag);
  Interpreter interp(s, &conv, &diag);
  LineSource lines(in);
  SourceLine line;
  long last = 0;
  while (!conv.failed() && lines.Next(&line)) {
    last = line.number;
    if (!interp.Line(line)) break;
  }
  const bool read_failed = lines.failed();
  std::fclose(in);
  if (read_failed) {
    conv.Discard();
    std::fprintf(report, "tarvex-prep: cannot read %s: %s\n", in_name,
                 lines.error() != 0 ? std::strerror(lines.error()) : "a read failed");
    return 2;
  }
  if (!interp.ended()) interp.Finish(last);
  conv.Close();
  if (conv.failed()) {
    conv.Discard();
    std::fprintf(report, "tarvex-prep: %s\n", conv.failure().c_str());
    return 2;
  }
  if (diag.refused()) {
    conv.Discard();
    for (const Refusal& r : diag.refusals())
      std::fprintf(report, "%s:%ld: %s\n", in_name, r.line, r.why.c_str());
    if (diag.refusal_count() > static_cast<long>(diag.refusals().size()))
      std::fprintf(report, "%s: ... and %ld more reasons\n", in_name,
                   diag.refusal_count() - static_cast<long>(diag.refusals().size()));
    std::fprintf(report, "%s: refused (%ld reasons): nothing written\n", in_name,
                 diag.refusal_count());
    return 1;
  }
  // A copy: the report names them after the temporary files are gone.
  const std::vector<WrittenPart> parts = conv.parts();
  if (parts.size() > 1 && conv.to_stdout()) {
    conv.Discard();
    std::fprintf(report,
                 "tarvex-prep: %s has %zu parts (M6, M0, M1): give -o with a file name, each "
                 "part is written to a file of its own\n",
                 in_name, parts.size());
    return 2;
  }

  // Proved before anything takes the output's name: read back by the program's own reader,
  // run by its sequencer, planned by its planner, sent by its axis rule.
  SegmentTimes times;
  std::vector<ProgramFile> files(parts.size());
  std::vector<long long> ticks(parts.size());
  std::vector<bool> followed(parts.size(), true);
  std::unique_ptr<SequencerRun> run;
  for (size_t k = 0; k < parts.size(); k++) {
    std::string why;
    const bool opened = conv.to_stdout() ? files[k].Adopt(conv.temps()[k], &why)
                                         : files[k].Open(parts[k].temp, &why);
    if (!opened) {
      conv.Discard();
      std::fprintf(report, "tarvex-prep: cannot read back %s: %s\n", parts[k].temp.c_str(),
                   why.c_str());
      return 2;
    }
    if (!run) {
      run.reset(new SequencerRun(&files[k], &times));
    } else {
      run->Open_Next(&files[k]);
    }
    const ProofResult r = Prove_Part(run.get(), &files[k], parts[k]);
    if (!r.ok || files[k].failed()) {
      conv.Discard();
      std::fprintf(report,
                   "%s: refused: the converted program does not run as meant, a fault of "
                   "tarvex-prep (please report it): %s\n",
                   in_name, r.ok ? "the read back failed" : r.fault.c_str());
      return 1;
    }
    ticks[k] = r.ticks;
    followed[k] = r.followed;
    files[k].Close();
  }

  // Into place.
  std::vector<std::string> names;
  for (size_t k = 0; k < parts.size(); k++)
    names.push_back(parts.size() == 1 ? o.output : Part_Name(o.output, static_cast<int>(k) + 1));
  if (conv.to_stdout()) {
    std::FILE* t = conv.temps()[0];
    std::rewind(t);
    char buf[1 << 16];
    size_t n;
    bool ok = true;
    while ((n = std::fread(buf, 1, sizeof buf, t)) > 0) ok = ok && std::fwrite(buf, 1, n, out) == n;
    ok = ok && std::fflush(out) == 0 && !std::ferror(t);
    conv.Discard();
    if (!ok) {
      std::fprintf(report, "tarvex-prep: cannot write the standard output\n");
      return 2;
    }
    names[0] = "(standard output)";
  } else {
    for (size_t k = 0; k < parts.size(); k++) {
      std::string why;
      if (!Move_Into_Place(parts[k].temp, names[k], &why)) {
        std::fprintf(report, "tarvex-prep: cannot write %s: %s\n", names[k].c_str(), why.c_str());
        for (size_t j = k; j < parts.size(); j++) std::remove(parts[j].temp.c_str());
        return 2;
      }
    }
  }

  if (o.quiet) return 0;
  for (const NoteKind& n : diag.notes())
    std::fprintf(report, "%s:%ld: note: %s (%ld time%s)\n", in_name, n.first_line, n.text.c_str(),
                 n.count, n.count == 1 ? "" : "s");
  std::fprintf(report, "%s: expanded %ld arc%s and %ld canned cycle hole%s\n", in_name,
               interp.arcs(), interp.arcs() == 1 ? "" : "s", interp.holes(),
               interp.holes() == 1 ? "" : "s");
  long long moves = 0, total_ticks = 0;
  bool all_followed = true;
  for (size_t k = 0; k < parts.size(); k++) {
    moves += parts[k].moves;
    total_ticks += ticks[k];
    all_followed = all_followed && followed[k];
    std::string tool = parts[k].tool >= 0 ? "tool T" + std::to_string(parts[k].tool)
                                          : std::string("the tool in the spindle");
    if (!parts[k].tool_comment.empty()) tool += " (" + parts[k].tool_comment + ")";
    if (parts.size() > 1) {
      std::fprintf(report, "%s: part %zu: %s, %s, %lld move%s, run time %s\n", in_name, k + 1,
                   names[k].c_str(), tool.c_str(), parts[k].moves, parts[k].moves == 1 ? "" : "s",
                   Run_Time_Text(ticks[k], followed[k]).c_str());
    } else {
      std::fprintf(report, "%s: wrote %s, %s\n", in_name, names[k].c_str(), tool.c_str());
    }
  }
  std::fprintf(report, "%s: %zu part%s written, %lld move%s\n", in_name, parts.size(),
               parts.size() == 1 ? "" : "s", moves, moves == 1 ? "" : "s");
  const long long* end = parts.back().end;
  std::fprintf(report, "%s: the machine ends at X %s Y %s Z %s\n", in_name,
               distance_text(Grid_Value(end[0])).c_str(), distance_text(Grid_Value(end[1])).c_str(),
               distance_text(Grid_Value(end[2])).c_str());
  if (conv.board().largest_line() > 0) {
    std::fprintf(report, "%s:%ld: largest distance from the true path: %s\n", in_name,
                 conv.board().largest_line(),
                 distance_text(conv.board().largest_distance()).c_str());
  } else {
    std::fprintf(report, "%s: largest distance from the true path: 0.0000\n", in_name);
  }
  std::fprintf(report, "%s: run time %s, from the origin (press Origin first)%s\n", in_name,
               Run_Time_Text(total_ticks, all_followed).c_str(),
               parts.size() > 1 ? "; run the parts one after the other, without a jog between "
                                  "them (each after the first waits about 6 s for its first "
                                  "confirmation, or type next)"
                                : "");
  return 0;
}
