// words.h — one line of RS274/NGC text as its words and comments.
#pragma once
#include <string>
#include <vector>

// A word: a letter and a number.
struct Word {
  char letter;       // upper case
  double value;      // the number's value
  std::string text;  // the number as written, blanks left out ("-1.5", "90.1", ".5")
};

// One line read as a block.
struct Block {
  std::vector<Word> words;            // in the order written
  std::vector<std::string> comments;  // text of each ( ) or ; comment, at most 200 bytes each
  bool percent = false;               // a line holding only '%'
  bool block_delete = false;          // the line begins with '/': its block is skipped
  std::string error;                  // why the line cannot be read, or empty
};

// Reads one line: words in either case, with or without blanks, numbers with a sign, a
// leading or a trailing point; ( ) and ; comments; '%' lines; O program numbers as words.
// What it cannot read (# parameters, [ ] expressions, O-word flow control, bytes that are
// no part of G-code, a letter without a number, an unclosed comment) is the block's error.
void Read_Block(const std::string& line, Block* b);
