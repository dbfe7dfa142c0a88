// handles.cpp — the table of live kernel objects and CloseHandle.
#include "kobject.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <vector>

namespace {

// A handle is kTag | generation << kGenShift | (slot + 1): never 0, never all ones, and
// a pointer value that no live object of ours ever has.
constexpr uintptr_t kTag = uintptr_t{0x7a} << 56;
constexpr int kGenShift = 20;
constexpr uintptr_t kSlotMask = (uintptr_t{1} << kGenShift) - 1;
constexpr uintptr_t kGenMask = (uintptr_t{1} << 32) - 1;
constexpr size_t kMaxSlots = 65536;

struct Slot {
  uint32_t generation = 0;
  std::shared_ptr<KObject> obj;
};

std::mutex table_mutex;
std::vector<Slot>& table() {
  static std::vector<Slot>* t = new std::vector<Slot>();  // never destroyed: threads outlive exit
  return *t;
}

bool decode(HANDLE h, size_t* slot, uint32_t* gen) {
  uintptr_t v = reinterpret_cast<uintptr_t>(h);
  if ((v & (uintptr_t{0xff} << 56)) != kTag) return false;
  uintptr_t s = v & kSlotMask;
  if (s == 0) return false;
  *slot = s - 1;
  *gen = static_cast<uint32_t>((v >> kGenShift) & kGenMask);
  return true;
}

}  // namespace

KFile::~KFile() {
  if (fd >= 0) close(fd);  // releases the flock with the open file description
}

KSerial::~KSerial() {
  if (fd < 0) return;
  if (exclusive_set) ioctl(fd, TIOCNXCL);  // so the next open of the device is not refused
  close(fd);
}

KThread::~KThread() {
  if (t.joinable()) t.detach();
}

HANDLE tvx_handle_insert(std::shared_ptr<KObject> obj) {
  std::lock_guard<std::mutex> lock(table_mutex);
  std::vector<Slot>& t = table();
  size_t i = 0;
  while (i < t.size() && t[i].obj) i++;
  if (i == t.size()) {
    if (t.size() >= kMaxSlots) {
      tvx_set_error(ERROR_TOO_MANY_OPEN_FILES, 0);
      return nullptr;
    }
    t.emplace_back();
  }
  Slot& s = t[i];
  s.generation = (s.generation + 1) & static_cast<uint32_t>(kGenMask);
  if (s.generation == 0) s.generation = 1;
  s.obj = std::move(obj);
  uintptr_t v = kTag | (static_cast<uintptr_t>(s.generation) << kGenShift) | (i + 1);
  return reinterpret_cast<HANDLE>(v);
}

std::shared_ptr<KObject> tvx_handle_get(HANDLE h) {
  size_t slot;
  uint32_t gen;
  if (decode(h, &slot, &gen)) {
    std::lock_guard<std::mutex> lock(table_mutex);
    std::vector<Slot>& t = table();
    if (slot < t.size() && t[slot].obj && t[slot].generation == gen) return t[slot].obj;
  }
  tvx_set_error(ERROR_INVALID_HANDLE, 0);
  return nullptr;
}

bool tvx_handle_remove(HANDLE h) {
  size_t slot;
  uint32_t gen;
  std::shared_ptr<KObject> gone;  // released after the table lock, outside it
  if (decode(h, &slot, &gen)) {
    std::lock_guard<std::mutex> lock(table_mutex);
    std::vector<Slot>& t = table();
    if (slot < t.size() && t[slot].obj && t[slot].generation == gen) {
      gone = std::move(t[slot].obj);
      t[slot].obj.reset();
    }
  }
  if (!gone) {
    tvx_set_error(ERROR_INVALID_HANDLE, 0);
    return false;
  }
  return true;
}

BOOL CloseHandle(HANDLE hObject) {
  return tvx_handle_remove(hObject) ? TRUE : FALSE;
}
