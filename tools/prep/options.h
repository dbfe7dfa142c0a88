// options.h — tarvex-prep's command line.
#pragma once
#include <string>
#include <vector>

#include "convert.h"

struct Options {
  bool help = false;
  bool version = false;
  bool check = false;  // --check FILE
  ConvertOptions convert;
};

// Reads argv; false with the reason for a usage error.
bool Parse_Options(const std::vector<std::string>& args, Options* o, std::string* why);
// The --help text.
const char* Usage_Text();
