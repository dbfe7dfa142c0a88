// diagnostics.h — what the converter tells the operator: refusals by line, notes by kind.
#pragma once
#include <string>
#include <vector>

// A block the output could not give as meant.
struct Refusal {
  long line;
  std::string why;
};

// One kind of note: what was done, how often, and where first.
struct NoteKind {
  std::string text;
  long first_line;
  long count;
};

class Diagnostics {
 public:
  // The refusals kept word for word; the rest are only counted (a binary file refuses on
  // every line, and the operator needs the first ones to see why).
  static constexpr size_t kRefusalsKept = 1000;

  void Refuse(long line, const std::string& why);
  void Note(const std::string& text, long line);
  bool refused() const { return refusal_count_ > 0; }
  long refusal_count() const { return refusal_count_; }
  const std::vector<Refusal>& refusals() const { return refusals_; }
  const std::vector<NoteKind>& notes() const { return notes_; }

 private:
  std::vector<Refusal> refusals_;
  long refusal_count_ = 0;
  std::vector<NoteKind> notes_;
};
