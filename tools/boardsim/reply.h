// reply.h — the emulated board's answer to an axis group: what it writes and when.
#pragma once

#include <cstddef>
#include <deque>
#include <string>

#include "decoder.h"

namespace boardsim {

enum class ReplyMode {
  Now,    // confirm each axis group as soon as it has been read
  Timed,  // confirm once the segment would have run on the board
  Never,  // stay silent
};

constexpr long long kDefaultUnitUs = 100;      // board time per step per period unit, µs
constexpr long long kDefaultCapUs = 10000000;  // longest segment the board takes, µs
constexpr size_t kConfirmQueueMax = 4096;      // confirmations waiting, at most

// "now", "timed" or "never"; false for anything else.
bool ParseReplyMode(const char* text, ReplyMode* mode);

// Time the board spends on one segment: (step value × 5) steps, each lasting
// period × unit_us. Negative values count as 0; the result is at most cap_us.
long long SegmentTimeUs(const AxisGroup& group, long long unit_us, long long cap_us);

// Turns the escapes \r \n \t \\ \xHH into their bytes; false on a malformed escape.
bool UnescapeReplyText(const char* in, std::string* out);

// Confirmations of timed mode. The board runs one segment after the other, so a segment
// starts when it arrives or when the one before has finished, whichever is later.
class ConfirmQueue {
 public:
  // Schedules the confirmation of a segment arriving at now_us; false when the queue is
  // full (the confirmation is dropped). *due_us receives when it falls due.
  bool Add(long long now_us, long long duration_us, long long* due_us);
  bool Empty() const { return due_.empty(); }
  long long NextDue() const { return due_.empty() ? 0 : due_.front(); }
  // Removes the confirmations due by now_us and returns how many there were.
  size_t TakeDue(long long now_us);

 private:
  std::deque<long long> due_;  // due times, µs since start, ascending
  long long last_due_ = 0;     // end of the last scheduled segment, µs since start
};

}  // namespace boardsim
