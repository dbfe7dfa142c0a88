// cp949.cpp — CP949 <-> UTF-8 with iconv, for Qt's texts and for Linux paths.
#include "cp949.h"
#include "kobject.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

namespace {

// One converter per direction and thread: an iconv_t keeps shift state, so it is not shared.
struct Converter {
  iconv_t cd = reinterpret_cast<iconv_t>(-1);
  Converter(const char* to, const char* from) : cd(iconv_open(to, from)) {}
  ~Converter() {
    if (ok()) iconv_close(cd);
  }
  bool ok() const { return cd != reinterpret_cast<iconv_t>(-1); }
};

Converter& from_cp949() {
  thread_local Converter c("UTF-8", "CP949");
  return c;
}
Converter& to_cp949() {
  thread_local Converter c("CP949", "UTF-8");
  return c;
}

// Length of the UTF-8 character at p (at most left bytes); 1 for a byte that starts none.
size_t utf8_length(const unsigned char* p, size_t left) {
  size_t n = 1;
  if (p[0] >= 0xc2 && p[0] <= 0xdf)
    n = 2;
  else if (p[0] >= 0xe0 && p[0] <= 0xef)
    n = 3;
  else if (p[0] >= 0xf0 && p[0] <= 0xf4)
    n = 4;
  if (n > left) return 1;
  for (size_t i = 1; i < n; i++)
    if ((p[i] & 0xc0) != 0x80) return 1;
  return n;
}

size_t one_byte(const unsigned char*, size_t) {
  return 1;
}

// Converts n bytes; each undecodable piece becomes `bad` (skipping `skip(at, left)` bytes).
// Returns false if any piece was undecodable.
template <typename Skip>
bool convert(Converter& c, const char* bytes, size_t n, const char* bad, Skip skip,
             std::string* out) {
  out->clear();
  if (!c.ok()) {
    // No converter on this system: ASCII still passes, every other byte is undecodable.
    bool clean = true;
    for (size_t i = 0; i < n; i++) {
      if (static_cast<unsigned char>(bytes[i]) < 0x80) {
        out->push_back(bytes[i]);
      } else {
        out->append(bad);
        clean = false;
      }
    }
    return clean;
  }
  iconv(c.cd, nullptr, nullptr, nullptr, nullptr);
  bool clean = true;
  char* in = const_cast<char*>(bytes);
  size_t in_left = n;
  char chunk[256];
  while (in_left > 0) {
    char* o = chunk;
    size_t o_left = sizeof chunk;
    size_t r = iconv(c.cd, &in, &in_left, &o, &o_left);
    int e = errno;
    out->append(chunk, sizeof chunk - o_left);
    if (r != static_cast<size_t>(-1)) continue;
    if (e == E2BIG) continue;
    // EILSEQ (a sequence the code page lacks) or EINVAL (cut short at the end).
    clean = false;
    out->append(bad);
    size_t s = skip(reinterpret_cast<const unsigned char*>(in), in_left);
    if (s > in_left || e == EINVAL) s = in_left;
    in += s;
    in_left -= s;
    iconv(c.cd, nullptr, nullptr, nullptr, nullptr);
  }
  char* o = chunk;
  size_t o_left = sizeof chunk;
  iconv(c.cd, nullptr, nullptr, &o, &o_left);
  out->append(chunk, sizeof chunk - o_left);
  return clean;
}

bool all_ascii(const char* s, size_t n) {
  for (size_t i = 0; i < n; i++)
    if (static_cast<unsigned char>(s[i]) >= 0x80) return false;
  return true;
}

}  // namespace

std::string tvx_cp949_to_utf8(const char* bytes, size_t n) {
  if (bytes == nullptr || n == 0) return std::string();
  if (all_ascii(bytes, n)) return std::string(bytes, n);
  std::string out;
  convert(from_cp949(), bytes, n, "\xef\xbf\xbd", one_byte, &out);
  return out;
}

std::string tvx_utf8_to_cp949(const std::string& utf8) {
  if (all_ascii(utf8.data(), utf8.size())) return utf8;
  std::string out;
  convert(to_cp949(), utf8.data(), utf8.size(), "?", utf8_length, &out);
  return out;
}

std::string tvx_path_from_cp949(const char* name) {
  size_t n = strlen(name);
  if (all_ascii(name, n)) return std::string(name, n);
  std::string out;
  if (convert(from_cp949(), name, n, "", one_byte, &out)) return out;
  return std::string(name, n);
}
