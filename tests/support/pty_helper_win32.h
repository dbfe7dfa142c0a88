// pty_helper_win32.h — the serial port pair of pty_helper.h on Windows: two COM ports that
// the Wine runner links to each other (a pair of pseudo-terminals on the Linux side).
//
// TARVEX_WINE_PORTS names the pairs the runner made, "A:B" separated by blanks or commas;
// COM<A> is the port the code under test opens, COM<B> the board's end that the test holds.
// Without the variable the pair is COM4:COM5. Header-only; for tests only.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

struct PtyPair {
  HANDLE master = INVALID_HANDLE_VALUE;  // the board's end: tests read and write it
  HANDLE slave = INVALID_HANDLE_VALUE;   // unused on Windows: the runner holds the devices
  std::string slave_path;                // "\\.\COM<A>", the port the code under test opens
};

// The board's port paired with `device` (0: the first pair), or 0 when there is none.
inline int pty_board_port(int device, int* device_out) {
  const char* pairs = std::getenv("TARVEX_WINE_PORTS");
  std::string s = pairs != nullptr && pairs[0] != '\0' ? pairs : "4:5";
  size_t at = 0;
  while (at < s.size()) {
    size_t end = s.find_first_of(" ,", at);
    if (end == std::string::npos) end = s.size();
    std::string pair = s.substr(at, end - at);
    size_t colon = pair.find(':');
    if (colon != std::string::npos) {
      int a = std::atoi(pair.substr(0, colon).c_str());
      int b = std::atoi(pair.substr(colon + 1).c_str());
      if (a > 0 && b > 0 && (device == 0 || device == a)) {
        *device_out = a;
        return b;
      }
    }
    at = end + 1;
  }
  return 0;
}

inline std::string pty_port_path(int n) {
  return "\\\\.\\COM" + std::to_string(n);
}

// Opens the board's end of the pair whose device is COM<device> (0: the first pair), empties
// both directions, and names the device in slave_path. False when the pair is not there.
inline bool pty_open(PtyPair* p, int device = 0) {
  int a = 0;
  int b = pty_board_port(device, &a);
  if (b == 0) return false;
  p->master = CreateFileA(pty_port_path(b).c_str(), GENERIC_READ | GENERIC_WRITE, 0, NULL,
                          OPEN_EXISTING, 0, NULL);
  if (p->master == INVALID_HANDLE_VALUE) return false;
  PurgeComm(p->master, PURGE_RXCLEAR | PURGE_TXCLEAR);
  p->slave_path = pty_port_path(a);
  return true;
}

inline int64_t pty_now_ms() {
  return static_cast<int64_t>(GetTickCount64());
}

// Reads until n bytes have come or timeout_ms has passed; returns what came.
inline std::string pty_read(HANDLE h, size_t n, int timeout_ms) {
  std::string out;
  if (h == INVALID_HANDLE_VALUE) return out;
  const int64_t deadline = pty_now_ms() + timeout_ms;
  for (int rounds = 0; out.size() < n && rounds < 100000; rounds++) {
    int64_t left = deadline - pty_now_ms();
    if (left <= 0) break;
    // Returns as soon as a byte is there, or after `left` ms with none.
    COMMTIMEOUTS t = {};
    t.ReadIntervalTimeout = MAXDWORD;
    t.ReadTotalTimeoutMultiplier = MAXDWORD;
    t.ReadTotalTimeoutConstant = static_cast<DWORD>(left);
    if (!SetCommTimeouts(h, &t)) break;
    char buf[512];
    DWORD want = static_cast<DWORD>(n - out.size() < sizeof buf ? n - out.size() : sizeof buf);
    DWORD got = 0;
    if (!ReadFile(h, buf, want, &got, NULL)) break;
    out.append(buf, got);
  }
  return out;
}

// Everything that arrives within quiet_ms of silence (at most max_bytes).
inline std::string pty_drain(HANDLE h, int quiet_ms = 50, size_t max_bytes = 65536) {
  std::string out;
  for (size_t i = 0; i <= max_bytes; i++) {
    std::string more = pty_read(h, 1, quiet_ms);
    if (more.empty() || out.size() >= max_bytes) break;
    out += more;
  }
  return out;
}

// Writes all of data within a second; false when it could not.
inline bool pty_write(HANDLE h, const std::string& data) {
  if (h == INVALID_HANDLE_VALUE) return false;
  COMMTIMEOUTS t = {};
  t.ReadIntervalTimeout = MAXDWORD;
  t.WriteTotalTimeoutConstant = 1000;
  SetCommTimeouts(h, &t);
  size_t done = 0;
  for (int rounds = 0; done < data.size() && rounds < 1000; rounds++) {
    DWORD wrote = 0;
    if (!WriteFile(h, data.data() + done, static_cast<DWORD>(data.size() - done), &wrote, NULL))
      return false;
    if (wrote == 0) return false;
    done += wrote;
  }
  return done == data.size();
}

inline void pty_close_slave(PtyPair* p) {
  p->slave = INVALID_HANDLE_VALUE;
}

inline void pty_close_master(PtyPair* p) {
  if (p->master != INVALID_HANDLE_VALUE) CloseHandle(p->master);
  p->master = INVALID_HANDLE_VALUE;
}

inline void pty_close(PtyPair* p) {
  pty_close_master(p);
  pty_close_slave(p);
}

// Closes the pair when the test leaves its scope. The default is the first pair the runner
// made; ScopedPty(n) takes the pair whose device is COM<n>.
struct ScopedPty {
  PtyPair pty;
  bool ok;
  ScopedPty() : ok(pty_open(&pty)) {}
  explicit ScopedPty(int device) : ok(pty_open(&pty, device)) {}
  ~ScopedPty() { pty_close(&pty); }
  ScopedPty(const ScopedPty&) = delete;
  ScopedPty& operator=(const ScopedPty&) = delete;
};
