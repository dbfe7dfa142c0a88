// decoder.cpp — the incremental decoder of what the host writes to the board.
#include "decoder.h"

#include <cstdio>
#include <cstring>

namespace boardsim {

namespace {

// One frame kind the host sends: its length byte and letter identify it.
struct FrameKind {
  uint8_t len_byte;  // byte 0: a count 3..12, or an ASCII digit '3'..'5'
  char letter;       // byte 1
  size_t size;       // bytes up to and including the check byte (or fixed character)
  bool digit;        // digit-length frame: a fixed character stands in for the check byte
  uint8_t mark;      // that fixed character (digit-length frames only)
  bool lf;           // a line feed 0x0A closes the frame
  const char* name;
};

const FrameKind kFrames[] = {
    {0x03, 'i', 3, false, 0, false, "letter_i"},
    {0x03, 'w', 3, false, 0, false, "letter_w"},
    {0x03, 'p', 3, false, 0, true, "transfer_end"},
    {0x04, 'm', 4, false, 0, false, "motor_off"},
    {0x05, 'm', 5, false, 0, false, "motor_on"},
    {0x06, 'd', 6, false, 0, true, "direction"},
    {0x09, 's', 9, false, 0, false, "step_count"},
    {0x09, 't', 9, false, 0, false, "time_constant"},
    {0x09, 'a', 9, false, 0, false, "accel_steps"},
    {0x0C, 'b', 12, false, 0, true, "divisor"},
    {'3', 's', 3, true, 'y', true, "half_step"},
    {'3', 't', 3, true, 'y', true, "half_step"},
    {'3', 'u', 3, true, 'a', true, "half_step"},
    {'4', 's', 4, true, 'y', true, "half_step"},
    {'4', 't', 4, true, 'y', true, "half_step"},
    {'4', 'u', 4, true, 'a', true, "half_step"},
    {'5', 's', 5, true, 'y', true, "half_step"},
    {'5', 't', 5, true, 'y', true, "half_step"},
    {'5', 'u', 5, true, 'a', true, "half_step"},
    {'3', 'x', 3, true, 'd', true, "timer_value"},
    {'3', 'y', 3, true, 'd', true, "timer_value"},
    {'3', 'z', 3, true, 'd', true, "timer_value"},
    {'4', 'x', 4, true, 'd', true, "timer_value"},
    {'4', 'y', 4, true, 'd', true, "timer_value"},
    {'4', 'z', 4, true, 'd', true, "timer_value"},
};

// Whether b can open a frame at all (before its letter is known).
bool IsLengthByte(uint8_t b) {
  for (const FrameKind& k : kFrames) {
    if (k.len_byte == b) return true;
  }
  return false;
}

const FrameKind* FindFrameKind(uint8_t len_byte, uint8_t letter) {
  for (const FrameKind& k : kFrames) {
    if (k.len_byte == len_byte && static_cast<uint8_t>(k.letter) == letter) return &k;
  }
  return nullptr;
}

// One fixed-length text field of an axis group: letter, decimal number, "/n", zero fill.
struct FieldLayout {
  char letter;
  size_t len;         // bytes the field occupies
  bool allow_sign;    // a '-' may precede the digits
  int max_digits;     // more digits than this cannot be meant
  char max_digit;     // highest digit character accepted
  bool may_truncate;  // the text may fill the field before its terminator is complete
};

const FieldLayout kGroupFields[] = {
    {'i', 4, false, 1, '2', false},
    {'t', 7, true, 6, '9', true},
    {'r', 4, false, 1, '1', false},
    {'s', 15, true, 12, '9', false},
};
constexpr size_t kGroupSize = 30;  // bytes: 4 + 7 + 4 + 15
const FieldLayout& kPeriodField = kGroupFields[1];

enum class FieldState { Letter, Sign, FirstDigit, Digits, Slash, Fill };

struct FieldScan {
  size_t bad;  // index of the first byte that cannot belong to the field; m when none
  FieldState state;
  int digits;
  long long value;  // magnitude of the digits seen
  bool negative;
};

// Reads the first m bytes of a field (m at most its length).
FieldScan ScanField(const FieldLayout& f, const uint8_t* p, size_t m) {
  FieldScan s = {m, FieldState::Letter, 0, 0, false};
  for (size_t i = 0; i < m; i++) {
    uint8_t c = p[i];
    bool is_digit = c >= '0' && c <= static_cast<uint8_t>(f.max_digit);
    bool ok = false;
    switch (s.state) {
      case FieldState::Letter:
        ok = c == static_cast<uint8_t>(f.letter);
        s.state = FieldState::Sign;
        break;
      case FieldState::Sign:
        if (c == '-' && f.allow_sign) {
          ok = true;
          s.negative = true;
          s.state = FieldState::FirstDigit;
          break;
        }
        [[fallthrough]];
      case FieldState::FirstDigit:
      case FieldState::Digits:
        if (is_digit && s.digits < f.max_digits) {
          ok = true;
          s.digits++;
          s.value = s.value * 10 + (c - '0');  // at most 12 digits: fits
          s.state = FieldState::Digits;
        } else if (c == '/' && s.state == FieldState::Digits) {
          ok = true;
          s.state = FieldState::Slash;
        }
        break;
      case FieldState::Slash:
        ok = c == 'n';
        s.state = FieldState::Fill;
        break;
      case FieldState::Fill:
        ok = c == 0;
        break;
    }
    if (!ok) {
      s.bad = i;
      return s;
    }
  }
  return s;
}

// Whether a field that has all its bytes is one the host can have written.
bool FieldComplete(const FieldLayout& f, const FieldScan& s) {
  if (s.state == FieldState::Fill) return true;
  return f.may_truncate && (s.state == FieldState::Digits || s.state == FieldState::Slash);
}

enum class Status { NeedMore, Done, Skip };

struct Parse {
  Status status;
  size_t n;   // bytes the item takes (Done) or bytes to skip as garbage (Skip)
  Item item;  // Done only
};

Parse NeedMore() {
  return {Status::NeedMore, 0, Item()};
}
Parse Skip(size_t n) {
  return {Status::Skip, n, Item()};
}

void AddInt(Item* item, const char* key, long long v) {
  item->fields.push_back({key, Field::Type::Int, v, std::string()});
}
void AddText(Item* item, const char* key, const std::string& v) {
  item->fields.push_back({key, Field::Type::Text, 0, v});
}
void AddBool(Item* item, const char* key, bool v) {
  item->fields.push_back({key, Field::Type::Bool, v ? 1 : 0, std::string()});
}

Parse Done(Item item) {
  size_t n = item.raw.size();
  return {Status::Done, n, std::move(item)};
}

// Everything buffered, cut off by the idle flush.
Parse Truncated(const uint8_t* p, size_t n, const char* name, char letter) {
  Item item;
  item.kind = ItemKind::Truncated;
  item.name = name;
  item.letter = letter;
  item.raw.assign(p, p + n);
  AddInt(&item, "len", static_cast<long long>(n));
  return Done(std::move(item));
}

const char* AxisName(int axis) {
  static const char* const kNames[] = {"X", "Y", "Z"};
  return axis >= 0 && axis < 3 ? kNames[axis] : "?";
}

// Axis of a half-step (s, t, u) or timer-value (x, y, z) frame letter.
int LetterAxis(char letter) {
  switch (letter) {
    case 's':
    case 'x':
      return 0;
    case 't':
    case 'y':
      return 1;
    default:
      return 2;
  }
}

int Word(const uint8_t* p) {
  return p[0] * 256 + p[1];
}

void AddFrameValues(const FrameKind& k, const uint8_t* p, Item* item) {
  const std::string name = k.name;
  if (name == "step_count" || name == "time_constant" || name == "accel_steps") {
    AddInt(item, "x", Word(p + 2));
    AddInt(item, "y", Word(p + 4));
    AddInt(item, "z", Word(p + 6));
  } else if (name == "direction") {
    AddInt(item, "dx", p[2]);
    AddInt(item, "dy", p[3]);
    AddInt(item, "dz", p[4]);
  } else if (name == "divisor") {
    AddInt(item, "x", Word(p + 2));
    AddInt(item, "x_div32", p[4]);
    AddInt(item, "y", Word(p + 5));
    AddInt(item, "y_div32", p[7]);
    AddInt(item, "z", Word(p + 8));
    AddInt(item, "z_div32", p[10]);
  } else if (name == "half_step") {
    long long n = 0;
    if (k.size == 4) n = p[2];
    if (k.size == 5) n = Word(p + 2);
    AddText(item, "axis", AxisName(LetterAxis(k.letter)));
    AddInt(item, "n", n);
  } else if (name == "timer_value") {
    AddText(item, "axis", AxisName(LetterAxis(k.letter)));
    AddInt(item, "value", k.size == 4 ? p[2] : 0);
  } else if (name == "motor_on" || name == "motor_off") {
    AddText(item, "payload", HexString(std::vector<uint8_t>(p + 2, p + k.size - 1)));
  }
}

Parse ParseFrame(const uint8_t* p, size_t n, bool final) {
  if (n < 2) return final ? Truncated(p, n, "frame", 0) : NeedMore();
  const FrameKind* k = FindFrameKind(p[0], p[1]);
  if (k == nullptr) return Skip(1);
  if (n < k->size) return final ? Truncated(p, n, k->name, k->letter) : NeedMore();
  bool lf = false;
  if (k->lf) {
    if (n == k->size && !final) return NeedMore();
    lf = n > k->size && p[k->size] == 0x0A;
  }

  Item item;
  item.kind = ItemKind::Frame;
  item.name = k->name;
  item.letter = k->letter;
  item.raw.assign(p, p + k->size + (lf ? 1 : 0));
  uint8_t due = k->mark;
  if (!k->digit) {
    due = 0x61;
    for (size_t i = 1; i + 1 < k->size; i++) due ^= p[i];
  }
  bool matches = p[k->size - 1] == due;
  // A digit-length frame has no check byte; only a wrong fixed character is reported.
  item.check = matches ? (k->digit ? Check::None : Check::Good) : Check::Bad;
  if (!matches) item.expected = due;
  AddFrameValues(*k, p, &item);
  if (k->lf) AddBool(&item, "lf", lf);
  return Done(std::move(item));
}

Parse ParseGroup(const uint8_t* p, size_t n, bool final) {
  FieldScan scans[4];
  size_t offset = 0;
  for (size_t f = 0; f < 4; f++) {
    const FieldLayout& layout = kGroupFields[f];
    if (offset >= n) return final ? Truncated(p, n, "axis_group", 0) : NeedMore();
    size_t m = n - offset < layout.len ? n - offset : layout.len;
    scans[f] = ScanField(layout, p + offset, m);
    // The bytes up to the failure looked like a group: skip them all, so that the field
    // letters inside (a 't' above all) are not read again as items of their own.
    if (scans[f].bad < m) {
      size_t fit = offset + scans[f].bad;  // at least 1: the 'i' itself always fits
      return Skip(fit > 0 ? fit : 1);
    }
    if (m < layout.len) return final ? Truncated(p, n, "axis_group", 0) : NeedMore();
    if (!FieldComplete(layout, scans[f])) return Skip(offset + layout.len);
    offset += layout.len;
  }

  Item item;
  item.kind = ItemKind::AxisGroup;
  item.raw.assign(p, p + kGroupSize);
  AxisGroup& g = item.group;
  g.axis = static_cast<int>(scans[0].value);
  g.period = scans[1].negative ? -scans[1].value : scans[1].value;
  g.period_truncated = scans[1].state != FieldState::Fill;
  g.dir = static_cast<int>(scans[2].value);
  g.steps = scans[3].negative ? -scans[3].value : scans[3].value;
  AddInt(&item, "axis", g.axis);
  AddText(&item, "axis_name", AxisName(g.axis));
  AddInt(&item, "period", g.period);
  AddBool(&item, "period_truncated", g.period_truncated);
  AddInt(&item, "dir", g.dir);
  AddInt(&item, "steps", g.steps);
  return Done(std::move(item));
}

// A lone 't' is the debug key's byte, unless a whole period field follows from it: that
// is the remains of an axis group whose axis field was lost, and is skipped.
Parse ParseDebugByte(const uint8_t* p, size_t n, bool final) {
  size_t m = n < kPeriodField.len ? n : kPeriodField.len;
  FieldScan s = ScanField(kPeriodField, p, m);
  bool field_so_far = s.bad == m;
  if (field_so_far && m == kPeriodField.len && FieldComplete(kPeriodField, s)) {
    return Skip(kPeriodField.len);
  }
  if (field_so_far && m < kPeriodField.len && !final) return NeedMore();
  Item item;
  item.kind = ItemKind::DebugByte;
  item.letter = 't';
  item.raw.assign(p, p + 1);
  return Done(std::move(item));
}

Parse TryParse(const uint8_t* p, size_t n, bool final) {
  if (p[0] == 'i') return ParseGroup(p, n, final);
  if (p[0] == 't') return ParseDebugByte(p, n, final);
  if (IsLengthByte(p[0])) return ParseFrame(p, n, final);
  return Skip(1);
}

void AppendJsonString(std::string* out, const std::string& s) {
  out->push_back('"');
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out->push_back('\\');
      out->push_back(static_cast<char>(c));
    } else if (c < 0x20 || c >= 0x7F) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out->append(esc);
    } else {
      out->push_back(static_cast<char>(c));
    }
  }
  out->push_back('"');
}

