// prep_fixture.h — tarvex-prep's conversions and checks run in a scratch directory, with their
// reports and written files read back.
#pragma once

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "check.h"
#include "convert.h"
#include "test_files.h"

// What a run of the tool left.
struct PrepResult {
  int status = -1;
  std::string report;  // standard error's lines
  std::string out;     // standard output
};

inline std::string prep_read(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

inline std::string prep_drain(std::FILE* f) {
  std::string s;
  std::rewind(f);
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  std::fclose(f);
  return s;
}

inline std::vector<std::string> prep_lines(const std::string& text) {
  std::vector<std::string> v;
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      v.push_back(line);
      line.clear();
    } else if (c != '\r') {
      line.push_back(c);
    }
  }
  if (!line.empty()) v.push_back(line);
  return v;
}

class PrepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    ASSERT_FALSE(streams_.path().empty());
  }

  std::string Path(const std::string& name) const { return dir_.file(name); }
  void Write(const std::string& name, const std::string& text) {
    tvx_test::WriteFile(Path(name), text);
  }

  // Converts in.nc holding text; out_name empty converts to the standard output.
  PrepResult Convert(const std::string& text, ConvertOptions o = ConvertOptions(),
                     const std::string& out_name = "") {
    Write("in.nc", text);
    o.input = Path("in.nc");
    o.output = out_name.empty() ? "-" : Path(out_name);
    return Run(o);
  }
  PrepResult Run(const ConvertOptions& o) {
    PrepResult r;
    std::FILE* report = Stream("report");
    std::FILE* out = Stream("out");
    if (report == nullptr || out == nullptr) {
      if (report != nullptr) std::fclose(report);
      if (out != nullptr) std::fclose(out);
      return r;
    }
    r.status = Convert_Program(o, report, out);
    r.report = prep_drain(report);
    r.out = prep_drain(out);
    return r;
  }
  PrepResult Check(const std::string& name) {
    PrepResult r;
    std::FILE* report = Stream("report");
    if (report == nullptr) return r;
    r.status = Check_Program(Path(name), false, report);
    r.report = prep_drain(report);
    return r;
  }
  // A fresh file for one of the tool's streams, in a directory of its own beside the scratch
  // directory. Not the runtime's temporary files: under Wine, test programs running side by
  // side can be handed the same name, and the second open fails.
  std::FILE* Stream(const std::string& name) {
    std::FILE* f = std::fopen(streams_.file(name).c_str(), "w+b");
    EXPECT_NE(f, nullptr) << "cannot make " << streams_.file(name);
    return f;
  }
  // The report's lines with the input's path taken off ("in.nc:3: ..." reads ":3: ...").
  std::vector<std::string> Report(const PrepResult& r, const std::string& name = "in.nc") const {
    std::vector<std::string> v;
    const std::string prefix = Path(name);
    for (std::string l : prep_lines(r.report)) {
      if (l.compare(0, prefix.size(), prefix) == 0) l = l.substr(prefix.size());
      v.push_back(l);
    }
    return v;
  }
  // The files in the scratch directory, other than the input.
  std::vector<std::string> Files() const {
    std::vector<std::string> v;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
      v.push_back(e.path().filename().string());
    std::sort(v.begin(), v.end());
    return v;
  }

  tvx_test::TempDir dir_;
  tvx_test::TempDir streams_;
};

inline bool prep_has_line(const std::vector<std::string>& lines, const std::string& want) {
  for (const std::string& l : lines)
    if (l == want) return true;
  return false;
}
