// prep_e2e_test.cpp — a drill program converted by tarvex-prep runs to its end on the real
// program against the emulated board: the position saved at the end is the converter's last
// point, the board stands where the window says, and the run takes the time reported.
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine_run.h"
#include "prep_drill_run.h"

#ifndef PREP_PATH
#error "PREP_PATH must name the tarvex-prep program"
#endif

namespace {

std::string Read_All(const std::string& name) {
  std::ifstream f(name, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Runs tarvex-prep on in, writing out; its exit status, its report in *report.
int Run_Prep(const std::string& in, const std::string& out, std::string* report) {
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    FILE* err = std::freopen("prep.err", "wb", stderr);
    if (err == nullptr) _exit(126);
    execl(PREP_PATH, "tarvex-prep", in.c_str(), "-o", out.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  *report = Read_All("prep.err");
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class PrepRun : public EngineRunTest {};

TEST_F(PrepRun, ConvertedDrillProgramRunsAsReported) {
  op_write_file("drill.nc", kDrillProgram);
  std::string report;
  ASSERT_EQ(Run_Prep("drill.nc", "test.txt", &report), 0) << report;
  const DrillReport converted = Read_Drill_Report(report);
  const double* end = converted.end;
  const long long ticks = converted.ticks;
  ASSERT_GT(ticks, 100) << report;

  // The Origin leaves the machine at zero, as the instances start; then the fixed program
  // opened and run as typed.
  Connect("now");
  Open();
  Type("run\r");
  ASSERT_TRUE(Tick_Until_Complete(120)) << "the run did not complete";
  Sleep(300);  // the board logs what it has received
  board_.Stop();

  EXPECT_EQ(op_count(opr_, "No Confirm"), 0);
  EXPECT_EQ(op_count(data_, "forward"), 0);
  // The board's own sum of what it was sent is where the window stands.
  long long steps[3] = {0, 0, 0};
  for (const Group& g : Logged_Groups(log_)) {
    ASSERT_TRUE(g.axis >= 0 && g.axis < 3);
    steps[g.axis] += (g.dir == 0 ? 1 : -1) * 5 * g.steps;
  }
  EXPECT_NEAR(Point.x0, steps[0] / 400.0, 1e-9);
  EXPECT_NEAR(Point.y0, steps[1] / 400.0, 1e-9);
  EXPECT_NEAR(Point.z0, steps[2] / 400.0, 1e-9);
  // The position saved at the end is the converter's last point.
  const std::string range = Read_All("range.txt");
  ASSERT_EQ(range.size(), 88u);
  double saved[3];
  std::memcpy(saved, range.data(), sizeof saved);
  for (int i = 0; i < 3; i++) EXPECT_NEAR(saved[i], end[i], 1e-9) << "axis " << i;
  // The run clock against the converter's run time: within 5 %.
  const double reported = ticks * 0.01;
  std::printf("run clock %.2f s, reported %.2f s\n", GD.Time, reported);
  EXPECT_NEAR(GD.Time, reported, 0.05 * reported) << report;
}

}  // namespace
