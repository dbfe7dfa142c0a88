// streams.cpp — the runtime's buffered streams: _fsopen with sharing and text mode.
#include "kobject.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>

namespace {

// A text-mode stream reads through this cookie: a CR directly before an LF is dropped.
struct TextCookie {
  int fd = -1;
  bool held_cr = false;  // a CR was the last raw byte so far; what follows decides
  size_t rpos = 0;       // next unread raw byte
  size_t rlen = 0;       // raw bytes in buf
  char buf[4096];
};

// Cookie streams have no fd of their own for fileno(); _fileno finds it here.
std::mutex cookie_mutex;
std::map<FILE*, int>& cookie_fds() {
  static std::map<FILE*, int>* m = new std::map<FILE*, int>();
  return *m;
}

ssize_t text_read(void* c, char* out, size_t size) {
  TextCookie* k = static_cast<TextCookie*>(c);
  size_t n = 0;
  while (n < size) {
    if (k->rpos == k->rlen) {
      if (n > 0) break;  // give what is ready rather than wait for more
      ssize_t r = read(k->fd, k->buf, sizeof k->buf);
      if (r < 0) {
        if (errno == EINTR) continue;
        return -1;
      }
      if (r == 0) {  // the end: a held CR had no LF after it, so it stays
        if (k->held_cr) {
          k->held_cr = false;
          out[n++] = '\r';
        }
        break;
      }
      k->rpos = 0;
      k->rlen = static_cast<size_t>(r);
    }
    char ch = k->buf[k->rpos++];
    if (k->held_cr) {
      k->held_cr = false;
      if (ch == '\n') {
        out[n++] = '\n';
        continue;
      }
      out[n++] = '\r';
      k->rpos--;  // ch is looked at afresh in the next round (there may be no room now)
      continue;
    }
    if (ch == '\r') {
      k->held_cr = true;
      continue;
    }
    out[n++] = ch;
  }
  return static_cast<ssize_t>(n);
}

// Drops what was read ahead and puts the file offset where the reader stands.
bool text_drop_readahead(TextCookie* k) {
  off_t back = static_cast<off_t>(k->rlen - k->rpos) + (k->held_cr ? 1 : 0);
  k->rpos = k->rlen = 0;
  k->held_cr = false;
  return back == 0 || lseek(k->fd, -back, SEEK_CUR) >= 0;
}

ssize_t text_write(void* c, const char* in, size_t size) {
  TextCookie* k = static_cast<TextCookie*>(c);
  if (!text_drop_readahead(k)) return 0;
  size_t done = 0;
  while (done < size) {
    ssize_t r = write(k->fd, in + done, size - done);
    if (r < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (r == 0) break;
    done += static_cast<size_t>(r);
  }
  return static_cast<ssize_t>(done);  // short on error: the stream sets its error flag
}

int text_seek(void* c, off64_t* offset, int whence) {
  TextCookie* k = static_cast<TextCookie*>(c);
  if (!text_drop_readahead(k)) return -1;
  off_t r = lseek(k->fd, static_cast<off_t>(*offset), whence);
  if (r < 0) return -1;
  *offset = r;
  return 0;
}

int text_close(void* c) {
  TextCookie* k = static_cast<TextCookie*>(c);
  {
    // Forgotten before the fd is closed, so that no new stream can have taken its number.
    std::lock_guard<std::mutex> lock(cookie_mutex);
    std::map<FILE*, int>& fds = cookie_fds();
    for (auto it = fds.begin(); it != fds.end(); ++it)
      if (it->second == k->fd) {
        fds.erase(it);
        break;
      }
  }
  int r = close(k->fd);  // releases the lock with the open file description
  delete k;
  return r;
}

struct Mode {
  int flags = 0;          // open(2) flags
  bool truncate = false;  // after the lock
  bool text = true;       // no 'b'
  bool reads = false;
  char fdopen_mode[3] = {0, 0, 0};
};

bool parse_mode(const char* mode, Mode* m) {
  bool plus = false;
  for (const char* p = mode + 1; *p != '\0'; p++) {
    if (*p == '+') plus = true;
    if (*p == 'b') m->text = false;
  }
  m->fdopen_mode[0] = mode[0];
  m->fdopen_mode[1] = plus ? '+' : '\0';
  switch (mode[0]) {
    case 'r':
      m->flags = plus ? O_RDWR : O_RDONLY;
      m->reads = true;
      return true;
    case 'w':
      m->flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT;
      m->truncate = true;
      m->reads = plus;
      return true;
    case 'a':
      m->flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
      m->reads = plus;
      return true;
    default:
      return false;
  }
}

}  // namespace

FILE* _fsopen(const char* filename, const char* mode, int shflag) {
  Mode m;
  if (filename == nullptr || mode == nullptr || !parse_mode(mode, &m)) {
    errno = EINVAL;
    return nullptr;
  }
  std::string path = tvx_path_from_cp949(filename);
  int fd;
  do {
    fd = open(path.c_str(), m.flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    errno = EACCES;
    return nullptr;
  }
  // A file that a handle holds with share mode 0 keeps its exclusive lock: the runtime
  // refuses it with EACCES, and a write mode has not truncated it yet.
  if (flock(fd, (shflag == _SH_DENYNO ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
    int e = errno;
    close(fd);
    errno = e == EWOULDBLOCK ? EACCES : e;
    return nullptr;
  }
  if (m.truncate && ftruncate(fd, 0) != 0) {
    int e = errno;
    close(fd);
    errno = e;
    return nullptr;
  }
  if (!(m.text && m.reads)) {
    FILE* f = fdopen(fd, m.fdopen_mode);
    if (f == nullptr) {
      int e = errno;
      close(fd);
      errno = e;
    }
    return f;
  }
  TextCookie* k = new TextCookie();
  k->fd = fd;
  cookie_io_functions_t io = {text_read, text_write, text_seek, text_close};
  std::lock_guard<std::mutex> lock(cookie_mutex);
  FILE* f = fopencookie(k, m.fdopen_mode, io);
  if (f == nullptr) {
    int e = errno;
    close(fd);
    delete k;
    errno = e;
    return nullptr;
  }
  cookie_fds()[f] = fd;
  return f;
}

int _fileno(FILE* stream) {
  if (stream == nullptr) {
    errno = EINVAL;
    return -1;
  }
  {
    std::lock_guard<std::mutex> lock(cookie_mutex);
    auto it = cookie_fds().find(stream);
    if (it != cookie_fds().end()) return it->second;
  }
  return fileno(stream);
}

int _commit(int fd) {
  if (fsync(fd) == 0) return 0;
  // A device or pipe cannot be flushed to a disk; there is nothing to flush.
  if (errno == EINVAL || errno == EROFS) return 0;
  return -1;
}
