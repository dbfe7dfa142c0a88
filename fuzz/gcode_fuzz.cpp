// gcode_fuzz.cpp — any bytes as a program file, read block by block to its end by the
// run's reader and the debug key's, as the sequencer and the debug key read a program.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "gpas.h"

static std::string fuzz_dir;

static void remove_fuzz_dir() {
  std::error_code ec;
  std::filesystem::remove_all(fuzz_dir, ec);
}

// One directory per fuzzing process, made at the first input and removed at exit.
static const std::string& program_path() {
  static std::string path;
  if (path.empty()) {
    char tmpl[] = "/tmp/gcode_fuzz.XXXXXX";
    if (mkdtemp(tmpl) == nullptr) abort();
    fuzz_dir = tmpl;
    atexit(remove_fuzz_dir);
    path = fuzz_dir + "/prog.nc";
  }
  return path;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = program_path();
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) abort();
  if (size > 0 && fwrite(data, 1, size, f) != size) abort();
  fclose(f);

  static GcodeData gd;
  static Coord co;
  static Ui ui;
  static STR pane;
  memset(&gd, 0, sizeof gd);
  memset(&co, 0, sizeof co);
  memset(&ui, 0, sizeof ui);
  memset(&pane, 0, sizeof pane);

  gd.hFile = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (gd.hFile == INVALID_HANDLE_VALUE) abort();
  gd.fpfinal = GetFileSize(gd.hFile, nullptr);
  if (gd.fpfinal != size) abort();

  // Every read moves fp on by at least one byte, so within size + 2 reads it is past the
  // end. A last block without a line end can carry fp over the end test's three bytes;
  // then close stays 0, and the reads past the end find nothing.
  const size_t bound = size + 2;
  for (size_t reads = 0; gd.close != 1 && reads < bound; reads++) {
    const uint32_t before = gd.fp;
    int held;
    if (reads % 2 == 0)
      held = Gcode_Parcing(&gd, &co, nullptr, &pane);
    else
      held = GPas(&gd, &co, &ui, nullptr, &pane);
    if (gd.fp <= before) abort();
    if (before >= gd.fpfinal && held != 0) abort();
    if (gd.nG < 0 || gd.nG > nGMax) abort();
    if (pane.head < 0 || pane.head > StrMax) abort();
    for (int i = 0; i < pane.head; i++)
      if (memchr(pane.Str[i], 0, sizeof pane.Str[i]) == nullptr) abort();
  }
  if (gd.close != 1 && gd.fp < gd.fpfinal + 2) abort();

  CloseHandle(gd.hFile);
  return 0;
}
