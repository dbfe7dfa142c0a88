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

// Proves one part in the session run (parts follow one another in one session, as the
// operator runs them). The file must be open.
ProofResult Prove_Part(SequencerRun* run, ProgramFile* file, const WrittenPart& part);
