// session.cpp — the Windows program's main window run inside the test, and its board's log.
#include "session.h"

#include <algorithm>
#include <direct.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpszCmdParam, int nCmdShow);

namespace ws {

// --- The emulated board -------------------------------------------------------------------------

Board::Board() {
  const char* log = std::getenv("TARVEX_BOARD_LOG");
  if (log != nullptr) log_ = log;
}

bool Board::WaitItems(const char* kind, size_t n, int limit_ms) const {
  return WaitFor([&] { return Items(kind).size() >= n; }, limit_ms);
}

// --- The session --------------------------------------------------------------------------------
namespace {

HANDLE g_thread = nullptr;
int g_code = -1;

DWORD WINAPI Run_WinMain(LPVOID) {
  static char cmd[] = "";
  g_code = WinMain(GetModuleHandleA(nullptr), nullptr, cmd, SW_SHOWNORMAL);
  return 0;
}

HWND Main() {
  HWND w = nullptr;
  Locked([&] { w = hWnd; });
  return w;
}

// Start-up's last pane line: the port's outcome; the message loop follows at once.
bool Reached_Loop() {
  std::string last = LastLine(&OprStr);
  return Main() != nullptr && (last == "PORT OPEN Success" || last == "PORT OPEN FAILED");
}

}  // namespace

Session::Session(const std::string& dir) {
  char cwd[MAX_PATH + 1] = {0};
  if (GetCurrentDirectoryA(sizeof cwd, cwd) != 0) old_dir_ = cwd;
  if (!SetCurrentDirectoryA(dir.c_str())) {
    ADD_FAILURE() << "cannot enter " << dir;
    return;
  }
  if (g_thread != nullptr) {
    ADD_FAILURE() << "one session per test program";
    return;
  }
  g_thread = CreateThread(nullptr, 0, Run_WinMain, nullptr, 0, nullptr);
  if (g_thread == nullptr) {
    ADD_FAILURE() << "no thread for WinMain";
    return;
  }
  // The lock exists once WinMain has begun; hWnd is set under it after creation.
  for (int i = 0; i < 6000; i++) {
    if (WaitForSingleObject(g_thread, 0) == WAIT_OBJECT_0) {
      ADD_FAILURE() << "WinMain returned during start-up with " << g_code;
      return;
    }
    if (crit.DebugInfo != nullptr && Reached_Loop()) {
      started_ = true;
      Sleep(100);  // into GetMessageA
      return;
    }
    Sleep(10);
  }
  ADD_FAILURE() << "start-up did not reach its message loop within 60 s";
}

bool Session::Close(int limit_ms, int* code) {
  if (closed_ || g_thread == nullptr) return false;
  closed_ = true;
  HWND w = Main();
  if (w != nullptr) PostMessageA(w, WM_CLOSE, 0, 0);
  bool ended = WaitForSingleObject(g_thread, static_cast<DWORD>(limit_ms)) == WAIT_OBJECT_0;
  if (code != nullptr) *code = g_code;
  return ended;
}

Session::~Session() {
  if (started_ && !closed_) {
    int code = -1;
    EXPECT_TRUE(Close(10000, &code)) << "WinMain did not return after WM_CLOSE";
  }
  if (!old_dir_.empty()) SetCurrentDirectoryA(old_dir_.c_str());
}

bool WaitFor(const std::function<bool()>& pred, int limit_ms) {
  const ULONGLONG end =
      GetTickCount64() + static_cast<ULONGLONG>(std::max(limit_ms, Wait_Floor_ms));
  for (;;) {
    if (pred()) return true;
    if (GetTickCount64() >= end) return false;
    Sleep(10);
  }
}

void Locked(const std::function<void()>& f) {
  EnterCriticalSection(&crit);
  f();
  LeaveCriticalSection(&crit);
}

void Click(int id) {
  HWND w = Main();
  HWND button = GetDlgItem(w, id);
  SendMessageA(w, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

void TypeToWindow(const char* text) {
  HWND w = Main();
  for (const char* c = text; *c != '\0'; c++)
    SendMessageA(w, WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(*c)), 1);
}

void SetText(int id, const char* text) {
  SetWindowTextA(GetDlgItem(Main(), id), text);
}

}  // namespace ws
