// session.cpp — the Windows program's main window run inside the test, and its board's log.
#include "session.h"

#include <algorithm>
#include <direct.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>

#include "commloop.h"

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
      // Into GetMessageA: the window thread answers a message sent to it from its loop.
      DWORD_PTR r = 0;
      started_ = SendMessageTimeoutA(Main(), WM_NULL, 0, 0, SMTO_NORMAL, 60000, &r) != 0;
      if (!started_) ADD_FAILURE() << "the window thread did not answer from its loop within 60 s";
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

// --- What the window thread takes ----------------------------------------------------------------
namespace {

// Posted by the test to the main window, which passes it by.
constexpr UINT Marker = WM_APP + 1;

Taken g_taken;
std::function<void(const MSG&)> g_on_taken;
bool g_watching = false;

LRESULT CALLBACK Count_Taken(int code, WPARAM remove, LPARAM lp) {
  if (code == HC_ACTION && remove == PM_REMOVE) {
    const MSG* m = reinterpret_cast<const MSG*>(lp);
    if (m->message == WM_TIMER && m->hwnd == hWnd) {
      if (m->wParam == Timer_Machine) InterlockedIncrement(&g_taken.machine_ticks);
      if (m->wParam == Timer_Display) InterlockedIncrement(&g_taken.display_ticks);
    }
    if (m->message == WM_PAINT)
      InterlockedIncrement(m->hwnd == hWnd ? &g_taken.main_paints : &g_taken.other_paints);
    if (m->message == Marker && m->hwnd == hWnd) InterlockedIncrement(&g_taken.markers);
    if (g_on_taken) g_on_taken(*m);
  }
  return CallNextHookEx(nullptr, code, remove, lp);
}

LRESULT CALLBACK Count_Sent(int code, WPARAM sent, LPARAM lp) {
  if (code == HC_ACTION) {
    const CWPSTRUCT* m = reinterpret_cast<const CWPSTRUCT*>(lp);
    if (m->message == WM_NCPAINT && m->hwnd == hWnd) InterlockedIncrement(&g_taken.main_frames);
  }
  return CallNextHookEx(nullptr, code, sent, lp);
}

LONG Read(const LONG* count) {
  return InterlockedCompareExchange(const_cast<LONG*>(count), 0, 0);
}

}  // namespace

Watch::Watch(std::function<void(const MSG&)> on_taken) {
  if (g_watching) {
    ADD_FAILURE() << "one watch at a time";
    return;
  }
  HWND w = Main();
  if (w == nullptr) return;
  g_on_taken = std::move(on_taken);
  Reset();
  const DWORD thread = GetWindowThreadProcessId(w, nullptr);
  hook_ = SetWindowsHookExW(WH_GETMESSAGE, Count_Taken, nullptr, thread);
  sent_hook_ = SetWindowsHookExW(WH_CALLWNDPROC, Count_Sent, nullptr, thread);
  if (sent_hook_ == nullptr && hook_ != nullptr) {
    UnhookWindowsHookEx(hook_);
    hook_ = nullptr;
  }
  g_watching = hook_ != nullptr;
}

Watch::~Watch() {
  if (hook_ == nullptr) return;
  UnhookWindowsHookEx(sent_hook_);
  UnhookWindowsHookEx(hook_);
  g_watching = false;
  g_on_taken = nullptr;
}

Taken Watch::Now() const {
  return {Read(&g_taken.machine_ticks), Read(&g_taken.display_ticks), Read(&g_taken.main_paints),
          Read(&g_taken.other_paints),  Read(&g_taken.markers),       Read(&g_taken.main_frames)};
}

void Watch::Reset() {
  for (LONG* c : {&g_taken.machine_ticks, &g_taken.display_ticks, &g_taken.main_paints,
                  &g_taken.other_paints, &g_taken.markers, &g_taken.main_frames})
    InterlockedExchange(c, 0);
}

bool WaitTicks(UINT_PTR timer, LONG n) {
  if (!g_watching) return false;
  const LONG* count = timer == Timer_Machine ? &g_taken.machine_ticks : &g_taken.display_ticks;
  const LONG from = Read(count);
  return WaitFor([&] { return Read(count) - from >= n; }, 60000);
}

bool FlushPosted() {
  if (!g_watching) return false;
  const LONG from = Read(&g_taken.markers);
  if (!PostMessageA(Main(), Marker, 0, 0)) return false;
  return WaitFor([&] { return Read(&g_taken.markers) > from; }, 60000);
}

void Locked(const std::function<void()>& f) {
  EnterCriticalSection(&crit);
  f();
  LeaveCriticalSection(&crit);
}

bool WaitReceiveThreadPolling() {
  return WaitFor(
      [] {
        unsigned polls = 0;
        Locked([&] { polls = CommLoopPollCount; });
        return polls >= 2;
      },
      0);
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
