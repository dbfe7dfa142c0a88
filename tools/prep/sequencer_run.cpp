// sequencer_run.cpp — the program's sequencer driven tick by tick, segments' motion by kind.
#include "sequencer_run.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "ui.h"

static long long billionths(double d) {
  if (!(std::fabs(d) < 9e9)) return d > 0 ? INT64_MAX : INT64_MIN;  // and not a number
  return std::llround(d * 1e9);
}

size_t SegmentTimes::Hash::operator()(const Key& k) const {
  uint64_t h = k.feed * 0x9e3779b97f4a7c15ULL;
  for (long long d : k.d) h = (h ^ static_cast<uint64_t>(d)) * 0x100000001b3ULL;
  return static_cast<size_t>(h ^ static_cast<uint64_t>(k.init));
}

// One segment of the kind, run by the sequencer from rest at the origin: a parse tick that
// finds new coordinates (its read reads nothing), then its motion ticks to the arrival.
static SegmentTimes::Times run_kind(const SegmentTimes::Key& k) {
  static GcodeData gd;
  static Coord co;
  static MODE mode;
  static Ui ui;
  static STR opr, data;
  std::memset(&gd, 0, sizeof gd);
  std::memset(&co, 0, sizeof co);
  std::memset(&mode, 0, sizeof mode);
  std::memset(&ui, 0, sizeof ui);
  gd.hFile = INVALID_HANDLE_VALUE;
  gd.Np = 1;
  std::memcpy(&co.F, &k.feed, sizeof co.F);
  co.deltat = kTickSeconds;
  co.tx = static_cast<double>(k.d[0]) / 1e9;
  co.ty = static_cast<double>(k.d[1]) / 1e9;
  co.tz = static_cast<double>(k.d[2]) / 1e9;
  co.init = k.init;
  // New coordinates for the parse tick, whatever the target: a block without a motion word
  // starts a segment towards the unchanged target too.
  gd.X = 1;
  mode.mode = Run_Mode;
  mode.high_status = Run_Status;
  mode.low_status = Gcode_Parcing_Status;
  mode.init_status = Status_0;
  ui.ConfirmSet = 1;
  Run_Proc(&gd, &co, &mode, nullptr, &ui, &opr, &data);
  SegmentTimes::Times t{0, co.init, false};
  if (mode.low_status != Acceleration_Status) return t;
  while (mode.low_status != Arrival_Status) {
    if (t.ticks == SegmentTimes::kLongest) {
      t.never = true;
      break;
    }
    opr.head = data.head = 0;
    Run_Proc(&gd, &co, &mode, nullptr, &ui, &opr, &data);
    t.ticks++;
  }
  t.init = co.init;
  return t;
}

SegmentTimes::Times SegmentTimes::Of(const double d[3], double feed, int init) {
  Key k;
  for (int i = 0; i < 3; i++) k.d[i] = billionths(d[i]);
  std::memcpy(&k.feed, &feed, sizeof k.feed);
  k.init = init;
  auto it = kept_.find(k);
  if (it != kept_.end()) return it->second;
  if (followed_ >= followed_max_) return Times{kLongest, init, true};
  runs_++;
  const Times t = run_kind(k);
  followed_ += t.ticks;
  if (kept_.size() < kKept) kept_.emplace(k, t);
  return t;
}

SequencerRun::SequencerRun(ProgramFile* file, SegmentTimes* times) : file_(file), times_(times) {
  std::memset(&gd_, 0, sizeof gd_);
  std::memset(&co_, 0, sizeof co_);
  std::memset(&mode_, 0, sizeof mode_);
  std::memset(&ui_, 0, sizeof ui_);
  std::memset(&opr_, 0, sizeof opr_);
  std::memset(&data_, 0, sizeof data_);
  co_.deltat = kTickSeconds;
  ui_.ConfirmSet = 1;  // as the receive thread's start leaves it
  Open_Next(file);
}

void SequencerRun::Open_Next(ProgramFile* file) {
  file_ = file;
  // What opening a program resets; the rest of the record carries over from the last run.
  gd_.hFile = file->handle();
  gd_.fpfinal = static_cast<uint32_t>(file->size());
  gd_.open = 1;
  gd_.close = 0;
  gd_.fp = 0;
  gd_.No = 0;
  for (int i = 0; i < nGMax; i++) gd_.G[i] = 0;
  gd_.T = gd_.M = gd_.P = gd_.H = gd_.D = 0;
  // Run: the first tick is an arrival.
  mode_.mode = Run_Mode;
  mode_.high_status = Run_Status;
  mode_.low_status = Arrival_Status;
  ui_.ConfirmSet = 1;
}

