// serial_test.cpp — serial ports on real pseudo-terminals: device names, exclusive open, line
// settings, timed reads and writes, queue counts and a port whose far side has gone.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform.h"
#include "pty_helper.h"
#include "tempdir.h"

namespace {

const char kCom7[] = "\\\\.\\COM7";

HANDLE open_com(const char* path) {
  return CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

// The system's own set-up of a port: queues, purge, timeouts, 9600 8N1, DTR and RTS on.
bool set_up(HANDLE h) {
  SetCommMask(h, EV_RXCHAR);
  SetupComm(h, 4096, 4096);
  PurgeComm(h, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
  COMMTIMEOUTS t = {};
  t.ReadIntervalTimeout = 0xFFFF;
  t.ReadTotalTimeoutConstant = 10;
  t.WriteTotalTimeoutMultiplier = 1;
  t.WriteTotalTimeoutConstant = 1000;
  SetCommTimeouts(h, &t);
  DCB dcb = {};
  dcb.DCBlength = sizeof dcb;
  GetCommState(h, &dcb);
  dcb.BaudRate = 9600;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.fBinary = 1;
  dcb.fParity = 0;
  dcb.fOutxCtsFlow = 0;
  dcb.fOutxDsrFlow = 0;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  dcb.fRtsControl = RTS_CONTROL_ENABLE;
  dcb.fOutX = 0;
  dcb.fInX = 0;
  PurgeComm(h, PURGE_TXCLEAR | PURGE_RXCLEAR);
  return SetCommState(h, &dcb) != 0;
}

// Waits (bounded) until `count` bytes are in the port's input queue; returns the last count.
DWORD wait_in_queue(HANDLE h, DWORD count) {
  COMSTAT st = {};
  for (int i = 0; i < 100; i++) {
    DWORD errors = 0;
    if (!ClearCommError(h, &errors, &st)) return 0;
    if (st.cbInQue >= count) break;
    WaitCommInput(h, 10);
  }
  return st.cbInQue;
}

class SerialTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty.ok);
    setenv("TARVEX_COM7", pty.pty.slave_path.c_str(), 1);
  }
  void TearDown() override { unsetenv("TARVEX_COM7"); }
  ScopedPty pty;
};

TEST_F(SerialTest, LineSettingsAsTheSystemSetsThem) {
  HANDLE h = open_com(kCom7);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(set_up(h));
  struct termios t;
  ASSERT_EQ(tcgetattr(pty.pty.slave, &t), 0);
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B9600));
  EXPECT_EQ(cfgetispeed(&t), static_cast<speed_t>(B9600));
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
  EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
  EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL | INLCR | ISTRIP), 0u);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  EXPECT_EQ(t.c_cc[VMIN], 0);
  EXPECT_EQ(t.c_cc[VTIME], 0);

  DCB dcb = {};
  dcb.DCBlength = sizeof dcb;
  ASSERT_TRUE(GetCommState(h, &dcb));
  EXPECT_EQ(dcb.DCBlength, sizeof dcb);
  EXPECT_EQ(dcb.BaudRate, 9600u);
  EXPECT_EQ(dcb.ByteSize, 8);
  EXPECT_EQ(dcb.Parity, NOPARITY);
  EXPECT_EQ(dcb.StopBits, ONESTOPBIT);
  EXPECT_EQ(dcb.fBinary, 1u);
  EXPECT_EQ(dcb.fOutxCtsFlow, 0u);
  EXPECT_EQ(dcb.fOutX, 0u);
  EXPECT_EQ(dcb.fInX, 0u);
  EXPECT_EQ(dcb.fDtrControl, static_cast<DWORD>(DTR_CONTROL_ENABLE));
  EXPECT_EQ(dcb.fRtsControl, static_cast<DWORD>(RTS_CONTROL_ENABLE));
  EXPECT_EQ(dcb.XonChar, static_cast<char>(t.c_cc[VSTART]));
  EXPECT_EQ(dcb.XoffChar, static_cast<char>(t.c_cc[VSTOP]));
  CloseHandle(h);
}

