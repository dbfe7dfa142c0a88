// serial.cpp — serial ports: the device path, exclusive open, line settings, timed I/O.
#include "kobject.h"

#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace {

#define TVX_DTR_CONTROL_HANDSHAKE 0x02
#define TVX_RTS_CONTROL_HANDSHAKE 0x02
#define TVX_RTS_CONTROL_TOGGLE 0x03

// "COMn" with n in decimal without sign or leading zero; false for anything else.
bool parse_com(const char* device, long* port) {
  if ((device[0] | 0x20) != 'c' || (device[1] | 0x20) != 'o' || (device[2] | 0x20) != 'm')
    return false;
  const char* d = device + 3;
  if (*d < '0' || *d > '9') return false;
  if (d[0] == '0' && d[1] != '\0') return false;
  long n = 0;
  for (; *d != '\0'; d++) {
    if (*d < '0' || *d > '9') return false;
    int digit = *d - '0';
    if (n > (INT_MAX - digit) / 10) return false;
    n = n * 10 + digit;
  }
  *port = n;
  return true;
}

// Where COMn lives: $TARVEX_COMn, else /dev/ttyS<n-1>. Empty when there is none.
std::string device_path(long port) {
  char name[32];
  snprintf(name, sizeof name, "TARVEX_COM%ld", port);
  const char* env = getenv(name);
  if (env != nullptr && env[0] != '\0') return env;
  if (port < 1) return std::string();
  char path[32];
  snprintf(path, sizeof path, "/dev/ttyS%ld", port - 1);
  return path;
}

// A port whose far side is gone: the pty's master closed, the adapter unplugged.
void set_gone(int errnum) {
  tvx_set_error(ERROR_DEVICE_NOT_CONNECTED, errnum);
}

// Polls fd for events until the deadline (ms on tvx_now_ms; -1 = none). Returns revents,
// 0 when the deadline passed, -1 on a failed poll (errno set).
int wait_fd(int fd, short events, int64_t deadline) {
  for (;;) {
    int timeout = -1;
    if (deadline >= 0) {
      int64_t left = deadline - tvx_now_ms();
      if (left <= 0) left = 0;
      timeout = left > INT_MAX ? INT_MAX : static_cast<int>(left);
    }
    struct pollfd p = {fd, events, 0};
    int r = poll(&p, 1, timeout);
    if (r > 0) return p.revents;
    if (r == 0) {
      if (deadline < 0 || tvx_now_ms() >= deadline) return 0;
      continue;  // woke early (clock granularity): wait for the rest
    }
    if (errno != EINTR) return -1;
  }
}

std::shared_ptr<KObject> serial_of(HANDLE h) {
  std::shared_ptr<KObject> obj = tvx_handle_get(h);
  if (obj && obj->kind != KKind::serial) {
    SetLastError(obj->kind == KKind::file ? TVX_ERROR_INVALID_FUNCTION : ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return obj;
}

struct Baud {
  DWORD rate;    // bits per second
  speed_t code;  // termios speed
};
const Baud kBauds[] = {{50, B50},         {75, B75},         {110, B110},        {134, B134},
                       {150, B150},       {200, B200},       {300, B300},        {600, B600},
                       {1200, B1200},     {1800, B1800},     {2400, B2400},      {4800, B4800},
                       {9600, B9600},     {19200, B19200},   {38400, B38400},    {57600, B57600},
                       {115200, B115200}, {230400, B230400}, {460800, B460800},  {500000, B500000},
                       {576000, B576000}, {921600, B921600}, {1000000, B1000000}};

bool speed_of(DWORD rate, speed_t* code) {
  for (const Baud& b : kBauds)
    if (b.rate == rate) {
      *code = b.code;
      return true;
    }
  return false;
}

DWORD rate_of(speed_t code) {
  for (const Baud& b : kBauds)
    if (b.code == code) return b.rate;
  return 0;
}

// Asks for a modem line; a pty has none, which is no failure.
bool set_line(int fd, int bit, bool on) {
  int bits = bit;
  if (ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &bits) == 0) return true;
  return errno == EINVAL || errno == ENOTTY;
}

}  // namespace

