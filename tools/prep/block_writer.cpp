// block_writer.cpp — blocks as text, in the reader's own form.
#include "block_writer.h"

#include <cerrno>
#include <cstring>

#include "grid.h"

static const size_t kFlushAt = 1 << 20;  // bytes gathered before a write

BlockWriter::BlockWriter(bool crlf, Diagnostics* d) : crlf_(crlf), diag_(d) {}

BlockWriter::~BlockWriter() {
  Abandon();
}

void BlockWriter::Begin(std::FILE* f, const std::string& temp) {
  Abandon();
  f_ = f;
  part_ = WrittenPart();
  part_.temp = temp;
  for (int i = 0; i < 3; i++) part_.start[i] = part_.end[i] = g_[i];
  n_ = 0;
  bytes_ = 0;
  failed_ = full_ = false;
  buf_.clear();
  // The reader keeps X, Y and Z from whatever ran before: this block sets all three, and
  // moves nothing when the machine stands where the last part left it.
  Put("G00 X" + text_[0] + " Y" + text_[1] + " Z" + text_[2]);
}

void BlockWriter::Put(const std::string& words) {
  if (full_ || failed_) return;
  n_++;
  char number[24];
  char* p = number + sizeof number;
  *--p = 0;
  for (long long v = n_; v > 0; v /= 10) *--p = static_cast<char>('0' + v % 10);
  const size_t before = buf_.size();
  buf_ += 'N';
  buf_ += p;
  buf_ += ' ';
  buf_ += words;
  buf_ += crlf_ ? "\r\n" : " \n";
  bytes_ += static_cast<long long>(buf_.size() - before);
  if (n_ > kBlocksMax || bytes_ > kFileBytesMax) {
    full_ = true;
    diag_->Refuse(part_.last_line,
                  "the converted part would pass what the program's reader "
                  "reaches (999999999 blocks, 2 GB): split the program");
    buf_.resize(before);
    return;
  }
  part_.blocks = n_;
  if (buf_.size() >= kFlushAt) Flush();
}

bool BlockWriter::Flush() {
  if (f_ == nullptr || buf_.empty()) return !failed_;
  if (std::fwrite(buf_.data(), 1, buf_.size(), f_) != buf_.size()) failed_ = true;
  buf_.clear();
  return !failed_;
}

void BlockWriter::Step(const BoardStep& s) {
  if (f_ == nullptr) return;
  static const char kAxis[] = "XYZ";
  const int dir = s.to > g_[s.axis] ? 1 : -1;
  std::string words = s.rapid ? "G00 " : "G01 ";
  const std::string number = Coordinate_Text(s.to, dir);
  words += kAxis[s.axis];
  words += number;
  if (!s.rapid) {
    if (!(s.feed == feed_)) {
      feed_ = s.feed;
      feed_text_ = Feed_Text(s.feed);
    }
    const std::string& feed = feed_text_;
    if (feed.empty()) {
      diag_->Refuse(s.line, s.feed < 0.0005
                                ? "the feed is below 0.001, the least a block writes"
                                : "the feed cannot be written in a block's 9 characters");
      return;
    }
    words += " F" + feed;
  }
  Put(words);
  g_[s.axis] = s.to;
  text_[s.axis] = number;
  part_.moves++;
  for (int i = 0; i < 3; i++) part_.end[i] = g_[i];
  if (part_.first_line == 0) part_.first_line = s.line;
  part_.last_line = s.line;
}

bool BlockWriter::End(bool keep, std::string* why) {
  if (f_ == nullptr) return false;
  Put("M02");
  const bool flushed = Flush() && std::fflush(f_) == 0;
  const bool closed = keep || std::fclose(f_) == 0;
  f_ = nullptr;
  if (!flushed || !closed || failed_) {
    *why = std::strerror(errno != 0 ? errno : EIO);
    return false;
  }
  return true;
}

void BlockWriter::Abandon() {
  if (f_ != nullptr) std::fclose(f_);
  f_ = nullptr;
  buf_.clear();
}
