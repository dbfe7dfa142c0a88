// main.cpp — boardsim: the emulated board on a pseudo-terminal. Reads what the host
// writes, logs every decoded item as one JSON line and confirms axis groups.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "decoder.h"
#include "reply.h"

namespace {

using boardsim::AxisGroup;
using boardsim::ConfirmQueue;
using boardsim::Decoder;
using boardsim::Item;
using boardsim::ItemKind;
using boardsim::ReplyMode;

struct Options {
  ReplyMode mode = ReplyMode::Now;
  const char* link = nullptr;  // symlink to the slave device, or none
  const char* log = nullptr;   // JSON log file, or stdout
  std::string reply = "c";     // bytes of one confirmation
  long long idle_us = 200000;  // quiet time that flushes a partial item, µs
  long long unit_us = boardsim::kDefaultUnitUs;
  long long cap_us = boardsim::kDefaultCapUs;
};

const char kUsage[] =
    "usage: boardsim [--mode now|timed|never] [--link PATH] [--log FILE]\n"
    "                [--reply TEXT] [--idle-ms N] [--unit-us N] [--cap-ms N]\n"
    "Prints the pseudo-terminal's slave path as the first line of stdout, then one\n"
    "JSON line per decoded item (to --log FILE instead when given).\n";

int g_signal_pipe[2] = {-1, -1};  // written by the signal handler, read by the loop

void OnSignal(int) {
  int saved = errno;
  char b = 1;
  ssize_t r = write(g_signal_pipe[1], &b, 1);  // a full pipe already holds a wake-up
  (void)r;
  errno = saved;
}

long long NowUs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000000LL + ts.tv_nsec / 1000;
}

bool ParseNumber(const char* text, long long lo, long long hi, long long* out) {
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || v < lo || v > hi) return false;
  *out = v;
  return true;
}

// Returns 0 when the options are sound, else the exit status to end with.
int ParseOptions(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return -1;
    }
    static const char* const kValued[] = {"--mode",    "--link",    "--log",   "--reply",
                                          "--idle-ms", "--unit-us", "--cap-ms"};
    bool known = false;
    for (const char* k : kValued) known = known || a == k;
    if (!known) {
      std::fprintf(stderr, "boardsim: unknown option %s\n%s", argv[i], kUsage);
      return 2;
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr, "boardsim: %s needs a value\n%s", argv[i], kUsage);
      return 2;
    }
    const char* v = argv[++i];
    long long n = 0;
    bool ok = true;
    if (a == "--mode") {
      ok = boardsim::ParseReplyMode(v, &o->mode);
    } else if (a == "--link") {
      o->link = v;
    } else if (a == "--log") {
      o->log = v;
    } else if (a == "--reply") {
      ok = boardsim::UnescapeReplyText(v, &o->reply) && !o->reply.empty();
    } else if (a == "--idle-ms") {
      ok = ParseNumber(v, 1, 60000, &n);
      o->idle_us = n * 1000;
    } else if (a == "--unit-us") {
      ok = ParseNumber(v, 0, 1000000, &n);
      o->unit_us = n;
    } else {  // --cap-ms
      ok = ParseNumber(v, 0, 3600000, &n);
      o->cap_us = n * 1000;
    }
    if (!ok) {
      std::fprintf(stderr, "boardsim: bad value for %s: %s\n%s", a.c_str(), v, kUsage);
      return 2;
    }
  }
  return 0;
}

// The slave end as the host sets it: 9600 baud, 8 data bits, no parity, one stop bit,
// raw, no flow control.
void SetLine(int fd) {
  termios t;
  if (tcgetattr(fd, &t) != 0) return;
  cfmakeraw(&t);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
  t.c_cflag |= CS8 | CLOCAL | CREAD;
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  cfsetispeed(&t, B9600);
  cfsetospeed(&t, B9600);
  tcsetattr(fd, TCSANOW, &t);
}

void SetFlags(int fd, bool nonblock) {
  int fl = fcntl(fd, F_GETFL);
  if (fl >= 0 && nonblock) fcntl(fd, F_SETFL, fl | O_NONBLOCK);
  int fd_fl = fcntl(fd, F_GETFD);
  if (fd_fl >= 0) fcntl(fd, F_SETFD, fd_fl | FD_CLOEXEC);
}

class Board {
 public:
  Board(const Options& o, int master, FILE* log, long long start_us)
      : o_(o), master_(master), log_(log), start_us_(start_us) {}

  long long Now() const { return NowUs() - start_us_; }

  void Received(const uint8_t* data, size_t n) {
    last_rx_us_ = Now();
    std::vector<Item> items;
    decoder_.Feed(data, n, last_rx_us_, &items);
    Handle(items);
  }

  // Flushes a partial item once the line has been quiet for the idle time, and sends the
  // timed confirmations that have fallen due.
  void Tick() {
    long long now = Now();
    if (decoder_.Pending() && now - last_rx_us_ >= o_.idle_us) FlushDecoder();
    size_t due = queue_.TakeDue(now);
    for (size_t i = 0; i < due; i++) Reply();
  }

  void FlushDecoder() {
    std::vector<Item> items;
    decoder_.Flush(&items);
    Handle(items);
  }

  // Milliseconds poll may sleep before Tick has work; -1 for no limit.
  int PollTimeoutMs() const {
    long long deadline = -1;
    if (decoder_.Pending()) deadline = last_rx_us_ + o_.idle_us;
    if (!queue_.Empty() && (deadline < 0 || queue_.NextDue() < deadline)) {
      deadline = queue_.NextDue();
    }
    if (deadline < 0) return -1;
    long long wait_us = deadline - Now();
    if (wait_us <= 0) return 0;
    long long ms = (wait_us + 999) / 1000;
    return ms > 60000 ? 60000 : static_cast<int>(ms);
  }