HANDLE tvx_serial_open(const char* device, DWORD access) {
  (void)access;  // a port is always opened for both directions
  long port = 0;
  if (!parse_com(device, &port)) {
    tvx_set_error(ERROR_FILE_NOT_FOUND, ENOENT);
    return INVALID_HANDLE_VALUE;
  }
  std::string path = device_path(port);
  if (path.empty()) {
    tvx_set_error(ERROR_FILE_NOT_FOUND, ENOENT);
    return INVALID_HANDLE_VALUE;
  }
  int fd;
  do {
    fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    int e = errno;
    if (e == EBUSY || e == EACCES || e == EPERM) {
      tvx_set_error(ERROR_ACCESS_DENIED, e);  // in use (TIOCEXCL) or not ours to open
    } else if (e == ENXIO || e == ENODEV) {
      tvx_set_error(ERROR_FILE_NOT_FOUND, e);  // a device node with no port behind it
    } else {
      tvx_set_errno_error(e);
    }
    return INVALID_HANDLE_VALUE;
  }
  // The lock keeps a second open out even for root, whom TIOCEXCL does not stop.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int e = errno;
    close(fd);
    tvx_set_error(ERROR_ACCESS_DENIED, e == EWOULDBLOCK ? EBUSY : e);
    return INVALID_HANDLE_VALUE;
  }
  auto obj = std::make_shared<KSerial>();
  obj->fd = fd;
  if (isatty(fd) && ioctl(fd, TIOCEXCL) == 0) obj->exclusive_set = true;
  // Opening a tty raises DTR and RTS.
  obj->dtr_on = true;
  obj->rts_on = true;
  HANDLE h = tvx_handle_insert(obj);
  return h == nullptr ? INVALID_HANDLE_VALUE : h;
}

BOOL tvx_serial_read(KSerial* s, void* buf, DWORD n, DWORD* got_out) {
  COMMTIMEOUTS t;
  {
    std::lock_guard<std::mutex> lock(s->m);
    t = s->timeouts;
  }
  *got_out = 0;
  if (n == 0) return TRUE;
  const bool immediate = t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == 0 &&
                         t.ReadTotalTimeoutConstant == 0;
  const bool first_byte = t.ReadIntervalTimeout == MAXDWORD &&
                          t.ReadTotalTimeoutMultiplier == MAXDWORD &&
                          t.ReadTotalTimeoutConstant != 0 && t.ReadTotalTimeoutConstant != MAXDWORD;
  int64_t total = -1;  // ms; -1 = no total timeout
  if (first_byte) {
    total = t.ReadTotalTimeoutConstant;
  } else if (!immediate && (t.ReadTotalTimeoutMultiplier != 0 || t.ReadTotalTimeoutConstant != 0)) {
    total = static_cast<int64_t>(static_cast<uint64_t>(t.ReadTotalTimeoutMultiplier) * n +
                                 t.ReadTotalTimeoutConstant);
  }
  int64_t interval = -1;  // ms between two bytes; -1 = none
  if (!immediate && !first_byte && t.ReadIntervalTimeout != 0 && t.ReadIntervalTimeout != MAXDWORD)
    interval = t.ReadIntervalTimeout;
  const int64_t start = tvx_now_ms();
  const int64_t deadline = total >= 0 ? start + total : -1;
  int64_t last_byte = start;
  bool said_readable = false;  // the last poll said readable
  bool hung_up = false;        // the last poll saw the far side gone
  bool looked = false;         // the one poll of a read that does not wait has been made
  char* p = static_cast<char*>(buf);
  DWORD got = 0;
  // Each round either takes bytes, waits in poll, or ends the read; a poll that returns at
  // once (readable, hung up) is followed by a read that takes bytes or ends the loop.
  while (got < n) {
    ssize_t r = read(s->fd, p + got, n - got);
    if (r > 0) {
      got += static_cast<DWORD>(r);
      last_byte = tvx_now_ms();
      said_readable = false;
      if (first_byte) break;
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && errno != EAGAIN) {
      int e = errno;
      *got_out = got;
      if (got > 0) return TRUE;
      if (e == EIO) {
        set_gone(e);
      } else {
        tvx_set_errno_error(e);
      }
      return FALSE;
    }
    // Nothing waiting just now.
    if (hung_up) {
      *got_out = got;
      if (got > 0) return TRUE;
      set_gone(EIO);
      return FALSE;
    }
    if (r == 0 && said_readable) break;  // readable yet empty: the end of a plain file
    int64_t until = deadline;
    if (immediate) {
      // One look without waiting, so that a port whose far side is gone still fails.
      if (looked) break;
      looked = true;
      until = 0;
    } else {
      if (interval >= 0 && got > 0) {
        int64_t gap_end = last_byte + interval;
        if (until < 0 || gap_end < until) until = gap_end;
      }
      if (until >= 0 && tvx_now_ms() >= until) break;
    }
    int ev = wait_fd(s->fd, POLLIN, until);
    if (ev < 0) {
      tvx_set_errno_error(errno);
      *got_out = got;
      return FALSE;
    }
    if (ev == 0) break;
    if (ev & POLLNVAL) {
      SetLastError(ERROR_INVALID_HANDLE);
      *got_out = got;
      return FALSE;
    }
    if (ev & (POLLHUP | POLLERR)) hung_up = true;
    said_readable = (ev & POLLIN) != 0;
  }
  *got_out = got;
  return TRUE;
}

