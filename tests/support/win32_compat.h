// win32_compat.h — the few POSIX calls the suites use, given on Windows for the test build.
//
// Force-included into every Windows test program, so the suites' sources stay the same on
// both platforms. Serial ports are not redirected through the environment on Windows: the
// Wine runner links the prefix's COM ports to the test's devices, so setting a TARVEX_COMn
// variable does nothing there. For tests only.
#pragma once

#ifdef _WIN32

#include <direct.h>
#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <windows.h>

#ifdef __cplusplus
#include <cstdio>
#include <string>

inline int setenv(const char* name, const char* value, int overwrite) {
  if (name == nullptr || value == nullptr) return -1;
  if (strncmp(name, "TARVEX_COM", 10) == 0) return 0;  // the runner owns the ports
  if (!overwrite && getenv(name) != nullptr) return 0;
  return _putenv_s(name, value) == 0 ? 0 : -1;
}

inline int unsetenv(const char* name) {
  if (name == nullptr) return -1;
  if (strncmp(name, "TARVEX_COM", 10) == 0) return 0;
  return _putenv_s(name, "") == 0 ? 0 : -1;
}

// Replaces the trailing XXXXXX of tmpl with a name that is free; its parent directories are
// made first (a "/tmp/..." template lands on the current drive, where /tmp may not exist).
inline bool tvx_test_unique_name(char* tmpl, bool make_dir) {
  if (tmpl == nullptr) return false;
  size_t len = strlen(tmpl);
  if (len < 6 || strcmp(tmpl + len - 6, "XXXXXX") != 0) return false;
  std::string parent(tmpl, len);
  size_t slash = parent.find_last_of("/\\");
  if (slash != std::string::npos && slash > 0) {
    parent.resize(slash);
    for (size_t at = 1; at <= parent.size(); at++) {
      if (at == parent.size() || parent[at] == '/' || parent[at] == '\\') {
        std::string part = parent.substr(0, at);
        if (part.size() > 2 || (part.size() == 2 && part[1] != ':')) _mkdir(part.c_str());
      }
    }
  }
  static unsigned counter = 0;
  const unsigned long pid = GetCurrentProcessId();
  for (int attempt = 0; attempt < 1000; attempt++) {
    unsigned long v = (pid * 7919u + GetTickCount() + (++counter) * 104729u) % 2176782336u;
    for (int i = 0; i < 6; i++) {
      tmpl[len - 1 - i] = "0123456789abcdefghijklmnopqrstuvwxyz"[v % 36];
      v /= 36;
    }
    if (make_dir) {
      if (_mkdir(tmpl) == 0) return true;
    } else {
      int fd = _open(tmpl, _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY, _S_IREAD | _S_IWRITE);
      if (fd >= 0) {
        _close(fd);
        return true;
      }
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

inline char* mkdtemp(char* tmpl) {
  return tvx_test_unique_name(tmpl, true) ? tmpl : nullptr;
}

// The file is made and closed; the descriptor returned is a fresh read/write open of it.
inline int mkstemp(char* tmpl) {
  if (!tvx_test_unique_name(tmpl, false)) return -1;
  return _open(tmpl, _O_RDWR | _O_BINARY);
}

#endif  // __cplusplus
#endif  // _WIN32
