// cycles.h — the canned cycles G81, G82, G83, G73, G85 and G89 as the moves they make.
#pragma once
#include <string>

#include "path.h"

// One block of a canned cycle in the XY plane, its sticky words filled in, machine units.
struct CycleBlock {
  int code = 81;             // 81, 82, 83, 73, 85 or 89
  bool incremental = false;  // G91: X, Y and R are increments, Z counts from R
  double at[3] = {0, 0, 0};  // where the block starts
  bool x_given = false, y_given = false;
  double x = 0, y = 0;        // the hole's X and Y (increments under G91)
  double r = 0;               // R
  double z = 0;               // Z
  double q = 0;               // Q: the peck of G83 and G73
  double clearance = 0;       // how far above the last peck's bottom a peck starts again
  long repeats = 1;           // L
  bool old_z_retract = true;  // G98 (else G99)
  double old_z = 0;           // the Z before the series of cycles began
  double feed = 0;            // machine units per minute
  long line = 0;
};

// The most pecks one hole may take: a Q that small is a mistake, not a program.
constexpr long kPecksMax = 100000;
// The most moves one block of a cycle may make, its repeats and pecks together.
constexpr double kCycleMovesMax = 1e7;

// Sends the block's moves to sink and leaves where they end in end; false with the
// operator's reason (and no move sent) where LinuxCNC's rules refuse the block.
bool Expand_Cycle(const CycleBlock& c, PathSink* sink, double end[3], std::string* why);
