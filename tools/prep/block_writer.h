// block_writer.h — the program format's blocks: one N-numbered G00 or G01 with one axis
// word a line, each part a file of its own that begins where the machine stands and ends
// in M02.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "board_path.h"
#include "diagnostics.h"

// The most blocks one file may have: N is a number of at most 9 characters.
constexpr long long kBlocksMax = 999999999;
// The largest file the program's reader reaches: it positions reads by a signed 32-bit offset.
constexpr long long kFileBytesMax = 2147483647LL;

// One part as written.
struct WrittenPart {
  std::string temp;                // the file it was written to
  long long blocks = 0;            // blocks, the first and the M02 included
  long long moves = 0;             // single-axis moves
  long long start[3] = {0, 0, 0};  // grid points: where it begins
  long long end[3] = {0, 0, 0};    // and where it ends
  int tool = -1;                   // the tool it is cut with; -1 when the program did not say
  std::string tool_comment;        // the comment that names that tool
  long first_line = 0;             // the input lines its moves come from
  long last_line = 0;
};

class BlockWriter : public StepSink {
 public:
  // crlf: CR LF after each block; else the generator's form, a blank and LF.
  BlockWriter(bool crlf, Diagnostics* d);
  ~BlockWriter() override;
  // Starts a part in f (named temp, open for writing) with its first block: X, Y and Z where
  // the last part left them (the origin for the first).
  void Begin(std::FILE* f, const std::string& temp);
  void Step(const BoardStep& s) override;
  // Writes M02 and flushes the part, closing its file unless keep; false with the reason
  // when the file could not be written.
  bool End(bool keep, std::string* why);
  // Closes the part without finishing it (the conversion is refused).
  void Abandon();
  bool open() const { return f_ != nullptr; }
  WrittenPart& part() { return part_; }
  const long long* at() const { return g_; }

 private:
  void Put(const std::string& block);
  bool Flush();

  bool crlf_;
  Diagnostics* diag_;
  std::FILE* f_ = nullptr;
  std::string buf_;
  long long n_ = 0;                        // the last N written
  long long bytes_ = 0;                    // bytes of the part so far
  bool failed_ = false;                    // a write failed
  bool full_ = false;                      // the part passed what the reader can read
  long long g_[3] = {0, 0, 0};             // the board, grid points
  std::string text_[3] = {"0", "0", "0"};  // each axis's last written number
  double feed_ = -1;                       // the last feed written, and its text
  std::string feed_text_;
  WrittenPart part_;
};
