// errors.cpp — the thread's last error, its Win32 codes from errno, and their texts.
#include "kobject.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace {

thread_local DWORD last_error = ERROR_SUCCESS;
thread_local int last_errno = 0;  // the platform's reason behind last_error; 0 = none

struct CodeText {
  DWORD code;
  const char* text;
};

// Texts for codes that come with no errno behind them.
const CodeText kTexts[] = {
    {ERROR_SUCCESS, "The operation completed successfully."},
    {TVX_ERROR_INVALID_FUNCTION, "Incorrect function."},
    {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified."},
    {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified."},
    {ERROR_TOO_MANY_OPEN_FILES, "The system cannot open the file."},
    {ERROR_ACCESS_DENIED, "Access is denied."},
    {ERROR_INVALID_HANDLE, "The handle is invalid."},
    {ERROR_NOT_ENOUGH_MEMORY, "Not enough memory resources are available to process this command."},
    {ERROR_GEN_FAILURE, "A device attached to the system is not functioning."},
    {ERROR_SHARING_VIOLATION,
     "The process cannot access the file because it is being used by another process."},
    {TVX_ERROR_HANDLE_EOF, "Reached the end of the file."},
    {ERROR_NOT_SUPPORTED, "The request is not supported."},
    {ERROR_FILE_EXISTS, "The file exists."},
    {ERROR_INVALID_PARAMETER, "The parameter is incorrect."},
    {ERROR_BROKEN_PIPE, "The pipe has been ended."},
    {TVX_ERROR_DISK_FULL, "There is not enough space on the disk."},
    {ERROR_INSUFFICIENT_BUFFER, "The data area passed to a system call is too small."},
    {TVX_ERROR_INVALID_NAME, "The filename, directory name, or volume label syntax is incorrect."},
    {TVX_ERROR_NEGATIVE_SEEK,
     "An attempt was made to move the file pointer before the beginning of the file."},
    {ERROR_BAD_PATHNAME, "The specified path is invalid."},
    {ERROR_ALREADY_EXISTS, "Cannot create a file when that file already exists."},
    {TVX_WAIT_TIMEOUT, "The wait operation timed out."},
    {ERROR_OPERATION_ABORTED,
     "The I/O operation has been aborted because of either a thread exit or an application "
     "request."},
    {ERROR_DEVICE_NOT_CONNECTED, "The device is not connected."},
};

const char* fixed_text(DWORD code) {
  for (const CodeText& c : kTexts)
    if (c.code == code) return c.text;
  return nullptr;
}

// The GNU and the XSI strerror_r differ in their result; both are handled.
const char* errno_text(char* buf, size_t n, int errnum) {
  auto r = strerror_r(errnum, buf, n);
  if constexpr (std::is_same_v<decltype(r), char*>) {
    return r;
  } else {
    return r == 0 ? buf : nullptr;
  }
}

}  // namespace

DWORD GetLastError(void) {
  return last_error;
}

void SetLastError(DWORD dwErrCode) {
  last_error = dwErrCode;
  last_errno = 0;
}

void tvx_set_error(DWORD code, int errnum) {
  last_error = code;
  last_errno = errnum;
}

DWORD tvx_error_from_errno(int errnum) {
  switch (errnum) {
    case 0:
      return ERROR_SUCCESS;
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
    case ELOOP:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return ERROR_ACCESS_DENIED;
    case EMFILE:
    case ENFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    case EBADF:
      return ERROR_INVALID_HANDLE;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case EEXIST:
      return ERROR_FILE_EXISTS;
    case EINVAL:
    case EOVERFLOW:
    case EFAULT:
      return ERROR_INVALID_PARAMETER;
    case EBUSY:
    case ETXTBSY:
    case EWOULDBLOCK:
      return ERROR_SHARING_VIOLATION;
    case ENOSPC:
    case EDQUOT:
      return TVX_ERROR_DISK_FULL;
    case ENAMETOOLONG:
      return ERROR_BAD_PATHNAME;
    case EPIPE:
      return ERROR_BROKEN_PIPE;
    case ENXIO:
    case ENODEV:
      return ERROR_DEVICE_NOT_CONNECTED;
    case ENOTTY:
    case ESPIPE:
      return TVX_ERROR_INVALID_FUNCTION;
    case EOPNOTSUPP:
      return ERROR_NOT_SUPPORTED;
    case EINTR:
      return ERROR_OPERATION_ABORTED;
    default:
      return ERROR_GEN_FAILURE;
  }
}

void tvx_set_errno_error(int errnum) {
  tvx_set_error(tvx_error_from_errno(errnum), errnum);
}

DWORD FormatMessageA(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId,
                     LPSTR lpBuffer, DWORD nSize, void* Arguments) {
  (void)lpSource;
  (void)dwLanguageId;
  (void)Arguments;
  if (!(dwFlags & FORMAT_MESSAGE_FROM_SYSTEM) || lpBuffer == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The platform's own text when the code is the one this thread last set with a reason;
  // else our fixed text for the code.
  char errbuf[256];
  const char* text = nullptr;
  if (dwMessageId == last_error && last_errno != 0)
    text = errno_text(errbuf, sizeof errbuf, last_errno);
  if (text == nullptr) text = fixed_text(dwMessageId);
  if (text == nullptr) {
    SetLastError(TVX_ERROR_MR_MID_NOT_FOUND);
    return 0;
  }
  size_t len = strlen(text) + 2;  // with CR LF
  if (dwFlags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
    char* out = static_cast<char*>(malloc(len + 1));
    if (out == nullptr) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
    memcpy(out, text, len - 2);
    memcpy(out + len - 2, "\r\n", 3);
    *reinterpret_cast<char**>(lpBuffer) = out;
    return static_cast<DWORD>(len);
  }
  if (nSize < len + 1) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  memcpy(lpBuffer, text, len - 2);
  memcpy(lpBuffer + len - 2, "\r\n", 3);
  return static_cast<DWORD>(len);
}

HLOCAL LocalFree(HLOCAL hMem) {
  free(hMem);
  return nullptr;
}
