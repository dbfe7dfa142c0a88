// main.cpp — the program's entry: starts the toolkit and runs the system's WinMain.
#include <QApplication>
#include <clocale>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gui_internal.h"
#include "platform.h"

namespace {

// Whether a Unix socket at path accepts connections; abstract names start with '\0'.
bool socket_answers(const std::string& path, bool abstract_name) {
  sockaddr_un addr;
  std::memset(&addr, 0, sizeof(addr));
  addr.sun_family = AF_UNIX;
  size_t offset = abstract_name ? 1 : 0;
  if (path.size() + offset >= sizeof(addr.sun_path)) return false;
  std::memcpy(addr.sun_path + offset, path.data(), path.size());
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  socklen_t len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size());
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0;
  close(fd);
  return ok;
}

// A local X display (":N" or ":N.S") answers on its socket; a remote one is left to the
// toolkit to reach.
bool x_display_reachable(const char* display) {
  if (display == nullptr || *display == '\0') return false;
  if (display[0] != ':') return true;
  std::string number;
  for (const char* p = display + 1; *p >= '0' && *p <= '9' && number.size() < 8; ++p) number += *p;
  if (number.empty()) return true;
  std::string path = "/tmp/.X11-unix/X" + number;
  return socket_answers(path, true) || socket_answers(path, false);
}

bool wayland_reachable(const char* display) {
  if (display == nullptr || *display == '\0') return false;
  std::string path = display;
  if (path[0] != '/') {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0') return false;
    path = std::string(runtime) + "/" + path;
  }
  return socket_answers(path, false);
}

char instance_tag;  // the program's instance handle points here

}  // namespace

int main(int argc, char** argv) {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if ((platform == nullptr || *platform == '\0') && !x_display_reachable(std::getenv("DISPLAY")) &&
      !wayland_reachable(std::getenv("WAYLAND_DISPLAY"))) {
    std::fprintf(stderr,
                 "tarvex: no display found (DISPLAY/WAYLAND_DISPLAY unset or not answering); "
                 "run it under Xvfb with `xvfb-run -a ./tarvex`, or set "
                 "QT_QPA_PLATFORM=offscreen\n");
    return 1;
  }
  gui_prepare_toolkit();
  QApplication app(argc, argv);
  setlocale(LC_NUMERIC, "C");  // numbers keep their point, whatever the user's locale
  static char command_line[] = "";
  int result = WinMain(static_cast<HINSTANCE>(&instance_tag), nullptr, command_line, SW_SHOWNORMAL);
  gui_flush_zombies();
  return result;
}
