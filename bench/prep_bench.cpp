// prep_bench.cpp — tarvex-prep on a 1,000,000-line drill program (13.7 MB, as PCB CAM writes
// one: a rapid to each hole, a plunge at the feed, a retract): the whole conversion, its proof
// through the program's reader, sequencer, planner and axis rule included. Reported as lines
// and megabytes a second and the process's peak memory; never asserted.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "check.h"
#include "convert.h"

namespace {

const long kLines = 1000000;

struct Program {
  std::string dir, input, output;
  long long bytes = 0;
};

// A coordinate as CAM writes it: two decimals at most, no trailing zeros.
std::string Number(double v) {
  char t[32];
  std::snprintf(t, sizeof t, "%.2f", v);
  std::string s = t;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

// The drill program: 333,333 holes on a 2.54 mm grid, CR LF.
const Program& Drill_Program() {
  static Program p;
  if (!p.input.empty()) return p;
  char tmpl[] = "/tmp/prep_bench.XXXXXX";
  if (mkdtemp(tmpl) == nullptr) std::abort();
  p.dir = tmpl;
  p.input = p.dir + "/drill.nc";
  p.output = p.dir + "/drill.tvx.nc";
  std::FILE* f = std::fopen(p.input.c_str(), "wb");
  if (f == nullptr) std::abort();
  long lines = 0;
  lines += std::fprintf(f, "G21 G90\r\n") > 0;
  for (long i = 0; lines + 3 <= kLines - 1; i++) {
    const double x = 2.54 * static_cast<double>(i % 200 + 20);
    const double y = 2.54 * static_cast<double>(i / 200 % 200 + 20);
    std::fprintf(f, "G0 X%s Y%s\r\nG1 Z-1.8 F100\r\nG0 Z1\r\n", Number(x).c_str(),
                 Number(y).c_str());
    lines += 3;
  }
  while (lines < kLines - 1) lines += std::fprintf(f, "G0 Z1\r\n") > 0;
  std::fprintf(f, "M2\r\n");
  p.bytes = std::ftell(f);
  std::fclose(f);
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(Drill_Program().dir, ec);
  });
  return p;
}

// The conversion of the drill program, quiet; false when it is not written.
bool Convert_Drill(const Program& p, std::FILE* sink) {
  ConvertOptions o;
  o.input = p.input;
  o.output = p.output;
  o.quiet = true;
  return Convert_Program(o, sink, sink) == 0;
}

double Peak_Memory_Mb() {
  struct rusage u;
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024.0;  // kilobytes on Linux
}

void BM_ConvertDrillProgram(benchmark::State& state) {
  const Program& p = Drill_Program();
  std::FILE* sink = std::fopen("/dev/null", "w");
  for (auto _ : state) {
    if (!Convert_Drill(p, sink)) state.SkipWithError("not converted");
  }
  std::fclose(sink);
  state.counters["lines/s"] = benchmark::Counter(static_cast<double>(kLines),
                                                 benchmark::Counter::kIsIterationInvariantRate);
  state.counters["MB/s"] = benchmark::Counter(static_cast<double>(p.bytes) / 1e6,
                                              benchmark::Counter::kIsIterationInvariantRate);
  state.counters["input MB"] = static_cast<double>(p.bytes) / 1e6;
  state.counters["peak MB"] = Peak_Memory_Mb();
}
BENCHMARK(BM_ConvertDrillProgram)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// --check of the converted program: the program's reader and sequencer over every block.
void BM_CheckConvertedProgram(benchmark::State& state) {
  const Program& p = Drill_Program();
  std::FILE* sink = std::fopen("/dev/null", "w");
  if (!Convert_Drill(p, sink)) state.SkipWithError("not converted");
  for (auto _ : state) {
    if (Check_Program(p.output, true, sink) != 0) state.SkipWithError("not clean");
  }
  std::fclose(sink);
  state.counters["peak MB"] = Peak_Memory_Mb();
}
BENCHMARK(BM_CheckConvertedProgram)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
