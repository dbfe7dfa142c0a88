// words.cpp — the RS274/NGC word reader.
#include "words.h"

#include <cstdio>
#include <cstdlib>

static const size_t kCommentKept = 200;  // bytes kept of a comment's text
static const size_t kNumberMax = 40;     // characters of a number, blanks left out

static bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

static bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

static bool is_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

static char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// A byte that no G-code line holds, as the operator should see it.
static std::string byte_name(unsigned char c) {
  char text[48];
  if (c == 0) return "a NUL byte (this is not a text file)";
  if (c < 0x20 || c >= 0x7f) {
    std::snprintf(text, sizeof text, "the byte 0x%02X (this is not a G-code text)", c);
  } else {
    std::snprintf(text, sizeof text, "the character '%c'", c);
  }
  return text;
}

static void keep_comment(Block* b, const std::string& line, size_t from, size_t to) {
  std::string text = line.substr(from, to - from < kCommentKept ? to - from : kCommentKept);
  b->comments.push_back(text);
}

// The value of a number's text: the digits as a whole number over a power of ten, both
// exact in a double, so the one division rounds as the runtime's conversion does; a longer
// text is left to the runtime.
static double number_value(const std::string& text) {
  static const double kTens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                 1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  size_t i = 0;
  bool neg = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) neg = text[i++] == '-';
  unsigned long long digits = 0;
  int count = 0, decimals = 0;
  bool point = false;
  for (; i < text.size(); i++) {
    const char c = text[i];
    if (c == '.') {
      point = true;
      continue;
    }
    if (count == 0 && c == '0') {
      if (point) decimals++;
      continue;  // leading zeros count for nothing
    }
    if (++count > 15) return std::strtod(text.c_str(), nullptr);
    digits = digits * 10 + static_cast<unsigned>(c - '0');
    if (point) decimals++;
  }
  if (decimals > 22) return std::strtod(text.c_str(), nullptr);
  const double v = static_cast<double>(digits) / kTens[decimals];
  return neg ? -v : v;
}

// The number after a word letter, from p; blanks inside it are left out, as the
// interpreter leaves them out. Returns false with the block's error set.
static bool read_number(const std::string& line, size_t* p, char letter, Word* w, Block* b) {
  std::string text;
  size_t i = *p;
  while (i < line.size() && is_blank(line[i])) i++;
  if (i < line.size() && (line[i] == '+' || line[i] == '-')) {
    text.push_back(line[i++]);
    while (i < line.size() && is_blank(line[i])) i++;
  }
  bool digits = false, point = false;
  while (i < line.size()) {
    const char c = line[i];
    if (is_digit(c)) {
      digits = true;
    } else if (c == '.') {
      if (point) {
        b->error = std::string(1, letter) + " has a number with two points";
        return false;
      }
      point = true;
    } else if (!is_blank(c)) {
      break;
    }
    if (!is_blank(c)) text.push_back(c);
    i++;
  }
  if (i < line.size() && (line[i] == '#' || line[i] == '[')) {
    b->error =
        line[i] == '#' ? "# parameters are not converted" : "[ ] expressions are not converted";
    return false;
  }
  if (!digits) {
    b->error = std::string(1, letter) + " has no number";
    return false;
  }
  if (text.size() > kNumberMax) {
    b->error = std::string(1, letter) + " has a number of more than 40 characters";
    return false;
  }
  w->letter = letter;
  w->text = text[0] == '+' ? text.substr(1) : text;
  w->value = number_value(text);
  *p = i;
  return true;
}

void Read_Block(const std::string& line, Block* b) {
  b->words.clear();  // the storage stays for the next line
  b->comments.clear();
  b->percent = b->block_delete = false;
  b->error.clear();
  size_t p = 0;
  while (p < line.size() && is_blank(line[p])) p++;
  // A '%' line marks where a program begins and ends.
  size_t q = line.size();
  while (q > p && is_blank(line[q - 1])) q--;
  if (q == p + 1 && line[p] == '%') {
    b->percent = true;
    return;
  }
  if (p < line.size() && line[p] == '/') {
    b->block_delete = true;
    return;
  }
  bool o_word = false;
  while (p < line.size()) {
    const char c = line[p];
    if (is_blank(c)) {
      p++;
    } else if (c == '(') {
      const size_t close = line.find(')', p + 1);
      if (close == std::string::npos) {
        b->error = "a comment ( is not closed on its line";
        return;
      }
      keep_comment(b, line, p + 1, close);
      p = close + 1;
    } else if (c == ';') {
      keep_comment(b, line, p + 1, line.size());
      return;
    } else if (c == '#') {
      b->error = "# parameters are not converted";
      return;
    } else if (c == '[') {
      b->error = "[ ] expressions are not converted";
      return;
    } else if (is_letter(c)) {
      const char letter = upper(c);
      if (o_word) {
        b->error =
            "O-word subroutines and flow control (sub, call, if, while ...) are not converted";
        return;
      }
      Word w;
      p++;
      if (!read_number(line, &p, letter, &w, b)) {
        // "O100 sub": a program number followed by a keyword.
        if (letter != 'O' && !b->words.empty() && b->words.back().letter == 'O') {
          b->error =
              "O-word subroutines and flow control (sub, call, if, while ...) are not converted";
        }
        return;
      }
      b->words.push_back(w);
      if (letter == 'O') o_word = true;
    } else {
      b->error = "it holds " + byte_name(static_cast<unsigned char>(c));
      return;
    }
  }
}