BOOL tvx_serial_write(KSerial* s, const void* buf, DWORD n, DWORD* put_out) {
  COMMTIMEOUTS t;
  {
    std::lock_guard<std::mutex> lock(s->m);
    t = s->timeouts;
  }
  int64_t deadline = -1;
  if (t.WriteTotalTimeoutMultiplier != 0 || t.WriteTotalTimeoutConstant != 0)
    deadline = tvx_now_ms() +
               static_cast<int64_t>(static_cast<uint64_t>(t.WriteTotalTimeoutMultiplier) * n +
                                    t.WriteTotalTimeoutConstant);
  const char* p = static_cast<const char*>(buf);
  DWORD put = 0;
  *put_out = 0;
  while (put < n) {
    ssize_t r = write(s->fd, p + put, n - put);
    if (r > 0) {
      put += static_cast<DWORD>(r);
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && errno != EAGAIN) {
      int e = errno;
      *put_out = put;
      if (e == EIO) {
        set_gone(e);
      } else {
        tvx_set_errno_error(e);
      }
      return FALSE;
    }
    // The output queue is full: wait for room until the write timeout.
    if (deadline >= 0 && tvx_now_ms() >= deadline) break;
    int ev = wait_fd(s->fd, POLLOUT, deadline);
    if (ev < 0) {
      tvx_set_errno_error(errno);
      *put_out = put;
      return FALSE;
    }
    if (ev == 0) break;
    if (ev & (POLLHUP | POLLERR | POLLNVAL)) {
      *put_out = put;
      if (ev & POLLNVAL) {
        SetLastError(ERROR_INVALID_HANDLE);
      } else {
        set_gone(EIO);
      }
      return FALSE;
    }
  }
  *put_out = put;
  return TRUE;  // a timed-out write succeeds with the count that went out
}

BOOL SetCommMask(HANDLE hFile, DWORD dwEvtMask) {
  std::shared_ptr<KObject> obj = serial_of(hFile);
  if (!obj) return FALSE;
  KSerial* s = static_cast<KSerial*>(obj.get());
  std::lock_guard<std::mutex> lock(s->m);
  s->event_mask = dwEvtMask;
  return TRUE;
}

