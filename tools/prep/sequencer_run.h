// sequencer_run.h — a run of a program as the program itself makes it: its block sequencer,
// reader, planner, tracker and axis rule, on a clock of 10 ms ticks and a board that replies
// at once.
#pragma once
#include <cstdint>
#include <unordered_map>

#include "cmdproc.h"
#include "gpas.h"
#include "program_file.h"
#include "trcoord.h"

constexpr double kTickSeconds = 0.01;  // the machine tick

// What one block read did.
struct RunBlock {
  long long fp = 0;              // where the read began in the file
  long long next_fp = 0;         // where the next read begins
  bool segment = false;          // the block started a segment
  bool complete = false;         // the block ended the run (M2)
  bool never_arrives = false;    // its segment's motion was not followed to its arrival: it
                                 // takes longer than any run is followed (see SegmentTimes)
  AxisGroup group{};             // the segment's axis command group: what the board gets
  int steps[3] = {0, 0, 0};      // the plan's whole steps per axis (400 a unit)
  double start[3] = {0, 0, 0};   // where the segment starts (the window's position)
  double target[3] = {0, 0, 0};  // where it goes
  double end[3] = {0, 0, 0};     // the window's position after its arrival
  double feed = 0;               // the machine record's feed for it
  long long ticks = 0;  // machine ticks: the reading, the tick that reads none, the segment
  // With inspection (SequencerRun::Inspect): what the reader stored from the block's words,
  // read beforehand on a copy that acts on nothing.
  bool inspected = false;
  bool has_x = false, has_y = false, has_z = false, has_f = false, has_n = false;
  bool has_m = false, has_t = false, has_other = false;  // other: P, H, D or S
  int g[nGMax] = {0, 0, 0, 0, 0};                        // its G words, as stored
  int ng = 0;
  int wrong_code = 0;          // "wrong code" lines the reader reported
  int np_after = 0;            // the line number the reader holds after the block
  double x = 0, y = 0, z = 0;  // the coordinates stored, where stored
};

// The motion of segments, run once for each kind: the sequencer's ticks from a segment's
// start to its arrival depend on its three axis lengths, its feed and the arrival test's
// flag, and a program repeats few kinds (a drill program, a handful).
class SegmentTimes {
 public:
  struct Key {
    long long d[3];  // the axis lengths in billionths of a unit
    uint64_t feed;   // the feed's bits
    int init;        // the arrival test's first-call flag
    bool operator==(const Key& o) const {
      return d[0] == o.d[0] && d[1] == o.d[1] && d[2] == o.d[2] && feed == o.feed && init == o.init;
    }
  };
  struct Times {
    long long ticks;  // from the segment's first tick to the tick that finds it arrived
    int init;         // the arrival test's flag afterwards
    bool never;       // it did not arrive within kLongest ticks
  };
  static constexpr long long kLongest = 10000000;  // ticks: 27 hours
  static constexpr size_t kKept = 200000;  // kinds kept (about 20 MB); beyond, each is run anew
  // The ticks followed over all kinds of one run (some 15 s of work): a file of ever new
  // kinds, each hours long, is not followed for ever. Beyond it, kinds are not followed.
  static constexpr long long kFollowed = 1000000000;

  explicit SegmentTimes(long long followed_max = kFollowed) : followed_max_(followed_max) {}
  Times Of(const double d[3], double feed, int init);
  size_t kinds_run() const { return runs_; }

 private:
  struct Hash {
    size_t operator()(const Key& k) const;
  };
  std::unordered_map<Key, Times, Hash> kept_;
  size_t runs_ = 0;
  long long followed_ = 0;  // ticks run over all kinds
  long long followed_max_;
};

class SequencerRun {
 public:
  // A session as start-up, Origin, opening the file and Run leave it: the program record
  // and the machine record at zero, the confirmation flag set, the first tick an arrival.
  SequencerRun(ProgramFile* file, SegmentTimes* times);
  // Opens the next file of the same session, as the Open and Run buttons do after a run
  // has completed; the board is taken to confirm the first arrival as well.
  void Open_Next(ProgramFile* file);
  // Runs until the next block has been read and, when it starts a segment, until the
  // segment has arrived. False once the run has completed.
  bool Next(RunBlock* b);
  // Reads each block once more beforehand, on a copy, to tell what its words give.
  void Inspect(bool on) { inspect_ = on; }
  // What the next block's words give, read on a copy; nothing runs.
  void Look_Ahead(RunBlock* b) { Look(b); }
  // Before the first tick: the machine stands at window (the position shown, whole steps
  // from the origin) and the program record holds targets, as a run that ended there leaves
  // them.
  void Stand_At(const double window[3], const double targets[3]);

  long long ticks() const { return ticks_; }
  const GcodeData& program() const { return gd_; }
  const Coord& machine() const { return co_; }
  const MODE& mode() const { return mode_; }

 private:
  void Tick();
  void Segment(RunBlock* b);
  void Look(RunBlock* b);

  ProgramFile* file_;
  SegmentTimes* times_;
  GcodeData gd_;
  Coord co_;
  MODE mode_;
  Ui ui_;
  STR opr_, data_;
  long long ticks_ = 0;
  bool inspect_ = false;
};
