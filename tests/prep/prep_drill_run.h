// prep_drill_run.h — the drill program that the end-to-end suites of both platforms convert
// and run on the real program, and what they take from the converter's report of it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

// A PCB's three holes as a drill post-processor writes them, to be converted as "drill.nc".
constexpr const char kDrillProgram[] =
    "G21 G90 G17\n(a PCB's three holes)\nG0 Z3\nS10000 M3\n"
    "G99 G81 X2.54 Y2.54 R1 Z-1.2 F300\nX5.08\nY5.08\nG80\nG0 Z3\nM5\nM30\n";

// Where the converter says the machine ends, and the run time it reports, in ticks (-1 when
// the report gives none).
struct DrillReport {
  double end[3] = {0, 0, 0};
  long long ticks = -1;
};

inline DrillReport Read_Drill_Report(const std::string& report) {
  DrillReport r;
  std::istringstream lines(report);
  std::string line;
  while (std::getline(lines, line)) {
    std::sscanf(line.c_str(), "drill.nc: the machine ends at X %lf Y %lf Z %lf", &r.end[0],
                &r.end[1], &r.end[2]);
    const size_t at = line.find("s (");
    if (line.rfind("drill.nc: run time ", 0) == 0 && at != std::string::npos)
      r.ticks = std::atoll(line.c_str() + at + 3);
  }
  return r;
}