TEST_F(SerialTest, OtherLineSettingsAndWhatIsAskedOfTheModemLines) {
  HANDLE h = open_com(kCom7);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // A pty carries every speed and stop bit but keeps 8 data bits without parity: settings
  // it cannot carry are refused whole.
  struct Case {
    DWORD baud;
    BYTE size, parity, stop;
    DWORD dtr, rts;
    bool takes;
    tcflag_t cstopb;  // CSTOPB when taken
    speed_t speed;    // the line's speed afterwards
  };
  const Case kCases[] = {
      {115200, 8, NOPARITY, ONESTOPBIT, DTR_CONTROL_DISABLE, RTS_CONTROL_ENABLE, true, 0, B115200},
      {19200, 8, NOPARITY, TWOSTOPBITS, DTR_CONTROL_ENABLE, RTS_CONTROL_DISABLE, true, CSTOPB,
       B19200},
      {1200, 8, NOPARITY, ONESTOPBIT, DTR_CONTROL_DISABLE, RTS_CONTROL_DISABLE, true, 0, B1200},
      {4800, 7, EVENPARITY, ONESTOPBIT, DTR_CONTROL_ENABLE, RTS_CONTROL_ENABLE, false, 0, B1200},
      {4800, 8, ODDPARITY, ONESTOPBIT, DTR_CONTROL_ENABLE, RTS_CONTROL_ENABLE, false, 0, B1200},
      {9600, 8, NOPARITY, ONESTOPBIT, DTR_CONTROL_ENABLE, RTS_CONTROL_ENABLE, true, 0, B9600},
  };
  for (const Case& c : kCases) {
    DCB dcb = {};
    dcb.DCBlength = sizeof dcb;
    ASSERT_TRUE(GetCommState(h, &dcb));
    DCB was = dcb;
    dcb.BaudRate = c.baud;
    dcb.ByteSize = c.size;
    dcb.Parity = c.parity;
    dcb.StopBits = c.stop;
    dcb.fDtrControl = c.dtr;
    dcb.fRtsControl = c.rts;
    EXPECT_EQ(SetCommState(h, &dcb) != 0, c.takes) << c.baud;
    struct termios t;
    ASSERT_EQ(tcgetattr(pty.pty.slave, &t), 0);
    EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | CSTOPB), static_cast<tcflag_t>(CS8) | c.cstopb)
        << c.baud;
    EXPECT_EQ(cfgetospeed(&t), c.speed) << c.baud;
    DCB back = {};
    ASSERT_TRUE(GetCommState(h, &back));
    const DCB& want = c.takes ? dcb : was;
    EXPECT_EQ(back.BaudRate, want.BaudRate);
    EXPECT_EQ(back.ByteSize, want.ByteSize);
    EXPECT_EQ(back.Parity, want.Parity);
    EXPECT_EQ(back.StopBits, want.StopBits);
    EXPECT_EQ(back.fDtrControl, want.fDtrControl) << c.baud;
    EXPECT_EQ(back.fRtsControl, want.fRtsControl) << c.baud;
  }
  // Refused settings leave the line as it was.
  struct Bad {
    DWORD baud;
    BYTE size, parity;
  };
  const Bad kBad[] = {{14400, 8, NOPARITY},
                      {0, 8, NOPARITY},
                      {9600, 9, NOPARITY},
                      {9600, 4, NOPARITY},
                      {9600, 8, 7}};
  for (const Bad& b : kBad) {
    DCB dcb = {};
    ASSERT_TRUE(GetCommState(h, &dcb));
    dcb.BaudRate = b.baud;
    dcb.ByteSize = b.size;
    dcb.Parity = b.parity;
    EXPECT_FALSE(SetCommState(h, &dcb)) << b.baud;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  struct termios t;
  ASSERT_EQ(tcgetattr(pty.pty.slave, &t), 0);
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B9600));
  CloseHandle(h);
}

