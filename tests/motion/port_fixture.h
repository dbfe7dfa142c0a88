// port_fixture.h — a board's end of the serial link on a pseudo-terminal, for the senders.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pty_helper.h"
#include "trcoord.h"

// Bytes as a test writes them: {0x33, 0x73, 0x79, 0x0A}.
inline std::string bytes(std::initializer_list<int> b) {
  std::string s;
  for (int v : b) s += static_cast<char>(v);
  return s;
}

inline std::string hex(const std::string& s) {
  std::string out;
  char two[4];
  for (unsigned char c : s) {
    snprintf(two, sizeof two, "%02X ", c);
    out += two;
  }
  return out;
}

inline std::vector<std::string> lines(const STR& pane) {
  std::vector<std::string> out;
  for (int i = 0; i < pane.head; i++) out.push_back(pane.Str[i]);
  return out;
}

// A pty whose slave is serial port `kPort` ("\\.\COM<kPort>"), opened straight through
// CreateFileA into a link record. The machine record and the pane start zeroed.
class PortTest : public ::testing::Test {
 protected:
  static const int kPort = 9;
  void SetUp() override {
    ASSERT_TRUE(pty.ok);
    setenv("TARVEX_COM9", pty.pty.slave_path.c_str(), 1);
    memset(&co, 0, sizeof co);
    memset(&ui, 0, sizeof ui);
    memset(&pane, 0, sizeof pane);
    ui.hComm =
        CreateFileA("\\\\.\\COM9", GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL);
    ASSERT_NE(ui.hComm, INVALID_HANDLE_VALUE);
  }
  void TearDown() override {
    if (ui.hComm != nullptr && ui.hComm != INVALID_HANDLE_VALUE) CloseHandle(ui.hComm);
    unsetenv("TARVEX_COM9");
  }
  // What the board has been sent: `n` bytes, and whatever else follows within a short quiet
  // spell, so that an extra byte shows as a mismatch.
  std::string sent(size_t n) {
    std::string got = pty_read(pty.pty.master, n, 2000);
    return got + pty_drain(pty.pty.master, 30);
  }

#ifdef _WIN32
  ScopedPty pty{kPort};  // the runner's pair whose device is COM<kPort>
#else
  ScopedPty pty;
#endif
  Coord co;
  Ui ui;
  STR pane;
};
