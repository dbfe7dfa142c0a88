// main_test.cpp — the layer's main(): the toolkit first, then WinMain; a clear word without a
// display.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct ProbeRun {
  int status;
  std::string out;
  std::string err;
};

std::string slurp(int fd) {
  std::string s;
  char buf[512];
  ssize_t n;
  while ((n = read(fd, buf, sizeof(buf))) > 0) s.append(buf, static_cast<size_t>(n));
  return s;
}

// Runs the probe with exactly the given environment.
ProbeRun run_probe(const std::vector<std::string>& env) {
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) return {-1, "", "pipe"};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(out[0]);
    close(err[0]);
    std::vector<char*> envp;
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(MAIN_PROBE_PATH), nullptr};
    execve(MAIN_PROBE_PATH, argv, envp.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  ProbeRun r;
  r.out = slurp(out[0]);
  r.err = slurp(err[0]);
  close(out[0]);
  close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::vector<std::string> base_env() {
  std::vector<std::string> env = {"HOME=/tmp", "XDG_RUNTIME_DIR=/tmp"};
  // Sanitizer settings of the test run go on to the probe.
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"})
    if (const char* v = std::getenv(name)) env.push_back(std::string(name) + "=" + v);
  return env;
}

TEST(Main, WithoutADisplaySaysHowToRunAndEnds) {
  std::vector<std::string> cases[] = {
      {},                                   // nothing set
      {"DISPLAY=:987"},                     // a display nobody serves
      {"WAYLAND_DISPLAY=no-such-wayland"},  // nor this one
  };
  for (const std::vector<std::string>& extra : cases) {
    std::vector<std::string> env = base_env();
    env.insert(env.end(), extra.begin(), extra.end());
    ProbeRun r = run_probe(env);
    SCOPED_TRACE(r.err);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");  // WinMain never ran
    EXPECT_NE(r.err.find("no display"), std::string::npos);
    EXPECT_NE(r.err.find("xvfb-run -a ./tarvex"), std::string::npos);
    EXPECT_NE(r.err.find("QT_QPA_PLATFORM=offscreen"), std::string::npos);
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1);  // one line
  }
}

TEST(Main, StartsTheToolkitAndReturnsWhatWinMainReturns) {
  std::vector<std::string> env = base_env();
  env.push_back("QT_QPA_PLATFORM=offscreen");
  ProbeRun r = run_probe(env);
  EXPECT_EQ(r.status, 7);
  EXPECT_EQ(r.out, "app=1 instance=1 prev=0 cmdline=[] show=1\n");
}

}  // namespace
