// boardsim_test.cpp — the boardsim program on a real pseudo-terminal: replies, log lines,
// the symlink and a clean end on SIGTERM and SIGINT.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int kWaitMs = 30000;  // generous bound for anything the test waits on

long long NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The 30 bytes of the X(+) jog from rest.
std::string JogGroup() {
  std::string g;
  g.append("i0/n");
  g.append("t7/n", 4).append(3, '\0');
  g.append("r0/n");
  g.append("s124000/n").append(6, '\0');
  return g;
}

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/boardsim_test_XXXXXX";
    const char* d = mkdtemp(tmpl);
    path_ = d != nullptr ? d : "";
  }
  ~TempDir() {
    if (path_.empty()) return;
    std::string cmd = "rm -rf '" + path_ + "'";
    int r = std::system(cmd.c_str());
    (void)r;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// One running boardsim with its stdout on a pipe.
class Board {
 public:
  explicit Board(const std::vector<std::string>& args) {
    int out[2];
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    posix_spawn_file_actions_addclose(&fa, out[1]);
    std::vector<std::string> all = {BOARDSIM_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, BOARDSIM_PATH, &fa, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    close(out[1]);
    out_ = out[0];
    fcntl(out_, F_SETFL, fcntl(out_, F_GETFL) | O_NONBLOCK);
  }

  ~Board() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
    if (pty_ >= 0) close(pty_);
  }

  bool started() const { return pid_ > 0 && out_ >= 0; }

  // Next line of the program's stdout, without its line feed; false when none comes.
  bool ReadLine(std::string* line, int wait_ms = kWaitMs) {
    long long end = NowMs() + wait_ms;
    for (;;) {
      size_t nl = pending_.find('\n');
      if (nl != std::string::npos) {
        *line = pending_.substr(0, nl);
        pending_.erase(0, nl + 1);
        return true;
      }
      long long left = end - NowMs();
      if (left <= 0) return false;
      pollfd p = {out_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left)) <= 0) return false;
      char buf[4096];
      ssize_t n = read(out_, buf, sizeof buf);
      if (n <= 0) return false;
      pending_.append(buf, static_cast<size_t>(n));
    }
  }

  // Reads log lines until one contains every given piece.
  bool AwaitLine(const std::vector<std::string>& pieces, std::string* found) {
    std::string line;
    while (ReadLine(&line)) {
      bool all = true;
      for (const std::string& p : pieces) all = all && line.find(p) != std::string::npos;
      if (all) {
        *found = line;
        return true;
      }
    }
    return false;
  }

  // Opens the board's device the way the host does: raw, 9600 8N1.
  bool OpenPty(const std::string& path) {
    pty_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (pty_ < 0) return false;
    termios t;
    if (tcgetattr(pty_, &t) != 0) return false;
    cfmakeraw(&t);
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    return tcsetattr(pty_, TCSANOW, &t) == 0;
  }

  bool Write(const std::string& bytes) {
    return write(pty_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }

  // Whatever the board writes back within wait_ms (stops at the first bytes).
  std::string ReadReply(int wait_ms) {
    pollfd p = {pty_, POLLIN, 0};
    if (poll(&p, 1, wait_ms) <= 0) return std::string();
    char buf[256];
    ssize_t n = read(pty_, buf, sizeof buf);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
  }

  // Sends the signal and returns the exit status, or -1 when it does not end normally.
  int Stop(int sig) {
    if (pid_ <= 0) return -1;
    kill(pid_, sig);
    long long end = NowMs() + kWaitMs;
    int status = 0;
    while (NowMs() < end) {
      pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      poll(nullptr, 0, 10);
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int pty_ = -1;
  std::string pending_;
};

TEST(BoardsimTest, ModeNowConfirmsEachAxisGroup) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::string link = dir.path() + "/board";
  Board b({"--mode", "now", "--link", link});
  ASSERT_TRUE(b.started());
  std::string path;
  ASSERT_TRUE(b.ReadLine(&path));
  EXPECT_EQ(path.rfind("/dev/pts/", 0), 0u) << path;
  char target[PATH_MAX] = {};
  ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
  EXPECT_EQ(path, target);

  ASSERT_TRUE(b.OpenPty(link));
  ASSERT_TRUE(b.Write(JogGroup()));
  std::string reply = b.ReadReply(kWaitMs);
  ASSERT_FALSE(reply.empty());
  EXPECT_EQ(reply[0], 'c');

  std::string line;
  ASSERT_TRUE(b.AwaitLine({"\"kind\":\"axis_group\""}, &line));
  for (const char* piece :
       {"{\"t_us\":", "\"axis\":0", "\"period\":7", "\"dir\":0", "\"steps\":124000",
        "\"check\":\"none\"", "\"raw\":\"69302f6e74372f6e000000"}) {
    EXPECT_NE(line.find(piece), std::string::npos) << piece << " in " << line;
  }
  ASSERT_TRUE(b.AwaitLine({"\"kind\":\"reply\"", "\"raw\":\"63\"", "\"written\":1"}, &line));

  EXPECT_EQ(b.Stop(SIGTERM), 0);
  struct stat st;
  EXPECT_NE(lstat(link.c_str(), &st), 0) << "the symlink outlived the board";
}

TEST(BoardsimTest, ModeNeverStaysSilentAndLogsWhatItReads) {
  Board b({"--mode", "never"});
  ASSERT_TRUE(b.started());
  std::string path;
  ASSERT_TRUE(b.ReadLine(&path));
  ASSERT_TRUE(b.OpenPty(path));

  ASSERT_TRUE(b.Write(JogGroup()));
  std::string line;
  ASSERT_TRUE(b.AwaitLine({"\"kind\":\"axis_group\""}, &line));
  EXPECT_EQ(b.ReadReply(300), "");

  // A wrong check byte is logged as bad, and a cut-off group comes out on the idle flush.
  ASSERT_TRUE(b.Write(std::string("\x06\x64\x01\x00\x01\x07\x0a", 7)));
  ASSERT_TRUE(b.AwaitLine({"\"name\":\"direction\"", "\"check\":\"bad\""}, &line));
  ASSERT_TRUE(b.Write(JogGroup().substr(0, 12)));
  ASSERT_TRUE(b.AwaitLine({"\"kind\":\"truncated\"", "\"name\":\"axis_group\""}, &line));
  EXPECT_EQ(b.ReadReply(100), "");

  EXPECT_EQ(b.Stop(SIGTERM), 0);
}

TEST(BoardsimTest, ModeTimedConfirmsAfterTheSegmentToALogFile) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::string log = dir.path() + "/board.jsonl";
  Board b({"--mode", "timed", "--cap-ms", "100", "--reply", "confirm\\r\\n", "--log", log});
  ASSERT_TRUE(b.started());
  std::string path;
  ASSERT_TRUE(b.ReadLine(&path));
  ASSERT_TRUE(b.OpenPty(path));
  ASSERT_TRUE(b.Write(JogGroup()));

  std::string reply;
  long long end = NowMs() + kWaitMs;
  while (reply.size() < 9 && NowMs() < end) reply += b.ReadReply(kWaitMs);
  EXPECT_EQ(reply, "confirm\r\n");
  EXPECT_EQ(b.Stop(SIGINT), 0);

  std::string extra;
  EXPECT_FALSE(b.ReadLine(&extra, 100)) << "stdout holds more than the path: " << extra;
  std::ifstream in(log);
  std::stringstream all;
  all << in.rdbuf();
  const std::string text = all.str();
  EXPECT_NE(text.find("\"kind\":\"axis_group\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"kind\":\"reply_scheduled\",\"segment_us\":100000"), std::string::npos)
      << text;
  EXPECT_NE(text.find("\"kind\":\"reply\",\"raw\":\"636f6e6669726d0d0a\""), std::string::npos)
      << text;
}

TEST(BoardsimTest, BadOptionsEndWithStatus2) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--mode", "sometimes"},
                                               {"--idle-ms", "0"},
                                               {"--bogus", "1"},
                                               {"--reply", "\\q"},
                                               {"--mode"}}) {
    Board b(args);
    ASSERT_TRUE(b.started());
    std::string line;
    EXPECT_FALSE(b.ReadLine(&line, kWaitMs)) << line;  // no path: it never started
    EXPECT_EQ(b.Stop(0), 2) << args[0];
  }
}

}  // namespace
