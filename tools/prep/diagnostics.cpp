// diagnostics.cpp — refusals and notes as they come.
#include "diagnostics.h"

void Diagnostics::Refuse(long line, const std::string& why) {
  // One line may give the same reason once for each segment of an arc: it is told once.
  if (!refusals_.empty() && refusals_.back().line == line && refusals_.back().why == why) return;
  refusal_count_++;
  if (refusals_.size() < kRefusalsKept) refusals_.push_back({line, why});
}

void Diagnostics::Note(const std::string& text, long line) {
  for (NoteKind& n : notes_) {
    if (n.text == text) {
      n.count++;
      return;
    }
  }
  notes_.push_back({text, line, 1});
}
