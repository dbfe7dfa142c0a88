// com_test.cpp — opening the serial port: reports, line settings and refusals.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "port_fixture.h"

namespace {

// The system's own text for an error code, as FormatMessageA gives it.
std::string system_text(DWORD code) {
  char* text = nullptr;
  DWORD n = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      NULL, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), (LPSTR)&text, 0, NULL);
  std::string s = n != 0 && text != nullptr ? text : "";
  if (text != nullptr) LocalFree(text);
  return s.substr(0, 49);
}

class ComTest : public ::testing::Test {
 protected:
  void SetUp() override { memset(&pane, 0, sizeof pane); }
  void TearDown() override {
    for (const char* name :
         {"TARVEX_COM0", "TARVEX_COM4", "TARVEX_COM5", "TARVEX_COM6", "TARVEX_COM12"})
      unsetenv(name);
  }
  STR pane;
};

TEST_F(ComTest, OpensAPortWithItsLineSettings) {
  ScopedPty pty;
  ASSERT_TRUE(pty.ok);
  setenv("TARVEX_COM4", pty.pty.slave_path.c_str(), 1);
  // Start from a cooked line with flow control, so that every setting has to be made.
  struct termios t;
  ASSERT_EQ(tcgetattr(pty.pty.slave, &t), 0);
  t.c_iflag |= IXON | IXOFF | ICRNL;
  t.c_oflag |= OPOST | ONLCR;
  t.c_lflag |= ICANON | ECHO;
  t.c_cflag |= PARENB | CSTOPB | CRTSCTS;
  cfsetspeed(&t, B38400);
  ASSERT_EQ(tcsetattr(pty.pty.slave, TCSANOW, &t), 0);

  HANDLE h = OpenCommPort(9600, 4, nullptr, &pane);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(lines(pane), std::vector<std::string>{"COM(4) Opened"});

  ASSERT_EQ(tcgetattr(pty.pty.slave, &t), 0);
  EXPECT_EQ(cfgetospeed(&t), (speed_t)B9600);
  EXPECT_EQ(cfgetispeed(&t), (speed_t)B9600);
  EXPECT_EQ(t.c_cflag & CSIZE, (tcflag_t)CS8);
  EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
  EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), (tcflag_t)(CLOCAL | CREAD));
  EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);

  // The handle writes bytes through untouched.
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(h, "\x0A\x0D\x11", 3, &written, NULL));
  EXPECT_EQ(pty_read(pty.pty.master, 3, 2000), std::string("\x0A\x0D\x11"));
  EXPECT_EQ(pty_drain(pty.pty.master, 30), "");
  CloseHandle(h);
}

TEST_F(ComTest, TwoDigitPortNumber) {
  ScopedPty pty;
  ASSERT_TRUE(pty.ok);
  setenv("TARVEX_COM12", pty.pty.slave_path.c_str(), 1);
  HANDLE h = OpenCommPort(9600, 12, nullptr, &pane);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(lines(pane), std::vector<std::string>{"COM(12) Opened"});
  CloseHandle(h);
}

TEST_F(ComTest, MissingDeviceReportsTheSystemText) {
  struct Case {
    const char* env;   // variable to set, or null
    const char* path;  // what it names
    int port;
  };
  const Case cases[] = {{"TARVEX_COM5", "/nonexistent/tarvex/port", 5},
                        {nullptr, nullptr, 0}};  // an empty port box gives port 0
  for (const Case& c : cases) {
    memset(&pane, 0, sizeof pane);
    if (c.env != nullptr) setenv(c.env, c.path, 1);
    HANDLE h = OpenCommPort(9600, c.port, nullptr, &pane);
    const DWORD code = GetLastError();
    EXPECT_EQ(h, INVALID_HANDLE_VALUE) << c.port;
    EXPECT_TRUE(code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) << code;
    ASSERT_EQ(pane.head, 1) << c.port;
    EXPECT_EQ(std::string(pane.Str[0]), system_text(code));
    EXPECT_FALSE(std::string(pane.Str[0]).empty());
    EXPECT_LE(strlen(pane.Str[0]), 49u);
  }
}

TEST_F(ComTest, APortAlreadyHeldIsRefused) {
  ScopedPty pty;
  ASSERT_TRUE(pty.ok);
  setenv("TARVEX_COM4", pty.pty.slave_path.c_str(), 1);
  HANDLE first = OpenCommPort(9600, 4, nullptr, &pane);
  ASSERT_NE(first, INVALID_HANDLE_VALUE);
  HANDLE second = OpenCommPort(9600, 4, nullptr, &pane);
  EXPECT_EQ(second, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  ASSERT_EQ(pane.head, 2);
  EXPECT_STREQ(pane.Str[0], "COM(4) Opened");
  EXPECT_EQ(std::string(pane.Str[1]), system_text(ERROR_ACCESS_DENIED));
  // The first port still reaches the board.
  DWORD written = 0;
  WriteFile(first, "c", 1, &written, NULL);
  EXPECT_EQ(pty_read(pty.pty.master, 1, 2000), "c");
  CloseHandle(first);
}

// A device that opens but refuses the line settings: the report stands, the handle goes.
TEST_F(ComTest, AFileThatIsNoPortIsClosedAgain) {
  char path[] = "/tmp/com_test_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  setenv("TARVEX_COM6", path, 1);
  HANDLE h = OpenCommPort(9600, 6, nullptr, &pane);
  EXPECT_EQ(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(lines(pane), std::vector<std::string>{"COM(6) Opened"});
  // Closed: the file can be held without sharing again.
  HANDLE again = CreateFileA(path, GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
  EXPECT_NE(again, INVALID_HANDLE_VALUE);
  if (again != INVALID_HANDLE_VALUE) CloseHandle(again);
  unlink(path);
}

}  // namespace
