// main.cpp — tarvex-prep: converts CAM software's G-code into tarvex's program format, and
// checks any program against what the machine will really do.
#include <cstdio>
#include <string>
#include <vector>

#include "check.h"
#include "console.h"
#include "convert.h"
#include "options.h"

static const char kVersion[] = "tarvex-prep 1.0";

int main(int argc, char** argv) {
  tvx_binary_streams();
  std::vector<std::string> args(argv + 1, argv + argc);
  Options o;
  std::string why;
  if (!Parse_Options(args, &o, &why)) {
    std::fprintf(stderr, "tarvex-prep: %s\n%s", why.c_str(), "try tarvex-prep --help\n");
    return 2;
  }
  if (o.help) {
    std::fputs(Usage_Text(), stdout);
    return 0;
  }
  if (o.version) {
    std::printf("%s\n", kVersion);
    return 0;
  }
  if (o.check) return Check_Program(o.convert.input, o.convert.quiet, stderr);
  return Convert_Program(o.convert, stderr, stdout);
}
