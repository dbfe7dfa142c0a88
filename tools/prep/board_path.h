// board_path.h — the path as the board moves it: one axis a segment, on its grid.
#pragma once
#include <vector>

#include "diagnostics.h"
#include "grid.h"
#include "path.h"

// One single-axis move of the board.
struct BoardStep {
  int axis = 0;       // 0 X, 1 Y, 2 Z
  long long to = 0;   // the grid point the axis goes to
  bool rapid = true;  // G00, else G01
  double feed = 0;    // cutting steps: machine units per minute
  long line = 0;      // the input line
};

class StepSink {
 public:
  virtual ~StepSink() = default;
  virtual void Step(const BoardStep& s) = 0;
};

// Turns moves into board steps:
// - Rapids go Z first where it rises, then X, then Y, then Z where it falls; a Y or Z change
//   of 0.1 or less goes past its target and back (Z upwards), each leg above 0.1.
// - Cutting moves along one axis are written as they are. Along several axes they need a
//   tolerance, and become steps every corner of which lies within it of the true path; a Y
//   or Z change too small to send waits for a later step while the tolerance holds it.
// Every point of the steps lies within the tolerance of the true path. The move's ends go to
// their nearest grid points, at most 0.00625 an axis off: a tolerance below that rounding
// holds the steps to the rounding instead, and at tolerance 0 only the rounding is allowed.
class BoardPath {
 public:
  BoardPath(double tolerance, StepSink* sink, Diagnostics* d);
  // Where a part begins: the board on grid point g, the program at true_at.
  void Start(const long long g[3], const double true_at[3]);
  void Move(const PathMove& m);
  // Sends the step held back (see Send); before a part ends and at the program's end.
  void Flush();

  const long long* at() const { return g_; }
  double largest_distance() const { return largest_; }  // from the true path, machine units
  long largest_line() const { return largest_line_; }

 private:
  void Rapid(const PathMove& m);
  void Cut(const PathMove& m);
  void Send(int axis, long long to, const PathMove& m);
  // Whether every grid point of g can be written; else the refusal, naming the point by at
  // (the true coordinates) where given.
  bool Writable(const long long g[3], long line, const double* at = nullptr);
  // The staircase from g_ to goal within limit of segment a-b; false when no step counts do.
  bool Staircase(const long long goal[3], const double a[3], const double b[3], double limit,
                 const PathMove& m, double* worst_at_finest);
  // Steps that follow segment a-b within limit, each axis at most a band from its true
  // coordinate, ending on e where the board can send it and else short of it by less than
  // the shortest step: the rest joins the moves after. False, sending nothing, when no
  // bands hold the limit.
  bool Walk(const long long e[3], const double a[3], const double b[3], double limit,
            const PathMove& m, double* worst);

  double tolerance_;
  StepSink* sink_;
  Diagnostics* diag_;
  long long g_[3] = {0, 0, 0};  // the board, grid points
  double t_[3] = {0, 0, 0};     // the program's true position, machine units
  double largest_ = 0;
  long largest_line_ = 0;
  // A cutting step held back: the next one along the same axis, the same way and at the
  // same feed only takes it further (the corner between lies on its straight line).
  bool held_ = false;
  BoardStep hold_;
  long long hold_from_ = 0;
};