void AppendKey(std::string* out, const char* key) {
  out->push_back(',');
  AppendJsonString(out, key);
  out->push_back(':');
}

}  // namespace

void Decoder::Feed(const uint8_t* data, size_t n, long long t_us, std::vector<Item>* out) {
  for (size_t i = 0; i < n; i++) {
    buf_.push_back(data[i]);
    times_.push_back(t_us);
    Drain(false, out);
  }
}

void Decoder::Flush(std::vector<Item>* out) {
  Drain(true, out);
}

void Decoder::Drain(bool final, std::vector<Item>* out) {
  // Every pass takes at least one byte out of buf_ or stops.
  while (!buf_.empty()) {
    Parse r = TryParse(buf_.data(), buf_.size(), final);
    if (r.status == Status::NeedMore) break;
    if (r.status == Status::Skip) {
      AddGarbage(r.n, out);
    } else {
      EmitGarbage(out);
      r.item.t_us = times_[r.n - 1];
      out->push_back(std::move(r.item));
    }
    buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(r.n));
    times_.erase(times_.begin(), times_.begin() + static_cast<std::ptrdiff_t>(r.n));
  }
  if (final) EmitGarbage(out);
}

void Decoder::AddGarbage(size_t n, std::vector<Item>* out) {
  for (size_t i = 0; i < n && i < buf_.size(); i++) {
    garbage_.push_back(buf_[i]);
    garbage_t_us_ = times_[i];
    if (garbage_.size() >= kGarbageRunMax) EmitGarbage(out);
  }
}

