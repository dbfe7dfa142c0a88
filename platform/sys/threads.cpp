// threads.cpp — CreateThread, Sleep and the re-entrant lock.
#include "kobject.h"

#include <time.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <new>
#include <system_error>

namespace {
std::atomic<DWORD> next_thread_id{1000};
}

HANDLE CreateThread(LPSECURITY_ATTRIBUTES lpThreadAttributes, size_t dwStackSize,
                    LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter,
                    DWORD dwCreationFlags, LPDWORD lpThreadId) {
  (void)lpThreadAttributes;
  (void)dwStackSize;  // the platform's default stack serves every thread of ours
  (void)dwCreationFlags;
  if (lpStartAddress == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto obj = std::make_shared<KThread>();
  obj->id = next_thread_id.fetch_add(1);
  try {
    obj->t = std::thread([lpStartAddress, lpParameter] { lpStartAddress(lpParameter); });
  } catch (const std::system_error& e) {
    tvx_set_errno_error(e.code().value());
    return nullptr;
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  DWORD id = obj->id;
  HANDLE h = tvx_handle_insert(obj);  // on a full table the object detaches: the thread runs on
  if (h != nullptr && lpThreadId != nullptr) *lpThreadId = id;
  return h;
}

int64_t tvx_now_ms() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void Sleep(DWORD dwMilliseconds) {
  struct timespec req;
  req.tv_sec = static_cast<time_t>(dwMilliseconds / 1000);
  req.tv_nsec = static_cast<long>(dwMilliseconds % 1000) * 1000000L;
  struct timespec rem;
  // A signal cuts the sleep short; sleep on for what is left. Each round the rest shrinks.
  while (nanosleep(&req, &rem) != 0 && errno == EINTR) req = rem;
}

namespace {
std::recursive_mutex* lock_of(LPCRITICAL_SECTION cs) {
  void* p = __atomic_load_n(&cs->impl, __ATOMIC_ACQUIRE);
  if (p != nullptr) return static_cast<std::recursive_mutex*>(p);
  // Entered before being initialised (a zero static record): make the mutex now, once.
  auto* m = new std::recursive_mutex();
  void* expected = nullptr;
  if (__atomic_compare_exchange_n(&cs->impl, &expected, static_cast<void*>(m), false,
                                  __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
    return m;
  delete m;
  return static_cast<std::recursive_mutex*>(expected);
}
}  // namespace

void InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  if (lpCriticalSection == nullptr) return;
  // The record may hold garbage (a local): it is overwritten, never read. A lock is never
  // deleted, so the mutex lives until the process ends.
  __atomic_store_n(&lpCriticalSection->impl, static_cast<void*>(new std::recursive_mutex()),
                   __ATOMIC_RELEASE);
}

void EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  if (lpCriticalSection == nullptr) return;
  lock_of(lpCriticalSection)->lock();
}

void LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  if (lpCriticalSection == nullptr) return;
  lock_of(lpCriticalSection)->unlock();
}
