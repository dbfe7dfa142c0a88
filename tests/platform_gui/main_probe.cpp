// main_probe.cpp — a stand-in WinMain for the layer's main(): reports what it was given.
#include <QApplication>

#include <cstdio>
#include <cstring>

#include "platform.h"

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow) {
  std::printf("app=%d instance=%d prev=%d cmdline=[%s] show=%d\n",
              QApplication::instance() != nullptr ? 1 : 0, hInstance != nullptr ? 1 : 0,
              hPrevInstance != nullptr ? 1 : 0, lpCmdLine != nullptr ? lpCmdLine : "(null)",
              nCmdShow);
  return 7;
}