void Decoder::EmitGarbage(std::vector<Item>* out) {
  if (garbage_.empty()) return;
  Item item;
  item.kind = ItemKind::Garbage;
  item.raw.swap(garbage_);
  item.t_us = garbage_t_us_;
  AddInt(&item, "len", static_cast<long long>(item.raw.size()));
  out->push_back(std::move(item));
  garbage_.clear();
}

std::string HexString(const std::vector<uint8_t>& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s;
  s.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    s.push_back(kDigits[b >> 4]);
    s.push_back(kDigits[b & 0x0F]);
  }
  return s;
}

std::string FormatItemJson(const Item& item) {
  std::string out = "{\"t_us\":" + std::to_string(item.t_us);
  AppendKey(&out, "kind");
  AppendJsonString(&out, ItemKindName(item.kind));
  if (!item.name.empty()) {
    AppendKey(&out, "name");
    AppendJsonString(&out, item.name);
  }
  if (item.letter != 0) {
    AppendKey(&out, "letter");
    AppendJsonString(&out, std::string(1, item.letter));
  }
  for (const Field& f : item.fields) {
    AppendKey(&out, f.key.c_str());
    switch (f.type) {
      case Field::Type::Int:
        out += std::to_string(f.num);
        break;
      case Field::Type::Bool:
        out += f.num != 0 ? "true" : "false";
        break;
      case Field::Type::Text:
        AppendJsonString(&out, f.text);
        break;
    }
  }
  AppendKey(&out, "raw");
  AppendJsonString(&out, HexString(item.raw));
  AppendKey(&out, "check");
  AppendJsonString(&out, CheckName(item.check));
  if (item.check == Check::Bad && item.expected >= 0 && item.expected <= 0xFF) {
    AppendKey(&out, "expected");
    AppendJsonString(&out, HexString({static_cast<uint8_t>(item.expected)}));
  }
  out.push_back('}');
  return out;
}

const Field* FindField(const Item& item, const char* key) {
  for (const Field& f : item.fields) {
    if (f.key == key) return &f;
  }
  return nullptr;
}

const char* ItemKindName(ItemKind kind) {
  switch (kind) {
    case ItemKind::AxisGroup:
      return "axis_group";
    case ItemKind::Frame:
      return "frame";
    case ItemKind::DebugByte:
      return "debug_byte";
    case ItemKind::Garbage:
      return "garbage";
    case ItemKind::Truncated:
      return "truncated";
  }
  return "?";
}

const char* CheckName(Check check) {
  switch (check) {
    case Check::None:
      return "none";
    case Check::Good:
      return "good";
    case Check::Bad:
      return "bad";
  }
  return "?";
}

}  // namespace boardsim
