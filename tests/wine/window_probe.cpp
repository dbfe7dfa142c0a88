// window_probe.cpp — a small Windows program for the smoke test of the real tarvex.exe: finds
// the program's main window by its title, and prints where its client area is on the
// screen or asks it to close.
//
//   window_probe origin   prints "X Y": the client area's top left in screen pixels
//   window_probe close    posts WM_CLOSE to the window
// Exit status 0 when done, 1 when no such window is there, 2 for a bad command line.
#include <windows.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  HWND w = FindWindowA("Quorvane Vok Tarvex32", "Quorvane Vok Tarvex32");
  if (w == nullptr) return 1;
  if (std::strcmp(argv[1], "origin") == 0) {
    POINT p = {0, 0};
    if (!ClientToScreen(w, &p)) return 1;
    std::printf("%ld %ld\n", static_cast<long>(p.x), static_cast<long>(p.y));
    return 0;
  }
  if (std::strcmp(argv[1], "close") == 0) return PostMessageA(w, WM_CLOSE, 0, 0) ? 0 : 1;
  return 2;
}
