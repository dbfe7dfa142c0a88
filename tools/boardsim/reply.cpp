// reply.cpp — the emulated board's reply model.
#include "reply.h"

#include <climits>
#include <cstring>

namespace boardsim {

bool ParseReplyMode(const char* text, ReplyMode* mode) {
  if (std::strcmp(text, "now") == 0) {
    *mode = ReplyMode::Now;
  } else if (std::strcmp(text, "timed") == 0) {
    *mode = ReplyMode::Timed;
  } else if (std::strcmp(text, "never") == 0) {
    *mode = ReplyMode::Never;
  } else {
    return false;
  }
  return true;
}

long long SegmentTimeUs(const AxisGroup& group, long long unit_us, long long cap_us) {
  if (cap_us <= 0 || unit_us <= 0) return 0;
  // Worked in double: step value, period and unit may multiply past any integer type;
  // the cap bounds the result before it goes back to an integer.
  double steps = group.steps > 0 ? static_cast<double>(group.steps) * 5.0 : 0.0;
  double period = group.period > 0 ? static_cast<double>(group.period) : 0.0;
  double t = steps * period * static_cast<double>(unit_us);
  if (!(t < static_cast<double>(cap_us))) return cap_us;
  return static_cast<long long>(t);
}

static int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool UnescapeReplyText(const char* in, std::string* out) {
  out->clear();
  for (size_t i = 0; in[i] != '\0'; i++) {
    if (in[i] != '\\') {
      out->push_back(in[i]);
      continue;
    }
    char e = in[i + 1];
    if (e == 'r') {
      out->push_back('\r');
    } else if (e == 'n') {
      out->push_back('\n');
    } else if (e == 't') {
      out->push_back('\t');
    } else if (e == '\\') {
      out->push_back('\\');
    } else if (e == 'x') {
      int hi = in[i + 2] != '\0' ? HexValue(in[i + 2]) : -1;
      int lo = hi >= 0 && in[i + 3] != '\0' ? HexValue(in[i + 3]) : -1;
      if (lo < 0) return false;
      out->push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else {
      return false;
    }
    i++;
  }
  return true;
}

bool ConfirmQueue::Add(long long now_us, long long duration_us, long long* due_us) {
  if (due_.size() >= kConfirmQueueMax) return false;
  long long start = now_us > last_due_ ? now_us : last_due_;
  long long d = duration_us > 0 ? duration_us : 0;
  // Times are µs since start and each duration is capped, so this cannot overflow in
  // any run that ends; guard it all the same.
  long long due = start <= LLONG_MAX - d ? start + d : LLONG_MAX;
  due_.push_back(due);
  last_due_ = due;
  *due_us = due;
  return true;
}

size_t ConfirmQueue::TakeDue(long long now_us) {
  size_t n = 0;
  while (!due_.empty() && due_.front() <= now_us) {
    due_.pop_front();
    n++;
  }
  return n;
}

}  // namespace boardsim
