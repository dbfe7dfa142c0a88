// convert.h — standard G-code into the program format: interpreted, stepped, written, proved.
#pragma once
#include <cstdio>
#include <string>

struct ConvertOptions {
  std::string input;
  std::string output;    // empty: INPUT with its extension replaced by ".tvx.nc"; "-": stdout
  double tolerance = 0;  // machine units a cutting move may leave its true path
  bool machine_inch = false;
  bool crlf = true;    // else the generator's form: a blank and LF
  bool quiet = false;  // no report, only the refusals and errors
};

// Converts; returns the exit status: 0 written, 1 refused (every reason as INPUT:LINE:
// reason), 2 a file error. Reports go to report, a converted program to out for "-o -".
int Convert_Program(const ConvertOptions& o, std::FILE* report, std::FILE* out);

// The output's name: INPUT with its extension replaced by ".tvx.nc".
std::string Default_Output(const std::string& input);
// The name of part k (1, 2 ...) of a program written to output: "-k" before its extension.
std::string Part_Name(const std::string& output, int k);
