// test_files.h — the fixture files and board logs of the window suites, the same on both
// platforms: a scratch directory, whole-file reads and writes, the settings file's bytes and
// the emulated board's JSON log lines.
#pragma once

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace tvx_test {

// A fresh directory under the system's temporary directory, removed with its files when the
// object goes; path() is empty when none could be made.
class TempDir {
 public:
  TempDir() {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path base = fs::temp_directory_path(ec);
    if (ec) return;
    // Parallel test programs may pick the same stamp; making the directory is what claims a
    // name, so a taken one only moves on to the next.
    const auto stamp = static_cast<unsigned long long>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    for (unsigned attempt = 0; attempt < 100; attempt++) {
      const fs::path p = base / ("tarvex-test-" + std::to_string(stamp + attempt));
      if (fs::create_directory(p, ec)) {
        path_ = p.string();
        return;
      }
    }
  }
  ~TempDir() {
    if (path_.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // A name inside the directory, with the platform's own separator.
  std::string file(const std::string& name) const {
    return path_ + static_cast<char>(std::filesystem::path::preferred_separator) + name;
  }

 private:
  std::string path_;
};

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Empty when the file cannot be read.
inline std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// An 88-byte "range.txt" of the eleven values in order.
inline std::string RangeBytes(const double (&v)[11]) {
  static_assert(sizeof v == 88, "eleven 8-byte doubles");
  std::string s(88, '\0');
  std::memcpy(&s[0], v, 88);  // both hosts are little-endian, as the file is
  return s;
}

// The raw text of one field of a JSON line (strings without their quotes); empty if absent.
inline std::string Field(const std::string& json, const char* key) {
  std::string k = std::string("\"") + key + "\":";
  size_t at = json.find(k);
  if (at == std::string::npos) return "";
  at += k.size();
  if (at < json.size() && json[at] == '"') {
    size_t end = json.find('"', at + 1);
    return end == std::string::npos ? "" : json.substr(at + 1, end - at - 1);
  }
  size_t end = json.find_first_of(",}", at);
  return json.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// The emulated board's log file, one JSON line an item: what both suites' boards read back.
class BoardLog {
 public:
  // The non-empty lines logged so far, in order.
  std::vector<std::string> Log() const {
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(log_));
    std::string line;
    while (std::getline(in, line))
      if (!line.empty()) lines.push_back(line);
    return lines;
  }
  // The logged items of one kind ("axis_group", "frame", "reply", ...).
  std::vector<std::string> Items(const char* kind) const {
    std::vector<std::string> out;
    for (const std::string& l : Log())
      if (Field(l, "kind") == kind) out.push_back(l);
    return out;
  }

 protected:
  std::string log_;  // the file's path; empty when there is no board
};

}  // namespace tvx_test
