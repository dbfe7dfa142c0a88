// boardsim_start.h — the emulated board in a child process for the benchmarks: started with
// its log thrown away, its pseudo-terminal's path read from its first line of output.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

struct Board {
  pid_t pid = -1;
  std::string path;  // the board's pseudo-terminal, the port the program opens
  Board() = default;
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;
  ~Board() { Stop(); }

  // mode: "now" (replies at once) or "timed" (as the real board paces them).
  bool Start(const char* program, const char* mode) {
    int out[2];
    if (pipe(out) != 0) return false;
    pid = fork();
    if (pid < 0) {
      close(out[0]);
      close(out[1]);
      return false;
    }
    if (pid == 0) {
      dup2(out[1], 1);
      close(out[0]);
      close(out[1]);
      execl(program, "boardsim", "--mode", mode, "--log", "/dev/null", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    char c = 0;
    while (path.size() < 4096 && read(out[0], &c, 1) == 1 && c != '\n') path += c;
    close(out[0]);
    return !path.empty();
  }

  // SIGTERM, then waits for the board to go; a second call does nothing.
  void Stop() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }
};
