// lines.h — a text file read line by line, whatever its line ends and however long its lines.
#pragma once
#include <cstdio>
#include <string>

// The longest line kept whole, bytes. A longer line is read to its end but not kept: no
// G-code line is that long, and memory stays bounded whatever the file holds.
constexpr size_t kLineKept = 1 << 20;

// One line of the file, without its line end.
struct SourceLine {
  long number;       // 1 for the first line
  std::string text;  // the line's bytes (NUL bytes included), at most kLineKept of them
  bool too_long;     // the line had more than kLineKept bytes; text holds the first ones
};

// Reads lines ended by LF, CR LF or a lone CR; the last line may have no end.
class LineSource {
 public:
  explicit LineSource(std::FILE* f) : f_(f) {}
  // The next line; false at the end of the file or on a read error (see failed()).
  bool Next(SourceLine* line);
  bool failed() const { return failed_; }
  int error() const { return error_; }  // errno of the failed read
  // Bytes read so far.
  long long bytes() const { return bytes_; }

 private:
  int Get();
  std::FILE* f_;
  long number_ = 0;
  long long bytes_ = 0;
  bool failed_ = false;
  int error_ = 0;
  bool at_end_ = false;
  int pending_ = -1;  // a byte read ahead after a CR
  char buf_[1 << 16];
  size_t have_ = 0, at_ = 0;
};