void SequencerRun::Tick() {
  opr_.head = data_.head = 0;  // the panes' lines are not kept: nothing reads them
  Run_Proc(&gd_, &co_, &mode_, nullptr, &ui_, &opr_, &data_);
  ticks_++;
}

bool SequencerRun::Next(RunBlock* b) {
  *b = RunBlock();
  const long long before_ticks = ticks_;
  // The first tick of a run is an arrival; then the parse phase reads a block a tick, with a
  // tick that reads none after each block that gives no new target.
  for (;;) {
    if (mode_.low_status == Complete_Status || mode_.high_status != Run_Status) return false;
    if (mode_.low_status == Arrival_Status) {
      Tick();
      continue;
    }
    const uint32_t fp = gd_.fp;
    // The tick reads a block unless it is the one after a block that gave no new target.
    if (inspect_ && mode_.bottom_status != Get_Setting_Success) Look(b);
    Tick();
    if (gd_.fp == fp) {
      b->inspected = false;
      continue;
    }
    b->fp = fp;
    b->next_fp = gd_.fp;
    break;
  }
  b->complete = mode_.low_status == Complete_Status;
  b->np_after = gd_.Np;
  if (mode_.low_status == Acceleration_Status) Segment(b);
  b->ticks = ticks_ - before_ticks;
  return true;
}

void SequencerRun::Segment(RunBlock* b) {
  b->segment = true;
  const double d[3] = {co_.tx - co_.x0, co_.ty - co_.y0, co_.tz - co_.z0};
  const SegmentTimes::Times t = times_->Of(d, co_.F, co_.init);
  // The segment's first tick plans it and sends the axis command group of the plan.
  Count_astep(&co_, nullptr, &opr_);
  b->group = Axis_Group(&co_);
  b->steps[0] = co_.x_step;
  b->steps[1] = co_.y_step;
  b->steps[2] = co_.z_step;
  b->start[0] = co_.x0, b->start[1] = co_.y0, b->start[2] = co_.z0;
  b->target[0] = co_.tx, b->target[1] = co_.ty, b->target[2] = co_.tz;
  b->feed = co_.F;
  b->never_arrives = t.never;
  // Its motion takes the kind's ticks; the board has replied meanwhile, so the arrival goes
  // on. The arrival itself is the sequencer's own tick: it snaps the position to the plan.
  ticks_ += t.ticks;
  co_.init = t.init;
  mode_.low_status = Arrival_Status;
  mode_.file_status = Status_0;
  ui_.ConfirmSet = 1;
  Tick();
  b->end[0] = co_.x0, b->end[1] = co_.y0, b->end[2] = co_.z0;
}

void SequencerRun::Look(RunBlock* b) {
  // A copy of the program record whose fields show what the read stores: numbers that no
  // word can give, and a line number no block action can pass.
  static GcodeData gd;
  static Coord co;
  static STR pane;
  gd = gd_;
  co = co_;
  std::memset(&pane, 0, sizeof pane);
  const double none = std::nan("");
  gd.X = gd.Y = gd.Z = gd.F = none;
  gd.Np = gd.T = gd.M = gd.P = gd.H = gd.D = gd.S = INT32_MIN;
  gd.No = INT32_MAX;
  Gcode_Parcing(&gd, &co, nullptr, &pane);
  b->inspected = true;
  b->x = gd.X, b->y = gd.Y, b->z = gd.Z;
  b->has_x = !std::isnan(gd.X);
  b->has_y = !std::isnan(gd.Y);
  b->has_z = !std::isnan(gd.Z);
  b->has_f = !std::isnan(gd.F);
  b->has_n = gd.Np != INT32_MIN;
  b->has_m = gd.M != INT32_MIN;
  b->has_t = gd.T != INT32_MIN;
  b->has_other = gd.P != INT32_MIN || gd.H != INT32_MIN || gd.D != INT32_MIN || gd.S != INT32_MIN;
  b->ng = gd.nG < 0 ? 0 : gd.nG > nGMax ? nGMax : gd.nG;
  for (int i = 0; i < b->ng; i++) b->g[i] = gd.G[i];
  b->wrong_code = 0;
  for (int i = 1; i < pane.head && i < StrMax; i++)
    if (std::strcmp(pane.Str[i], "wrong code") == 0) b->wrong_code++;
}

void SequencerRun::Stand_At(const double window[3], const double targets[3]) {
  co_.x0 = co_.ox0 = window[0];
  co_.y0 = co_.oy0 = window[1];
  co_.z0 = co_.oz0 = window[2];
  co_.tx = co_.otx = gd_.X = targets[0];
  co_.ty = co_.oty = gd_.Y = targets[1];
  co_.tz = co_.otz = gd_.Z = targets[2];
}