TEST_F(SerialTest, ExclusiveOpenInThisProcessAndAnother) {
  HANDLE h = open_com(kCom7);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(open_com(kCom7), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // The same device under another port number is the same device.
  setenv("TARVEX_COM3", pty.pty.slave_path.c_str(), 1);
  EXPECT_EQ(open_com("\\\\.\\COM3"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  unsetenv("TARVEX_COM3");

  pid_t pid = fork();
  if (pid == 0) {
    HANDLE h2 = open_com(kCom7);
    _exit(h2 == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  ASSERT_TRUE(CloseHandle(h));
  HANDLE again = open_com(kCom7);
  EXPECT_NE(again, INVALID_HANDLE_VALUE);
  CloseHandle(again);
}

TEST_F(SerialTest, DeviceNames) {
  // Lower case and more digits name the same kind of port.
  setenv("TARVEX_COM12", pty.pty.slave_path.c_str(), 1);
  HANDLE h = open_com("\\\\.\\com12");
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  unsetenv("TARVEX_COM12");

  setenv("TARVEX_COM9", "/nonexistent/tty", 1);
  const char* kMissing[] = {"\\\\.\\COM9",         "\\\\.\\COM0",  "\\\\.\\COM",
                            "\\\\.\\COM7x",        "\\\\.\\COM-7", "\\\\.\\COM+7",
                            "\\\\.\\COM07",        "\\\\.\\LPT1",  "\\\\.\\COM99999999999999999999",
                            "\\\\.\\COM4294967303"};
  for (const char* name : kMissing) {
    SetLastError(0);
    EXPECT_EQ(open_com(name), INVALID_HANDLE_VALUE) << name;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND)) << name;
  }
  unsetenv("TARVEX_COM9");
}

TEST_F(SerialTest, MissingDeviceHasATextEndingInCrLf) {
  setenv("TARVEX_COM4", "/nonexistent/ttyUSB9", 1);
  EXPECT_EQ(open_com("\\\\.\\COM4"), INVALID_HANDLE_VALUE);
  DWORD code = GetLastError();
  EXPECT_EQ(code, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  char* text = nullptr;
  DWORD n = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPSTR>(&text), 0,
      nullptr);
  ASSERT_NE(text, nullptr);
  ASSERT_GT(n, 2u);
  EXPECT_EQ(strlen(text), n);
  EXPECT_EQ(std::string(text).substr(n - 2), "\r\n");
  EXPECT_EQ(LocalFree(text), nullptr);
  unsetenv("TARVEX_COM4");
}

TEST_F(SerialTest, ReadsWhatArrivesWithinTheTimeout) {
  HANDLE h = open_com(kCom7);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(set_up(h));
  char buf[64];
  DWORD n = 99;
  EXPECT_TRUE(ReadFile(h, buf, 49, &n, nullptr));  // nothing comes within 10 ms
  EXPECT_EQ(n, 0u);

  ASSERT_TRUE(pty_write(pty.pty.master, "c ok\n"));
  EXPECT_EQ(wait_in_queue(h, 5), 5u);
  EXPECT_TRUE(ReadFile(h, buf, 49, &n, nullptr));
  EXPECT_EQ(std::string(buf, n), "c ok\n");

  // 60 bytes waiting: the queue counts them all; reads take 49, then 11.
  std::string sixty(60, 'x');
  ASSERT_TRUE(pty_write(pty.pty.master, sixty));
  EXPECT_EQ(wait_in_queue(h, 60), 60u);
  EXPECT_TRUE(ReadFile(h, buf, 49, &n, nullptr));
  EXPECT_EQ(n, 49u);
  EXPECT_TRUE(ReadFile(h, buf, 49, &n, nullptr));
  EXPECT_EQ(n, 11u);

  // A read that does not wait returns what is there, possibly nothing.
  COMMTIMEOUTS t = {MAXDWORD, 0, 0, 0, 0};
  ASSERT_TRUE(SetCommTimeouts(h, &t));
  EXPECT_TRUE(ReadFile(h, buf, 10, &n, nullptr));
  EXPECT_EQ(n, 0u);
  ASSERT_TRUE(pty_write(pty.pty.master, "abc"));
  EXPECT_EQ(wait_in_queue(h, 3), 3u);
  EXPECT_TRUE(ReadFile(h, buf, 10, &n, nullptr));
  EXPECT_EQ(std::string(buf, n), "abc");

  // Waiting for the whole count: bytes that come in two parts make one read.
  COMMTIMEOUTS whole = {0, 0, 2000, 0, 0};
  ASSERT_TRUE(SetCommTimeouts(h, &whole));
  ASSERT_TRUE(pty_write(pty.pty.master, "12"));
  pid_t pid = fork();
  if (pid == 0) {
    usleep(20000);
    _exit(pty_write(pty.pty.master, "345") ? 0 : 1);
  }
  EXPECT_TRUE(ReadFile(h, buf, 5, &n, nullptr));
  EXPECT_EQ(std::string(buf, n), "12345");
  waitpid(pid, nullptr, 0);
  CloseHandle(h);
}

TEST_F(SerialTest, WritesCountWhatWentOut) {
  HANDLE h = open_com(kCom7);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(set_up(h));
  std::string frame;
  for (int i = 0; i < 100; i++) frame.push_back(static_cast<char>(i * 7));
  DWORD n = 0;
  EXPECT_TRUE(WriteFile(h, frame.data(), 100, &n, nullptr));
  EXPECT_EQ(n, 100u);
  EXPECT_EQ(pty_read(pty.pty.master, 100, 1000), frame);
  EXPECT_TRUE(WriteFile(h, "t", 1, nullptr, nullptr));
  EXPECT_EQ(pty_read(pty.pty.master, 1, 1000), "t");

  // Nobody reads the master: the write stops at its timeout with the count that went out.
  COMMTIMEOUTS t = {0, 0, 0, 0, 20};
  ASSERT_TRUE(SetCommTimeouts(h, &t));
  std::string big(4 << 20, 'w');
  EXPECT_TRUE(WriteFile(h, big.data(), static_cast<DWORD>(big.size()), &n, nullptr));
  EXPECT_GT(n, 0u);
  EXPECT_LT(n, big.size());
  CloseHandle(h);
}

TEST_F(SerialTest, PurgeClearsWaitingInput) {
  HANDLE h = open_com(kCom7);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(set_up(h));
  ASSERT_TRUE(pty_write(pty.pty.master, "stale"));
  EXPECT_EQ(wait_in_queue(h, 5), 5u);
  EXPECT_TRUE(PurgeComm(h, PURGE_RXCLEAR | PURGE_RXABORT));
  COMSTAT st = {};
  EXPECT_TRUE(ClearCommError(h, nullptr, &st));
  EXPECT_EQ(st.cbInQue, 0u);
  EXPECT_TRUE(WaitCommInput(h, 0) == FALSE);
  ASSERT_TRUE(pty_write(pty.pty.master, "x"));
  EXPECT_TRUE(WaitCommInput(h, 1000));
  EXPECT_FALSE(PurgeComm(h, 0x100));
  CloseHandle(h);
}

TEST_F(SerialTest, FarSideGoneFailsWithoutSpinning) {
  HANDLE h = open_com(kCom7);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(set_up(h));
  pty_close_master(&pty.pty);

  DWORD errors = 0;
  COMSTAT st = {};
  EXPECT_FALSE(ClearCommError(h, &errors, &st));
  char buf[49];
  DWORD n = 99;
  EXPECT_FALSE(ReadFile(h, buf, 49, &n, nullptr));
  EXPECT_EQ(n, 0u);
  EXPECT_FALSE(WriteFile(h, "x", 1, &n, nullptr));
  COMMTIMEOUTS t = {MAXDWORD, 0, 0, 0, 0};
  ASSERT_TRUE(SetCommTimeouts(h, &t));
  EXPECT_FALSE(ReadFile(h, buf, 49, &n, nullptr));

  // A reader looping on WaitCommInput sleeps each wait out: a few dozen rounds in 100 ms.
  int rounds = 0;
  int64_t end = pty_now_ms() + 100;
  while (pty_now_ms() < end && rounds < 100000) {
    EXPECT_FALSE(WaitCommInput(h, 2));
    rounds++;
  }
  EXPECT_LT(rounds, 200);
  CloseHandle(h);

  // So does a reader holding a handle that is invalid or already closed.
  for (HANDLE bad : {INVALID_HANDLE_VALUE, h}) {
    rounds = 0;
    end = pty_now_ms() + 100;
    while (pty_now_ms() < end && rounds < 100000) {
      EXPECT_FALSE(WaitCommInput(bad, 2));
      rounds++;
    }
    EXPECT_LT(rounds, 200);
    EXPECT_FALSE(ClearCommError(bad, &errors, &st));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  }
}

TEST_F(SerialTest, CommCallsRefuseWhatIsNotATty) {
  TempDir dir;
  std::string p = dir.file("plain");
  write_bytes(p, "not a port");
  HANDLE f =
      CreateFileA(p.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  DCB dcb = {};
  dcb.BaudRate = 9600;
  dcb.ByteSize = 8;
  EXPECT_FALSE(SetCommState(f, &dcb));
  EXPECT_FALSE(GetCommState(f, &dcb));
  EXPECT_FALSE(ClearCommError(f, nullptr, nullptr));
  CloseHandle(f);

  // A port name that leads to a plain file opens, but takes no line settings.
  setenv("TARVEX_COM8", p.c_str(), 1);
  HANDLE h = open_com("\\\\.\\COM8");
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(set_up(h));
  EXPECT_FALSE(GetCommState(h, &dcb));
  CloseHandle(h);
  unsetenv("TARVEX_COM8");
}

}  // namespace
