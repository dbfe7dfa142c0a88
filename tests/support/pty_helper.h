// pty_helper.h — a pseudo-terminal pair for tests that check serial traffic.
//
// Usage:
//   PtyPair pty;
//   ASSERT_TRUE(pty_open(&pty));                 // master raw, slave path in pty.slave_path
//   setenv("TARVEX_COM4", pty.slave_path.c_str(), 1);   // "\\.\COM4" now opens the slave
//   ... the code under test writes to the port ...
//   std::string got = pty_read(pty.master, 12, 500);    // up to 12 bytes within 500 ms
//   pty_write(pty.master, "c\n");                       // a reply from the board's side
//   pty_close(&pty);
//
// The pair keeps its own slave fd open (pty.slave) so that the master stays usable while the
// code under test opens and closes the slave; close it with pty_close_slave() to make the
// master see a hang-up. Header-only, POSIX; for tests only.
//
// On Windows the same calls work on a pair of serial ports that the Wine runner links
// (tests/wine/wine-run --ports "A:B"): the code under test opens COM<A> ("slave_path"), the
// pair's "master" is a handle on COM<B>, the board's end. The runner keeps both devices open
// for the whole run, so closing a side makes no hang-up there.
#pragma once

#ifdef _WIN32
#include "pty_helper_win32.h"
#else

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>

struct PtyPair {
  int master = -1;         // the board's end: tests read and write it
  int slave = -1;          // kept open by the pair itself
  std::string slave_path;  // the device path the code under test opens
};

// Opens a pair, sets the line raw (no echo, no CR/LF translation, 8 bits) and the master
// non-blocking. False when no pty could be had.
inline bool pty_open(PtyPair* p) {
  char name[256] = {0};
  if (openpty(&p->master, &p->slave, name, nullptr, nullptr) != 0) return false;
  struct termios t;
  if (tcgetattr(p->master, &t) == 0) {
    cfmakeraw(&t);
    tcsetattr(p->master, TCSANOW, &t);
  }
  int fl = fcntl(p->master, F_GETFL);
  if (fl >= 0) fcntl(p->master, F_SETFL, fl | O_NONBLOCK);
  fcntl(p->master, F_SETFD, FD_CLOEXEC);
  fcntl(p->slave, F_SETFD, FD_CLOEXEC);
  p->slave_path = name;
  return true;
}

inline int64_t pty_now_ms() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Reads from fd until n bytes have come or timeout_ms has passed; returns what came (fewer
// bytes on timeout or when the other side has gone).
inline std::string pty_read(int fd, size_t n, int timeout_ms) {
  std::string out;
  const int64_t deadline = pty_now_ms() + timeout_ms;
  while (out.size() < n) {
    int64_t left = deadline - pty_now_ms();
    if (left < 0) left = 0;
    struct pollfd pf = {fd, POLLIN, 0};
    int r = poll(&pf, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    char buf[512];
    size_t want = n - out.size() < sizeof buf ? n - out.size() : sizeof buf;
    ssize_t got = read(fd, buf, want);
    if (got > 0) {
      out.append(buf, static_cast<size_t>(got));
      continue;
    }
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    break;  // EOF or EIO: the other side has gone
  }
  return out;
}

// Everything that arrives within quiet_ms of silence (at most max_bytes).
inline std::string pty_drain(int fd, int quiet_ms = 50, size_t max_bytes = 65536) {
  std::string out;
  for (;;) {
    std::string more = pty_read(fd, 1, quiet_ms);
    if (more.empty() || out.size() >= max_bytes) break;
    out += more;
  }
  return out;
}

// Writes all of data (waiting for room); false if the other side has gone.
inline bool pty_write(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t r = write(fd, data.data() + done, data.size() - done);
    if (r > 0) {
      done += static_cast<size_t>(r);
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && errno == EAGAIN) {
      struct pollfd pf = {fd, POLLOUT, 0};
      if (poll(&pf, 1, 1000) <= 0) return false;
      continue;
    }
    return false;
  }
  return true;
}

inline void pty_close_slave(PtyPair* p) {
  if (p->slave >= 0) close(p->slave);
  p->slave = -1;
}

inline void pty_close_master(PtyPair* p) {
  if (p->master >= 0) close(p->master);
  p->master = -1;
}

inline void pty_close(PtyPair* p) {
  pty_close_master(p);
  pty_close_slave(p);
}

// Closes the pair when the test leaves its scope.
struct ScopedPty {
  PtyPair pty;
  bool ok;
  ScopedPty() : ok(pty_open(&pty)) {}
  ~ScopedPty() { pty_close(&pty); }
  ScopedPty(const ScopedPty&) = delete;
  ScopedPty& operator=(const ScopedPty&) = delete;
};

#endif  // _WIN32
