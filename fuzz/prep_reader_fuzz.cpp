// prep_reader_fuzz.cpp — any bytes as a CAM program given to tarvex-prep: read, interpreted,
// stepped, written and proved. Whatever the input, the tool refuses it or writes a program that
// passes its own proof: a proof that fails would be the tool's fault. The same bytes checked
// with --check give a finding or none, never a file error, and every part written checks
// clean.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "check.h"
#include "convert.h"

static std::string fuzz_dir;

static void remove_fuzz_dir() {
  std::error_code ec;
  std::filesystem::remove_all(fuzz_dir, ec);
}

static const std::string& work_dir() {
  if (fuzz_dir.empty()) {
    char tmpl[] = "/tmp/prep_reader_fuzz.XXXXXX";
    if (mkdtemp(tmpl) == nullptr) abort();
    fuzz_dir = tmpl;
    atexit(remove_fuzz_dir);
  }
  return fuzz_dir;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte picks the options; the rest is the program.
  if (size == 0) return 0;
  const uint8_t pick = data[0];
  const std::string in = work_dir() + "/in.nc";
  FILE* f = fopen(in.c_str(), "wb");
  if (f == nullptr) abort();
  if (size > 1 && fwrite(data + 1, 1, size - 1, f) != size - 1) abort();
  fclose(f);

  ConvertOptions o;
  o.input = in;
  o.output = work_dir() + "/out.nc";
  o.tolerance = (pick & 3) == 0 ? 0 : (pick & 3) * 0.05;
  o.machine_inch = (pick & 4) != 0;
  o.crlf = (pick & 8) == 0;
  FILE* report = tmpfile();
  if (report == nullptr) abort();
  const int status = Convert_Program(o, report, stdout);
  if (status < 0 || status > 2) abort();
  // The report names no fault of the tool's own.
  rewind(report);
  char line[4096];
  while (fgets(line, sizeof line, report) != nullptr) {
    if (strstr(line, "a fault of tarvex-prep") != nullptr) abort();
  }
  fclose(report);

  FILE* sink = fopen("/dev/null", "w");
  if (sink == nullptr) abort();
  const int found = Check_Program(in, false, sink);
  if (found != 0 && found != 1) abort();
  if (status == 0) {
    // One part as out.nc, or several as out-1.nc, out-2.nc ...
    std::error_code exists;
    const bool one = std::filesystem::exists(o.output, exists);
    for (int k = one ? 0 : 1;; k++) {
      const std::string part = k == 0 ? o.output : Part_Name(o.output, k);
      if (!std::filesystem::exists(part, exists)) {
        if (k <= 1) abort();  // written, yet no file
        break;
      }
      if (Check_Program(part, true, sink) != 0) abort();
      if (k == 0) break;
    }
  }
  fclose(sink);
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(work_dir(), ec)) {
    if (e.path().filename() != "in.nc") std::filesystem::remove(e.path(), ec);
  }
  return 0;
}
