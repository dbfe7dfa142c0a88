// kobject.h — the kernel objects behind HANDLE, the last-error record and path conversion.
//
// Private to the system half of the layer. A HANDLE is a slot number and a generation packed
// into a pointer-sized value: it is looked up in one table under a mutex, so a closed or
// made-up handle is recognised rather than dereferenced, and an object in use by one thread
// stays alive (shared_ptr) while another thread closes its handle.
#pragma once
#include "platform.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// Win32 codes used only inside the layer (the system needs none of them by name).
#define TVX_ERROR_INVALID_FUNCTION 1
#define TVX_ERROR_HANDLE_EOF 38
#define TVX_ERROR_DISK_FULL 112
#define TVX_ERROR_INVALID_NAME 123
#define TVX_ERROR_NEGATIVE_SEEK 131
#define TVX_WAIT_TIMEOUT 258
#define TVX_ERROR_MR_MID_NOT_FOUND 317

enum class KKind { file, serial, thread };

struct KObject {
  KKind kind;
  explicit KObject(KKind k) : kind(k) {}
  virtual ~KObject() = default;
  KObject(const KObject&) = delete;
  KObject& operator=(const KObject&) = delete;
};

struct KFile : KObject {
  int fd = -1;
  DWORD access = 0;  // GENERIC_READ / GENERIC_WRITE as opened
  KFile() : KObject(KKind::file) {}
  ~KFile() override;
};

struct KSerial : KObject {
  int fd = -1;
  bool exclusive_set = false;  // TIOCEXCL taken by this open, undone at close
  std::mutex m;                // guards everything below
  COMMTIMEOUTS timeouts{};     // ms, as last set; all zero at open
  DWORD event_mask = 0;        // EV_* bits, stored only
  DWORD in_queue = 4096;       // bytes, from SetupComm
  DWORD out_queue = 4096;      // bytes, from SetupComm
  bool dtr_on = false;         // DTR as last asked for by SetCommState
  bool rts_on = false;         // RTS as last asked for by SetCommState
  bool lines_set = false;      // SetCommState has asked for DTR/RTS at least once
  KSerial() : KObject(KKind::serial) {}
  ~KSerial() override;
};

struct KThread : KObject {
  std::thread t;
  DWORD id = 0;
  KThread() : KObject(KKind::thread) {}
  ~KThread() override;  // detaches: closing a thread handle leaves the thread running
};

// Puts the object in the table and returns its handle (never null, never
// INVALID_HANDLE_VALUE); null with ERROR_TOO_MANY_OPEN_FILES when the table is full.
HANDLE tvx_handle_insert(std::shared_ptr<KObject> obj);
// The live object behind h, or null with ERROR_INVALID_HANDLE set.
std::shared_ptr<KObject> tvx_handle_get(HANDLE h);
// Removes h from the table; the object goes when its last user lets it go. False with
// ERROR_INVALID_HANDLE when h is not live.
bool tvx_handle_remove(HANDLE h);

// Sets the last error to code and remembers errnum (0: none) as the platform's reason for it,
// so that FormatMessageA can give the platform's own text.
void tvx_set_error(DWORD code, int errnum);
// Sets the last error from errno as a file call sees it.
DWORD tvx_error_from_errno(int errnum);
void tvx_set_errno_error(int errnum);

// The Linux path for a CP949 name: ASCII passes unchanged; bytes that are not CP949 are
// passed as they are (Linux names are bytes).
std::string tvx_path_from_cp949(const char* name);

// Milliseconds of a monotonic clock.
int64_t tvx_now_ms();

// The serial half of CreateFileA/ReadFile/WriteFile (serial.cpp). device is what follows
// "\\.\" in the path.
HANDLE tvx_serial_open(const char* device, DWORD access);
BOOL tvx_serial_read(KSerial* s, void* buf, DWORD n, DWORD* got);
BOOL tvx_serial_write(KSerial* s, const void* buf, DWORD n, DWORD* put);
