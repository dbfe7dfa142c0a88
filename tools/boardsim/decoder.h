// decoder.h — turns the host's byte stream into axis command groups, command frames,
// the debug byte and garbage, incrementally and without ever stalling.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace boardsim {

enum class ItemKind {
  AxisGroup,  // the four fixed-length text fields of one axis (30 bytes)
  Frame,      // a binary command frame
  DebugByte,  // the lone byte 't' of the debug key t
  Garbage,    // bytes that start nothing known; skipped
  Truncated,  // a consistent beginning that the idle flush cut off
};

enum class Check {
  None,  // the item carries no check byte
  Good,  // check byte (or fixed character of a digit-length frame) as expected
  Bad,   // check byte (or fixed character) differs from what the bytes call for
};

// One decoded value, in the order it is logged.
struct Field {
  enum class Type { Int, Text, Bool };
  std::string key;
  Type type;
  long long num;     // Int and Bool (0 or 1)
  std::string text;  // Text
};

// What an axis command group carries, as the board reads it.
struct AxisGroup {
  int axis;               // 0 = X, 1 = Y, 2 = Z (the digit of "i%d/n")
  long long period;       // period value; only the digits that arrived when truncated
  bool period_truncated;  // the period text did not fit its 7-byte field
  int dir;                // 0 = towards higher values, 1 = otherwise
  long long steps;        // step value as sent (the axis's step count / 5)
};

struct Item {
  ItemKind kind = ItemKind::Garbage;
  std::string name;  // frame name ("direction", ...); for Truncated what it began as
  char letter = 0;   // command letter of a frame, 't' for the debug byte, else 0
  Check check = Check::None;
  int expected = -1;          // the check byte (or fixed character) that was due, when Bad
  std::vector<uint8_t> raw;   // every byte of the item, closing line feed included
  std::vector<Field> fields;  // decoded values, in log order
  AxisGroup group = {};       // valid when kind is AxisGroup
  long long t_us = 0;         // when the item's last byte arrived (the caller's clock)
};

// Longest run of garbage gathered into one item before it is logged.
constexpr size_t kGarbageRunMax = 64;  // bytes

// Incremental decoder. Bytes go in as they arrive, in chunks of any size; items come out
// in stream order, and the concatenation of their raw bytes is exactly the input.
// At most 30 bytes (one axis group) and kGarbageRunMax garbage bytes are held back.
class Decoder {
 public:
  // Decodes what the bytes complete; an unfinished item stays buffered. t_us is when the
  // bytes arrived; each item carries the time of its last byte.
  void Feed(const uint8_t* data, size_t n, long long t_us, std::vector<Item>* out);
  // The line has gone quiet: whatever is buffered comes out now (a frame missing only its
  // closing line feed as that frame, any other unfinished item as Truncated).
  void Flush(std::vector<Item>* out);
  // True while bytes are held back waiting for more.
  bool Pending() const { return !buf_.empty() || !garbage_.empty(); }

 private:
  void Drain(bool final, std::vector<Item>* out);
  void AddGarbage(size_t n, std::vector<Item>* out);
  void EmitGarbage(std::vector<Item>* out);

  std::vector<uint8_t> buf_;      // bytes not yet decided, at most one axis group
  std::vector<long long> times_;  // arrival time of each byte of buf_
  std::vector<uint8_t> garbage_;  // skipped bytes not yet logged
  long long garbage_t_us_ = 0;    // arrival time of the last byte of garbage_
};

// Lower-case hex of the bytes, no separators ("0664...").
std::string HexString(const std::vector<uint8_t>& bytes);

// One JSON object on one line (no line feed) describing the item; its time is item.t_us.
std::string FormatItemJson(const Item& item);

// The field of that key, or null.
const Field* FindField(const Item& item, const char* key);

const char* ItemKindName(ItemKind kind);
const char* CheckName(Check check);

}  // namespace boardsim
