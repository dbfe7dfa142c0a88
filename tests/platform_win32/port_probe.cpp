// port_probe.cpp — another program on the same machine: opens the serial port named by its
// argument through the Windows layer, as tarvex does, and ends with the open's error (0 when
// it opened). For the serial port suite only.
#include "platform.h"

int main(int argc, char** argv) {
  if (argc < 2) return -1;
  HANDLE h =
      CreateFileA(argv[1], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return static_cast<int>(GetLastError());
  CloseHandle(h);
  return 0;
}
