// path.h — the program as the interpreter gives it: moves in machine units and part ends.
#pragma once
#include <string>

// One straight move from where the last one ended, in machine units: a G0 or G1, a move of
// a canned cycle, or one chord of an arc.
struct PathMove {
  bool rapid = false;        // at the rapid rate (G0, a cycle's rapids) rather than cutting
  double to[3] = {0, 0, 0};  // X, Y, Z the move ends at, machine units
  double feed = 0;           // cutting moves: machine units per minute
  long line = 0;             // the input line it comes from
  double sag = 0;            // a chord of an arc: how far the arc strays from it, machine units
  bool arc = false;          // a chord of an arc (for the operator's reasons)
};

// Where a part ends (M6, M0, M1) and what the next one is cut with.
struct PartEnd {
  long line = 0;
  bool tool_change = false;  // M6: the next part has another tool
  int tool = -1;             // the tool after the change; -1 when no T was given
  std::string tool_comment;  // the comment that names that tool, if any
};

// Takes the interpreter's output in order.
class PathSink {
 public:
  virtual ~PathSink() = default;
  virtual void Move(const PathMove& m) = 0;
  virtual void Part_End(const PartEnd& e) = 0;
};