BOOL SetupComm(HANDLE hFile, DWORD dwInQueue, DWORD dwOutQueue) {
  std::shared_ptr<KObject> obj = serial_of(hFile);
  if (!obj) return FALSE;
  KSerial* s = static_cast<KSerial*>(obj.get());
  std::lock_guard<std::mutex> lock(s->m);
  s->in_queue = dwInQueue;
  s->out_queue = dwOutQueue;
  return TRUE;
}

BOOL PurgeComm(HANDLE hFile, DWORD dwFlags) {
  std::shared_ptr<KObject> obj = serial_of(hFile);
  if (!obj) return FALSE;
  if (dwFlags &
      ~static_cast<DWORD>(PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  int fd = static_cast<KSerial*>(obj.get())->fd;
  // Reads and writes here are synchronous: there is never a pending one to abort.
  bool rx = dwFlags & PURGE_RXCLEAR, tx = dwFlags & PURGE_TXCLEAR;
  if (!rx && !tx) return TRUE;
  if (tcflush(fd, rx && tx ? TCIOFLUSH : (rx ? TCIFLUSH : TCOFLUSH)) != 0) {
    tvx_set_errno_error(errno);
    return FALSE;
  }
  return TRUE;
}

BOOL SetCommTimeouts(HANDLE hFile, LPCOMMTIMEOUTS lpCommTimeouts) {
  std::shared_ptr<KObject> obj = serial_of(hFile);
  if (!obj) return FALSE;
  if (lpCommTimeouts == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  KSerial* s = static_cast<KSerial*>(obj.get());
  std::lock_guard<std::mutex> lock(s->m);
  s->timeouts = *lpCommTimeouts;
  return TRUE;
}

BOOL GetCommState(HANDLE hFile, LPDCB lpDCB) {
  std::shared_ptr<KObject> obj = serial_of(hFile);
  if (!obj) return FALSE;
  if (lpDCB == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  KSerial* s = static_cast<KSerial*>(obj.get());
  struct termios tio;
  if (tcgetattr(s->fd, &tio) != 0) {
    int e = errno;
    if (e == EIO) {
      set_gone(e);
    } else {
      tvx_set_errno_error(e);
    }
    return FALSE;
  }
  bool dtr, rts;
  DWORD in_queue;
  {
    std::lock_guard<std::mutex> lock(s->m);
    dtr = s->dtr_on;
    rts = s->rts_on;
    in_queue = s->in_queue;
  }
  int bits = 0;
  if (ioctl(s->fd, TIOCMGET, &bits) == 0) {
    dtr = (bits & TIOCM_DTR) != 0;
    rts = (bits & TIOCM_RTS) != 0;
  }
  DWORD length = lpDCB->DCBlength;  // the caller's to set
  memset(lpDCB, 0, sizeof *lpDCB);
  lpDCB->DCBlength = length;
  lpDCB->BaudRate = rate_of(cfgetospeed(&tio));
  lpDCB->fBinary = 1;
  bool parity = (tio.c_cflag & PARENB) != 0;
  lpDCB->fParity = parity && (tio.c_iflag & INPCK) ? 1 : 0;
  bool cts = (tio.c_cflag & CRTSCTS) != 0;
  lpDCB->fOutxCtsFlow = cts ? 1 : 0;
  lpDCB->fDtrControl = dtr ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
  lpDCB->fRtsControl =
      cts ? TVX_RTS_CONTROL_HANDSHAKE : (rts ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE);
  lpDCB->fOutX = (tio.c_iflag & IXON) ? 1 : 0;
  lpDCB->fInX = (tio.c_iflag & IXOFF) ? 1 : 0;
  lpDCB->fTXContinueOnXoff = (tio.c_iflag & IXANY) ? 1 : 0;
  // The queue thresholds of the flow control, from the queue size SetupComm set.
  lpDCB->XonLim = static_cast<WORD>((in_queue / 2) > 0xffff ? 0xffff : in_queue / 2);
  lpDCB->XoffLim = static_cast<WORD>((in_queue / 8) > 0xffff ? 0xffff : in_queue / 8);
  switch (tio.c_cflag & CSIZE) {
    case CS5:
      lpDCB->ByteSize = 5;
      break;
    case CS6:
      lpDCB->ByteSize = 6;
      break;
    case CS7:
      lpDCB->ByteSize = 7;
      break;
    default:
      lpDCB->ByteSize = 8;
      break;
  }
  lpDCB->Parity = !parity ? NOPARITY : ((tio.c_cflag & PARODD) ? ODDPARITY : EVENPARITY);
  lpDCB->StopBits = (tio.c_cflag & CSTOPB) ? TWOSTOPBITS : ONESTOPBIT;
  lpDCB->XonChar = static_cast<char>(tio.c_cc[VSTART]);
  lpDCB->XoffChar = static_cast<char>(tio.c_cc[VSTOP]);
  return TRUE;
}

BOOL SetCommState(HANDLE hFile, LPDCB lpDCB) {
  std::shared_ptr<KObject> obj = serial_of(hFile);
  if (!obj) return FALSE;
  if (lpDCB == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  KSerial* s = static_cast<KSerial*>(obj.get());
  const DCB& d = *lpDCB;
  speed_t speed;
  if (!speed_of(d.BaudRate, &speed) || d.ByteSize < 5 || d.ByteSize > 8 || d.Parity > EVENPARITY ||
      (d.StopBits != ONESTOPBIT && d.StopBits != 1 && d.StopBits != TWOSTOPBITS) ||
      ((d.fOutX || d.fInX) && d.XonChar == d.XoffChar)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  struct termios tio;
  if (tcgetattr(s->fd, &tio) != 0) {
    int e = errno;
    if (e == EIO) {
      set_gone(e);
    } else {
      tvx_set_errno_error(e);
    }
    return FALSE;
  }
  const struct termios before = tio;
  cfmakeraw(&tio);
  tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
  static const tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
  tio.c_cflag |= kSizes[d.ByteSize - 5] | CLOCAL | CREAD;
  if (d.Parity != NOPARITY) {
    tio.c_cflag |= PARENB;
    if (d.Parity == ODDPARITY) tio.c_cflag |= PARODD;
    if (d.fParity) tio.c_iflag |= INPCK;
  }
  if (d.StopBits != ONESTOPBIT) tio.c_cflag |= CSTOPB;  // one and a half counts as two
  if (d.fOutxCtsFlow || d.fRtsControl == TVX_RTS_CONTROL_HANDSHAKE) tio.c_cflag |= CRTSCTS;
  tio.c_iflag &= ~(IXON | IXOFF | IXANY);
  if (d.fOutX) tio.c_iflag |= IXON;
  if (d.fInX) tio.c_iflag |= IXOFF;
  if (d.fOutX && d.fTXContinueOnXoff) tio.c_iflag |= IXANY;
  if (d.fOutX || d.fInX) {
    tio.c_cc[VSTART] = static_cast<cc_t>(d.XonChar);
    tio.c_cc[VSTOP] = static_cast<cc_t>(d.XoffChar);
  }
  tio.c_cc[VMIN] = 0;  // reads never wait in the driver: the timeouts wait in poll
  tio.c_cc[VTIME] = 0;
  cfsetispeed(&tio, speed);
  cfsetospeed(&tio, speed);
  if (tcsetattr(s->fd, TCSANOW, &tio) != 0) {
    int e = errno;
    if (e == EIO) {
      set_gone(e);
    } else {
      tvx_set_errno_error(e);
    }
    return FALSE;
  }
  // tcsetattr succeeds when any part took; a line that cannot carry what was asked (a pty
  // keeps 8 bits without parity) is refused whole and left as it was.
  struct termios now;
  const tcflag_t kLine = CSIZE | PARENB | CSTOPB;
  if (tcgetattr(s->fd, &now) != 0 || (now.c_cflag & kLine) != (tio.c_cflag & kLine) ||
      cfgetospeed(&now) != speed) {
    tcsetattr(s->fd, TCSANOW, &before);
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  bool dtr = d.fDtrControl == DTR_CONTROL_ENABLE || d.fDtrControl == TVX_DTR_CONTROL_HANDSHAKE;
  bool rts_fixed = d.fRtsControl == RTS_CONTROL_ENABLE || d.fRtsControl == RTS_CONTROL_DISABLE;
  bool rts = d.fRtsControl == RTS_CONTROL_ENABLE;
  {
    std::lock_guard<std::mutex> lock(s->m);
    s->dtr_on = dtr;
    if (rts_fixed) s->rts_on = rts;
    s->lines_set = true;
  }
  if (!set_line(s->fd, TIOCM_DTR, dtr) || (rts_fixed && !set_line(s->fd, TIOCM_RTS, rts))) {
    tvx_set_errno_error(errno);
    return FALSE;
  }
  return TRUE;
}

BOOL ClearCommError(HANDLE hFile, LPDWORD lpErrors, LPCOMSTAT lpStat) {
  if (lpErrors != nullptr) *lpErrors = 0;
  if (lpStat != nullptr) memset(lpStat, 0, sizeof *lpStat);
  std::shared_ptr<KObject> obj = serial_of(hFile);
  if (!obj) return FALSE;
  int fd = static_cast<KSerial*>(obj.get())->fd;
  int waiting = 0;
  if (ioctl(fd, FIONREAD, &waiting) != 0) {
    int e = errno;
    if (e == EIO) {
      set_gone(e);
    } else {
      tvx_set_errno_error(e);
    }
    return FALSE;
  }
  if (waiting <= 0) {
    // Nothing waiting may also mean the far side is gone; the caller must hear of that.
    struct pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
      set_gone(EIO);
      return FALSE;
    }
    waiting = 0;
  }
  int out = 0;
  if (ioctl(fd, TIOCOUTQ, &out) != 0 || out < 0) out = 0;
  if (lpStat != nullptr) {
    lpStat->cbInQue = static_cast<DWORD>(waiting);
    lpStat->cbOutQue = static_cast<DWORD>(out);
  }
  return TRUE;
}

BOOL WaitCommInput(HANDLE hFile, DWORD dwMilliseconds) {
  const int64_t deadline = tvx_now_ms() + dwMilliseconds;
  // Whatever fails, the caller's loop must not spin: the rest of the wait is slept.
  auto sleep_rest = [deadline] {
    int64_t left = deadline - tvx_now_ms();
    if (left > 0) Sleep(static_cast<DWORD>(left));
  };
  std::shared_ptr<KObject> obj = serial_of(hFile);
  if (!obj) {
    DWORD e = GetLastError();
    sleep_rest();
    SetLastError(e);
    return FALSE;
  }
  int fd = static_cast<KSerial*>(obj.get())->fd;
  int waiting = 0;
  if (ioctl(fd, FIONREAD, &waiting) != 0) {
    int e = errno;
    sleep_rest();
    e == EIO ? set_gone(e) : tvx_set_errno_error(e);
    return FALSE;
  }
  if (waiting > 0) return TRUE;
  int ev = wait_fd(fd, POLLIN, deadline);
  if (ev == 0) {
    tvx_set_error(TVX_WAIT_TIMEOUT, 0);
    return FALSE;
  }
  if (ev > 0 && !(ev & (POLLHUP | POLLERR | POLLNVAL)) && ioctl(fd, FIONREAD, &waiting) == 0 &&
      waiting > 0)
    return TRUE;
  int e = ev < 0 ? errno : EIO;
  sleep_rest();
  set_gone(e);
  return FALSE;
}
