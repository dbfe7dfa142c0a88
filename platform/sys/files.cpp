// files.cpp — files by handle: CreateFileA, ReadFile, WriteFile, positions, sizes, renames,
// and the stamp of a file by its name.
#include "kobject.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// "\\.\" starts a name in the device namespace.
bool is_device_path(const char* name) {
  return name[0] == '\\' && name[1] == '\\' && name[2] == '.' && name[3] == '\\';
}

bool access_exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

int open_flags(DWORD access) {
  bool r = (access & GENERIC_READ) != 0, w = (access & GENERIC_WRITE) != 0;
  if (r && w) return O_RDWR;
  if (w) return O_WRONLY;
  return O_RDONLY;  // read, or no access at all (a handle only to ask about the file)
}

HANDLE open_file(const char* name, DWORD access, DWORD share, DWORD disposition) {
  int flags = open_flags(access) | O_CLOEXEC;
  bool truncate = false;
  switch (disposition) {
    case CREATE_NEW:
      flags |= O_CREAT | O_EXCL;
      break;
    case CREATE_ALWAYS:
      flags |= O_CREAT;
      truncate = true;
      break;
    case OPEN_EXISTING:
      break;
    case OPEN_ALWAYS:
      flags |= O_CREAT;
      break;
    case TRUNCATE_EXISTING:
      if (!(access & GENERIC_WRITE)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
      }
      truncate = true;
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_HANDLE_VALUE;
  }
  if (truncate && !(access & GENERIC_WRITE)) {
    // CREATE_ALWAYS without write access still empties the file, as the platform does.
    flags = (flags & ~(O_RDONLY | O_WRONLY | O_RDWR)) | O_RDWR;
  }
  std::string path = tvx_path_from_cp949(name);
  bool existed = (flags & O_CREAT) && access_exists(path);
  int fd;
  do {
    fd = open(path.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    int e = errno;
    if (e == EEXIST && disposition == CREATE_NEW) {
      tvx_set_error(ERROR_FILE_EXISTS, e);
    } else {
      tvx_set_errno_error(e);
    }
    return INVALID_HANDLE_VALUE;
  }
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    tvx_set_error(ERROR_ACCESS_DENIED, EISDIR);
    return INVALID_HANDLE_VALUE;
  }
  // The share mode is a lock on the open file description: share 0 keeps every other open,
  // in this process or another, out.
  if (flock(fd, (share == 0 ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
    int e = errno;
    close(fd);
    if (e == EWOULDBLOCK) {
      tvx_set_error(ERROR_SHARING_VIOLATION, 0);
    } else {
      tvx_set_errno_error(e);
    }
    return INVALID_HANDLE_VALUE;
  }
  if (truncate && ftruncate(fd, 0) != 0) {
    int e = errno;
    close(fd);
    tvx_set_errno_error(e);
    return INVALID_HANDLE_VALUE;
  }
  auto obj = std::make_shared<KFile>();
  obj->fd = fd;
  obj->access = access;
  HANDLE h = tvx_handle_insert(obj);
  if (h == nullptr) return INVALID_HANDLE_VALUE;
  // The platform reports an existing file that CREATE_ALWAYS or OPEN_ALWAYS opened.
  if (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS)
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

}  // namespace

HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                   DWORD dwFlagsAndAttributes, HANDLE hTemplateFile) {
  (void)lpSecurityAttributes;
  (void)dwFlagsAndAttributes;
  (void)hTemplateFile;
  if (lpFileName == nullptr || lpFileName[0] == '\0') {
    SetLastError(lpFileName == nullptr ? ERROR_INVALID_PARAMETER : ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  if (is_device_path(lpFileName)) {
    if (dwCreationDisposition != OPEN_EXISTING) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_HANDLE_VALUE;
    }
    return tvx_serial_open(lpFileName + 4, dwDesiredAccess);
  }
  return open_file(lpFileName, dwDesiredAccess, dwShareMode, dwCreationDisposition);
}

BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
              LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped) {
  DWORD got = 0;
  if (lpNumberOfBytesRead != nullptr) *lpNumberOfBytesRead = 0;
  std::shared_ptr<KObject> obj = tvx_handle_get(hFile);
  if (!obj) return FALSE;
  if (lpOverlapped != nullptr || (lpBuffer == nullptr && nNumberOfBytesToRead > 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (obj->kind == KKind::serial) {
    BOOL ok =
        tvx_serial_read(static_cast<KSerial*>(obj.get()), lpBuffer, nNumberOfBytesToRead, &got);
    if (lpNumberOfBytesRead != nullptr) *lpNumberOfBytesRead = got;
    return ok;
  }
  if (obj->kind != KKind::file) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  KFile* f = static_cast<KFile*>(obj.get());
  if (!(f->access & GENERIC_READ)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  char* p = static_cast<char*>(lpBuffer);
  // A file read gives the whole count unless the end of the file comes first.
  while (got < nNumberOfBytesToRead) {
    ssize_t r = read(f->fd, p + got, nNumberOfBytesToRead - got);
    if (r < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      if (lpNumberOfBytesRead != nullptr) *lpNumberOfBytesRead = got;
      if (got > 0) return TRUE;
      tvx_set_errno_error(e);
      return FALSE;
    }
    if (r == 0) break;
    got += static_cast<DWORD>(r);
  }
  if (lpNumberOfBytesRead != nullptr) *lpNumberOfBytesRead = got;
  return TRUE;
}

BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
               LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped) {
  DWORD put = 0;
  if (lpNumberOfBytesWritten != nullptr) *lpNumberOfBytesWritten = 0;
  std::shared_ptr<KObject> obj = tvx_handle_get(hFile);
  if (!obj) return FALSE;
  if (lpOverlapped != nullptr || (lpBuffer == nullptr && nNumberOfBytesToWrite > 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (obj->kind == KKind::serial) {
    BOOL ok =
        tvx_serial_write(static_cast<KSerial*>(obj.get()), lpBuffer, nNumberOfBytesToWrite, &put);
    if (lpNumberOfBytesWritten != nullptr) *lpNumberOfBytesWritten = put;
    return ok;
  }
  if (obj->kind != KKind::file) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  KFile* f = static_cast<KFile*>(obj.get());
  if (!(f->access & GENERIC_WRITE)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  const char* p = static_cast<const char*>(lpBuffer);
  BOOL ok = TRUE;
  while (put < nNumberOfBytesToWrite) {
    ssize_t r = write(f->fd, p + put, nNumberOfBytesToWrite - put);
    if (r < 0) {
      if (errno == EINTR) continue;
      tvx_set_errno_error(errno);
      ok = FALSE;
      break;
    }
    if (r == 0) {  // no progress and no error: report a full disk rather than loop
      tvx_set_error(TVX_ERROR_DISK_FULL, ENOSPC);
      ok = FALSE;
      break;
    }
    put += static_cast<DWORD>(r);
  }
  if (lpNumberOfBytesWritten != nullptr) *lpNumberOfBytesWritten = put;
  return ok;
}

namespace {
// The file object behind h, or null with the error set (a port or thread has no position).
std::shared_ptr<KObject> file_of(HANDLE h) {
  std::shared_ptr<KObject> obj = tvx_handle_get(h);
  if (obj && obj->kind != KKind::file) {
    SetLastError(obj->kind == KKind::serial ? TVX_ERROR_INVALID_FUNCTION : ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return obj;
}
}  // namespace

DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh,
                     DWORD dwMoveMethod) {
  std::shared_ptr<KObject> obj = file_of(hFile);
  if (!obj) return INVALID_SET_FILE_POINTER;
  int fd = static_cast<KFile*>(obj.get())->fd;
  int64_t distance = lDistanceToMove;
  if (lpDistanceToMoveHigh != nullptr) {
    uint64_t u = (static_cast<uint64_t>(static_cast<uint32_t>(*lpDistanceToMoveHigh)) << 32) |
                 static_cast<uint32_t>(lDistanceToMove);
    distance = static_cast<int64_t>(u);
  }
  int64_t base;
  if (dwMoveMethod == FILE_BEGIN) {
    base = 0;
  } else if (dwMoveMethod == FILE_CURRENT) {
    off_t cur = lseek(fd, 0, SEEK_CUR);
    if (cur < 0) {
      tvx_set_errno_error(errno);
      return INVALID_SET_FILE_POINTER;
    }
    base = cur;
  } else if (dwMoveMethod == FILE_END) {
    struct stat st;
    if (fstat(fd, &st) != 0) {
      tvx_set_errno_error(errno);
      return INVALID_SET_FILE_POINTER;
    }
    base = st.st_size;
  } else {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  int64_t target;
  if (__builtin_add_overflow(base, distance, &target)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  if (target < 0) {
    SetLastError(TVX_ERROR_NEGATIVE_SEEK);
    return INVALID_SET_FILE_POINTER;
  }
  // Without the high half the position must fit the 32 bits returned.
  if (lpDistanceToMoveHigh == nullptr && target > static_cast<int64_t>(UINT32_MAX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  if (lseek(fd, static_cast<off_t>(target), SEEK_SET) < 0) {
    tvx_set_errno_error(errno);
    return INVALID_SET_FILE_POINTER;
  }
  DWORD low = static_cast<DWORD>(static_cast<uint64_t>(target) & 0xffffffffu);
  if (lpDistanceToMoveHigh != nullptr)
    *lpDistanceToMoveHigh = static_cast<LONG>(static_cast<uint64_t>(target) >> 32);
  // A position whose low half reads as the failure value is told apart by the last error.
  if (low == INVALID_SET_FILE_POINTER) SetLastError(ERROR_SUCCESS);
  return low;
}

DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh) {
  std::shared_ptr<KObject> obj = file_of(hFile);
  if (!obj) return INVALID_FILE_SIZE;
  struct stat st;
  if (fstat(static_cast<KFile*>(obj.get())->fd, &st) != 0) {
    tvx_set_errno_error(errno);
    return INVALID_FILE_SIZE;
  }
  uint64_t size = static_cast<uint64_t>(st.st_size);
  if (lpFileSizeHigh != nullptr) *lpFileSizeHigh = static_cast<DWORD>(size >> 32);
  DWORD low = static_cast<DWORD>(size & 0xffffffffu);
  if (low == INVALID_FILE_SIZE) SetLastError(ERROR_SUCCESS);
  return low;
}

namespace {

// Takes an exclusive lock on an existing file so that a file held open by a handle (or a
// stream) is not moved or replaced under it. -1 with the error set when the file is held;
// else an fd to close after the rename (-2 when the file does not exist or cannot be read).
int hold_for_move(const std::string& path, bool* held_elsewhere) {
  *held_elsewhere = false;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return -2;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    *held_elsewhere = true;
    return -1;
  }
  return fd;
}

bool sync_directory_of(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  int r = fsync(fd);
  close(fd);
  return r == 0;
}

}  // namespace

BOOL MoveFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags) {
  if (lpExistingFileName == nullptr || lpNewFileName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string from = tvx_path_from_cp949(lpExistingFileName);
  std::string to = tvx_path_from_cp949(lpNewFileName);
  bool held;
  int from_fd = hold_for_move(from, &held);
  if (held) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return FALSE;
  }
  int to_fd = -2;
  if (dwFlags & MOVEFILE_REPLACE_EXISTING) {
    to_fd = hold_for_move(to, &held);
    if (held) {
      if (from_fd >= 0) close(from_fd);
      SetLastError(ERROR_SHARING_VIOLATION);
      return FALSE;
    }
  }
  int r;
  int e = 0;
  if (dwFlags & MOVEFILE_REPLACE_EXISTING) {
    r = rename(from.c_str(), to.c_str());
    e = errno;
  } else {
    r = renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    e = errno;
    if (r != 0 && (e == EINVAL || e == ENOSYS)) {
      // A file system without the no-replace rename: a hard link fails on an existing target.
      r = link(from.c_str(), to.c_str());
      e = errno;
      if (r == 0) unlink(from.c_str());
    }
  }
  if (from_fd >= 0) close(from_fd);
  if (to_fd >= 0) close(to_fd);
  if (r != 0) {
    if (e == EEXIST) {
      tvx_set_error(ERROR_ALREADY_EXISTS, e);
    } else {
      tvx_set_errno_error(e);
    }
    return FALSE;
  }
  if ((dwFlags & MOVEFILE_WRITE_THROUGH) && !sync_directory_of(to)) {
    tvx_set_errno_error(errno);
    return FALSE;
  }
  return TRUE;
}

BOOL GetFileStamp(LPCSTR lpFileName, FILE_STAMP* lpStamp) {
  if (lpStamp == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  memset(lpStamp, 0, sizeof *lpStamp);
  if (lpFileName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  struct stat st;
  if (stat(tvx_path_from_cp949(lpFileName).c_str(), &st) != 0) {
    tvx_set_errno_error(errno);
    return FALSE;
  }
  lpStamp->Volume = static_cast<uint64_t>(st.st_dev);
  lpStamp->Identity = static_cast<uint64_t>(st.st_ino);
  lpStamp->Size = static_cast<uint64_t>(st.st_size);
  lpStamp->WriteTime = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return TRUE;
}
