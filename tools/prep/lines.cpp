// lines.cpp — line reading over a buffer of the file.
#include "lines.h"

#include <cerrno>

int LineSource::Get() {
  if (pending_ >= 0) {
    const int c = pending_;
    pending_ = -1;
    return c;
  }
  if (at_ == have_) {
    if (at_end_) return EOF;
    errno = 0;
    have_ = std::fread(buf_, 1, sizeof buf_, f_);
    at_ = 0;
    if (have_ == 0) {
      at_end_ = true;
      if (std::ferror(f_)) {
        failed_ = true;
        error_ = errno;
      }
      return EOF;
    }
  }
  bytes_++;
  return static_cast<unsigned char>(buf_[at_++]);
}

bool LineSource::Next(SourceLine* line) {
  line->text.clear();
  line->too_long = false;
  int c = Get();
  if (c == EOF) return false;
  line->number = ++number_;
  while (c != EOF && c != '\n' && c != '\r') {
    if (line->text.size() < kLineKept) {
      line->text.push_back(static_cast<char>(c));
    } else {
      line->too_long = true;
    }
    c = Get();
  }
  if (c == '\r') {
    const int next = Get();
    if (next != '\n' && next != EOF) pending_ = next;
  }
  return true;
}
