// proof.h — a converted program read back through the program's own reader, block
// sequencer, planner and axis rule: every board move as intended, or the file is ours to refuse.
#pragma once
#include <string>

#include "block_writer.h"
#include "sequencer_run.h"

struct ProofResult {
  bool ok = false;
  std::string fault;             // what differed, naming the block, when not ok
  long long ticks = 0;           // the part's run, machine ticks
  bool followed = true;          // every segment followed to its arrival; else ticks is a least
  long long blocks = 0;          // blocks read
  long long end[3] = {0, 0, 0};  // the board's grid point at the end
};

// Whether text (one line, its end left off or not) is the block that begins a converted
// part, "N1 G00 X<x> Y<y> Z<z>" with each number a grid point as the writer gives it; the
// grid points in grid.
bool Part_Start_Block(const std::string& text, long long grid[3]);

// Proves one part in the session run (parts follow one another in one session, as the
// operator runs them). The file must be open.
ProofResult Prove_Part(SequencerRun* run, ProgramFile* file, const WrittenPart& part);