 private:
  void Log(const std::string& line) {
    std::fputs(line.c_str(), log_);
    std::fputc('\n', log_);
    std::fflush(log_);
  }

  void Handle(const std::vector<Item>& items) {
    for (const Item& item : items) {
      Log(boardsim::FormatItemJson(item));
      if (item.kind == ItemKind::AxisGroup) Confirm(item.group);
    }
  }

  void Confirm(const AxisGroup& group) {
    if (o_.mode == ReplyMode::Never) return;
    if (o_.mode == ReplyMode::Now) {
      Reply();
      return;
    }
    long long now = Now();
    long long segment_us = boardsim::SegmentTimeUs(group, o_.unit_us, o_.cap_us);
    long long due_us = 0;
    if (!queue_.Add(now, segment_us, &due_us)) {
      Log("{\"t_us\":" + std::to_string(now) + ",\"kind\":\"reply_dropped\"}");
      return;
    }
    Log("{\"t_us\":" + std::to_string(now) + ",\"kind\":\"reply_scheduled\",\"segment_us\":" +
        std::to_string(segment_us) + ",\"due_us\":" + std::to_string(due_us) + "}");
  }

  // Writes one confirmation. The master is non-blocking: with nobody reading the slave
  // a full queue drops the reply rather than stalling the board.
  void Reply() {
    ssize_t w = write(master_, o_.reply.data(), o_.reply.size());
    long long written = w > 0 ? w : 0;
    std::vector<uint8_t> bytes(o_.reply.begin(), o_.reply.end());
    Log("{\"t_us\":" + std::to_string(Now()) + ",\"kind\":\"reply\",\"raw\":\"" +
        boardsim::HexString(bytes) + "\",\"written\":" + std::to_string(written) + "}");
  }

  const Options& o_;
  int master_;
  FILE* log_;
  long long start_us_;
  long long last_rx_us_ = 0;  // µs since start
  Decoder decoder_;
  ConfirmQueue queue_;
};

// Removes the link only while it still points at this run's device.
void RemoveLink(const char* link, const std::string& target) {
  char buf[PATH_MAX];
  ssize_t n = readlink(link, buf, sizeof buf - 1);
  if (n < 0) return;
  buf[n] = '\0';
  if (target == buf) unlink(link);
}

int MakeLink(const char* link, const std::string& target) {
  struct stat st;
  if (lstat(link, &st) == 0) {
    if (!S_ISLNK(st.st_mode)) {
      std::fprintf(stderr, "boardsim: %s exists and is not a symlink\n", link);
      return 1;
    }
    unlink(link);  // left by an earlier run that did not end cleanly
  }
  if (symlink(target.c_str(), link) != 0) {
    std::fprintf(stderr, "boardsim: symlink %s: %s\n", link, std::strerror(errno));
    return 1;
  }
  return 0;
}

int Run(const Options& o) {
  long long start_us = NowUs();
  if (pipe(g_signal_pipe) != 0) {
    std::perror("boardsim: pipe");
    return 1;
  }
  SetFlags(g_signal_pipe[0], true);
  SetFlags(g_signal_pipe[1], true);
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);  // a closed log reader must not end the board

  int master = -1;
  int slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
    std::perror("boardsim: openpty");
    return 1;
  }
  char name[PATH_MAX];
  if (ttyname_r(slave, name, sizeof name) != 0) {
    std::perror("boardsim: ttyname");
    return 1;
  }
  const std::string path = name;
  // The slave stays open here too, so the master reads no hang-up while the host is
  // between opens, and the line settings persist.
  SetLine(slave);
  SetLine(master);
  SetFlags(master, true);
  SetFlags(slave, false);

  FILE* log = stdout;
  if (o.log != nullptr) {
    log = std::fopen(o.log, "w");
    if (log == nullptr) {
      std::fprintf(stderr, "boardsim: %s: %s\n", o.log, std::strerror(errno));
      return 1;
    }
  }
  if (o.link != nullptr && MakeLink(o.link, path) != 0) return 1;

  std::printf("%s\n", path.c_str());
  std::fflush(stdout);

  Board board(o, master, log, start_us);
  bool master_gone = false;  // the master reported a hang-up; only waits now
  uint8_t buf[4096];
  for (;;) {
    pollfd fds[2] = {{g_signal_pipe[0], POLLIN, 0}, {master, POLLIN, 0}};
    int timeout = board.PollTimeoutMs();
    if (master_gone && (timeout < 0 || timeout > 100)) timeout = 100;
    int r = poll(fds, master_gone ? 1 : 2, timeout);
    if (r < 0 && errno != EINTR) {
      std::perror("boardsim: poll");
      break;
    }
    if (r > 0 && (fds[0].revents & POLLIN) != 0) break;
    master_gone = false;
    if (r > 0 && fds[1].revents != 0) {
      ssize_t n = read(master, buf, sizeof buf);
      if (n > 0) {
        board.Received(buf, static_cast<size_t>(n));
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        master_gone = true;  // retry after a pause instead of spinning on the error
      }
    }
    board.Tick();
  }

  board.FlushDecoder();
  if (o.link != nullptr) RemoveLink(o.link, path);
  if (log != stdout) std::fclose(log);
  close(slave);
  close(master);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  int status = ParseOptions(argc, argv, &o);
  if (status != 0) return status < 0 ? 0 : status;
  return Run(o);
}
