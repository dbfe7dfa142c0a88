// serial_port.cpp — serial ports on Win32: each one handle's at a time, opened for overlapped
// I/O beneath the system's synchronous calls, and the receive thread's wait for input, which
// sleeps in the system on a one-byte read of its own until a byte comes.
//
// The system reads and writes its port synchronously (ReadFile, WriteFile, ClearCommError on
// a handle opened without FILE_FLAG_OVERLAPPED). A synchronous handle serializes its I/O, so a
// wait that blocks on it would hold up the window thread's writes; and the comm event wait
// that an overlapped handle allows (WaitCommEvent) is, under the Wine this program is tested
// on, a helper thread that looks at the port every millisecond. So the port is opened
// overlapped here, the system's calls are carried out on it as the synchronous calls would
// be, and the input wait keeps a one-byte read pending, with no timeouts, and sleeps on its
// event. The byte that read takes is handed to the system's next read as the first byte of
// the input queue, and counted in its queue by ClearCommError, so the system sees the same
// bytes in the same order. A read ends that read first (it may take a byte at any moment while
// it is under way); the next wait starts it again. A count made on the thread that started it
// lets it be, so that an idle receive thread sleeps on one read through all its empty polls.
// TARVEX_POLL_PORT=1 selects the old way (a synchronous handle and a look at the queue every
// millisecond), for the benches.
#define TVX_WIN32_LAYER
#include <cstdlib>
#include <string>

#include "platform.h"
#include "win32_layer.h"
#include "win32_test.h"
// The platform's multimedia timer calls, after windows.h.
#include <timeapi.h>

namespace {

// Windows' clock ticks every 15.6 ms by default: the 10 ms machine tick would then run
// every 15.6 ms, the wall clock it reads would move in 15.6 ms steps (two ticks could read
// the same millisecond) and each short sleep here would last a whole tick. The program asks
// for a 1 ms clock for as long as it runs, as the Linux build has it.
struct Fine_Clock {
  Fine_Clock() { timeBeginPeriod(1); }
  ~Fine_Clock() { timeEndPeriod(1); }
};
const Fine_Clock fine_clock;

bool poll_port() {
  static const bool poll = tvx_env_flag("TARVEX_POLL_PORT");
  return poll;
}

// The step between two looks at the input queue in the old way (and for a port handle this
// layer did not open): short, so that a reply is seen within about a millisecond or two.
constexpr DWORD Look_Step_ms = 1;

// How long a cancelled read of ours may take to end before the caller goes on without it.
// Under Wine a read ends on the thread that started it, the next time that thread waits;
// the receive thread waits again within its 100 ms, so this is never reached in the system.
constexpr DWORD Cancel_Wait_ms = 500;

// --- Events for the synchronous calls -----------------------------------------------------
// Each synchronous read or write carried out on an overlapped port needs an event of its
// own to wait on. A few are kept and lent out; more at once than that get a fresh one.
constexpr int Lent_Events = 8;
HANDLE lent_events[Lent_Events];  // made at first use, never closed
volatile LONG lent_busy[Lent_Events];

struct Io_Event {
  HANDLE event = nullptr;  // manual reset
  int slot = -1;           // the lent event's slot; -1 for a fresh one
};

Io_Event take_event() {
  Io_Event e;
  for (int i = 0; i < Lent_Events; ++i) {
    if (InterlockedCompareExchange(&lent_busy[i], 1, 0) != 0) continue;
    if (lent_events[i] == nullptr) lent_events[i] = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (lent_events[i] == nullptr) {
      InterlockedExchange(&lent_busy[i], 0);
      break;
    }
    e.event = lent_events[i];
    e.slot = i;
    return e;
  }
  e.event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return e;
}

void give_event(const Io_Event& e) {
  if (e.slot >= 0) {
    InterlockedExchange(&lent_busy[e.slot], 0);
  } else if (e.event != nullptr) {
    CloseHandle(e.event);
  }
}

// How much longer than its own timeouts a read or write is given before it is cancelled:
// the platform ends it first; this only bounds one that the platform would not end.
constexpr ULONGLONG Overrun_ms = 200;

// One read (or write) of n bytes on an overlapped port, carried out as the synchronous call:
// done when the platform ends it, and at the latest limit_ms (0: no limit) plus Overrun_ms
// from now, when what it moved by then is its result. The count moved is in *count.
BOOL port_io(HANDLE h, bool write, void* buf, DWORD n, ULONGLONG limit_ms, DWORD* count) {
  *count = 0;
  Io_Event ev = take_event();
  if (ev.event == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  OVERLAPPED o;
  ZeroMemory(&o, sizeof o);
  o.hEvent = ev.event;
  BOOL started = write ? WriteFile(h, buf, n, nullptr, &o) : ReadFile(h, buf, n, nullptr, &o);
  BOOL ok = started;
  if (!started && GetLastError() == ERROR_IO_PENDING) {
    if (limit_ms > 0) {
      ULONGLONG wait = limit_ms + Overrun_ms;
      if (WaitForSingleObject(ev.event, wait > 0xFFFFFFF0u ? INFINITE : static_cast<DWORD>(wait)) ==
          WAIT_TIMEOUT)
        CancelIoEx(h, &o);
    }
    DWORD n_done = 0;
    ok = GetOverlappedResult(h, &o, &n_done, TRUE);
    // Ended by its timeouts (Wine reports that as a failure of an overlapped read) or cut
    // short by the limit: a success with what it moved, as the synchronous call reports it.
    const DWORD e = GetLastError();
    if (!ok && (e == ERROR_OPERATION_ABORTED || e == ERROR_TIMEOUT || e == ERROR_SEM_TIMEOUT ||
                e == WAIT_TIMEOUT))
      ok = TRUE;
  }
  const DWORD e = ok ? ERROR_SUCCESS : GetLastError();
  *count = static_cast<DWORD>(o.InternalHigh);
  give_event(ev);
  SetLastError(e);
  return ok;
}

// --- The ports ----------------------------------------------------------------------------
// Windows gives a serial port to one handle at a time, whatever share mode an open asks
// for: a second open fails with ERROR_ACCESS_DENIED while the first is open. Wine opens the
// device again. So that a port held by another program (or by this one) is refused
// everywhere, every open of a port also holds a named mutex of the port's own, given back
// when the handle is closed (or by the system when the process ends).

// The one-byte read the input wait sleeps on.
enum class Ahead {
  None,     // no read of ours on the port
  Pending,  // started, not yet done
  Held,     // done: its byte waits in `byte` for the caller's next read
};

struct Port {
  // Which port the slot is for: written under both hold_lock and lock, read under either.
  HANDLE port;        // the open port; null for a free slot
  bool overlapped;    // opened overlapped here: the caller's synchronous calls are ours
  bool reserved;      // taken by an open in progress, or lost to a read that never ended
  bool write_set;     // the caller's write timeouts below are known
  DWORD write_mult;   // ms per byte written, as the caller set it
  DWORD write_const;  // ms added to every write
  // The rest under lock.
  CRITICAL_SECTION lock;
  HANDLE token;           // the port's named mutex, held while the port is open
  bool timeouts_set;      // the caller has set its timeouts through the layer
  COMMTIMEOUTS timeouts;  // the caller's timeouts, ms: what its reads and writes see
  Ahead ahead;
  OVERLAPPED ov;       // the read's record
  HANDLE ahead_event;  // its event, manual reset; made once for the slot, never closed
  DWORD ahead_thread;  // the thread that started it, while Pending
  BYTE byte;           // the byte it read, while Held
};

// The one-byte reads the input waits have started, for the suites.
volatile LONG reads_started = 0;

constexpr int Port_Slots = 16;
Port ports[Port_Slots];
CRITICAL_SECTION hold_lock;
INIT_ONCE ports_once = INIT_ONCE_STATIC_INIT;

BOOL CALLBACK init_ports(PINIT_ONCE, PVOID, PVOID*) {
  InitializeCriticalSection(&hold_lock);
  for (Port& p : ports) InitializeCriticalSection(&p.lock);
  return TRUE;
}

void ports_ready() {
  InitOnceExecuteOnce(&ports_once, init_ports, nullptr, nullptr);
}

// The slot of an open port, or -1. Under hold_lock.
int find_slot(HANDLE h) {
  for (int i = 0; i < Port_Slots; ++i)
    if (ports[i].port == h) return i;
  return -1;
}

// The slot of an open port, with its lock held; null (and no lock) for any other handle.
Port* lock_port(HANDLE h) {
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return nullptr;
  ports_ready();
  EnterCriticalSection(&hold_lock);
  int i = find_slot(h);
  LeaveCriticalSection(&hold_lock);
  if (i < 0) return nullptr;
  EnterCriticalSection(&ports[i].lock);
  if (ports[i].port == h) return &ports[i];  // still the same: no close came in between
  LeaveCriticalSection(&ports[i].lock);
  return nullptr;
}

void unlock_port(Port* p) {
  LeaveCriticalSection(&p->lock);
}

// Whether h is a port this layer opened overlapped; the caller's synchronous calls on it are
// then carried out here. Without the port's lock, which a read may hold for a while.
bool is_overlapped_port(HANDLE h) {
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return false;
  ports_ready();
  EnterCriticalSection(&hold_lock);
  int i = find_slot(h);
  bool o = i >= 0 && ports[i].overlapped;
  LeaveCriticalSection(&hold_lock);
  return o;
}

// The caller's write timeouts, without the port's lock (a read may hold it); false when the
// caller has not set them through the layer.
bool write_timeouts(HANDLE h, DWORD* mult, DWORD* constant) {
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return false;
  ports_ready();
  EnterCriticalSection(&hold_lock);
  int i = find_slot(h);
  bool known = i >= 0 && ports[i].write_set;
  if (known) {
    *mult = ports[i].write_mult;
    *constant = ports[i].write_const;
  }
  LeaveCriticalSection(&hold_lock);
  return known;
}

// Takes in the outcome of the read of ours once it is done; it stays Pending while not.
// wait: block (at most Cancel_Wait_ms) until it is done, after it was cancelled.
void reap(Port* p, bool wait) {
  if (p->ahead != Ahead::Pending) return;
  if (wait) {
    WaitForSingleObject(p->ahead_event, Cancel_Wait_ms);
  }
  if (!HasOverlappedIoCompleted(&p->ov)) return;
  DWORD n = 0;
  BOOL ok = GetOverlappedResult(p->port, &p->ov, &n, FALSE);
  p->ahead = ok && n == 1 ? Ahead::Held : Ahead::None;
}

// Whether the read of ours is still under way, read afresh from its record. Under Wine the
// read takes its byte and fills in its record in one step, on the thread that started it,
// wherever that thread is (on a signal): between two lines of the caller, never inside one.
bool under_way(const Port* p) {
  return *static_cast<const volatile ULONG_PTR*>(&p->ov.Internal) == STATUS_PENDING;
}

// Ends the read of ours before anyone else reads the port, keeping the byte it may have read.
void cancel_ahead(Port* p) {
  reap(p, false);
  if (p->ahead != Ahead::Pending) return;
  CancelIoEx(p->port, &p->ov);
  reap(p, true);
}

// The caller's timeouts, as it last set them, or as the port has them.
bool caller_timeouts(Port* p, COMMTIMEOUTS* t) {
  if (p->timeouts_set) {
    *t = p->timeouts;
    return true;
  }
  return GetCommTimeouts(p->port, t) != FALSE;
}

// Starts the one-byte read that the input wait sleeps on. A serial driver takes a read's
// timeouts when the read becomes current (at once here: no other read is under way) and Wine
// when it queues it, so the read is started with no read timeouts at all, to wait for the
// next byte however long that takes, and the caller's timeouts are put back at once for its
// own reads and writes. False when the read could not be started.
bool arm(Port* p) {
  COMMTIMEOUTS caller;
  if (!caller_timeouts(p, &caller)) return false;
  COMMTIMEOUTS none = caller;
  none.ReadIntervalTimeout = 0;
  none.ReadTotalTimeoutMultiplier = 0;
  none.ReadTotalTimeoutConstant = 0;
  if (!SetCommTimeouts(p->port, &none)) return false;
  if (p->ahead_event == nullptr) p->ahead_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  bool started = false;
  if (p->ahead_event != nullptr) {
    ZeroMemory(&p->ov, sizeof p->ov);
    p->ov.hEvent = p->ahead_event;
    DWORD n = 0;
    InterlockedIncrement(&reads_started);
    if (ReadFile(p->port, &p->byte, 1, &n, &p->ov)) {
      // Done at once: a byte was there. (None at all would be a driver that ignores the
      // timeouts; that counts as a read that could not wait.)
      p->ahead = n == 1 ? Ahead::Held : Ahead::None;
      started = n == 1;
    } else if (GetLastError() == ERROR_IO_PENDING) {
      p->ahead = Ahead::Pending;
      p->ahead_thread = GetCurrentThreadId();
      started = true;
    }
  }
  DWORD e = GetLastError();
  SetCommTimeouts(p->port, &caller);
  SetLastError(e);
  return started;
}

// The port names: "COM" and a number, after an optional device prefix, before an optional
// colon.
bool port_name_token(const std::wstring& name, std::wstring* token) {
  std::wstring n = name;
  for (wchar_t& c : n)
    if (c == L'/') c = L'\\';
  if (n.rfind(L"\\\\.\\", 0) == 0 || n.rfind(L"\\\\?\\", 0) == 0) n = n.substr(4);
  if (!n.empty() && n.back() == L':') n.pop_back();
  if (n.size() < 4 || n.size() > 8) return false;
  for (size_t i = 0; i < 3; ++i) n[i] = static_cast<wchar_t>(towupper(n[i]));
  if (n.compare(0, 3, L"COM") != 0) return false;
  for (size_t i = 3; i < n.size(); ++i)
    if (n[i] < L'0' || n[i] > L'9') return false;
  *token = L"Local\\tarvex.serial." + n;
  return true;
}

int reserve_slot() {
  ports_ready();
  EnterCriticalSection(&hold_lock);
  int slot = -1;
  for (int i = 0; i < Port_Slots; ++i) {
    if (ports[i].port == nullptr && !ports[i].reserved) {
      ports[i].reserved = true;
      slot = i;
      break;
    }
  }
  LeaveCriticalSection(&hold_lock);
  return slot;
}

void release_slot(int slot) {
  if (slot < 0) return;
  EnterCriticalSection(&hold_lock);
  ports[slot].reserved = false;
  LeaveCriticalSection(&hold_lock);
}

// The old way's wait: a look at the input queue every millisecond. Also what a port handle
// that this layer did not open gets. sleep_rest sleeps what is left of the whole wait.
template <typename Sleep_Rest>
BOOL poll_for_input(HANDLE h, DWORD ms, ULONGLONG start, Sleep_Rest sleep_rest) {
  // Bounded by the clock and, should the clock stall, by the number of steps.
  const ULONGLONG max_looks = static_cast<ULONGLONG>(ms) / Look_Step_ms + 2;
  for (ULONGLONG look = 0; look < max_looks; ++look) {
    DWORD errors = 0;
    COMSTAT stat;
    ZeroMemory(&stat, sizeof stat);
    if (!ClearCommError(h, &errors, &stat)) {
      // Not a port, or a port whose device is gone.
      DWORD e = GetLastError();
      sleep_rest();
      SetLastError(e == ERROR_INVALID_HANDLE ? e : ERROR_DEVICE_NOT_CONNECTED);
      return FALSE;
    }
    if (stat.cbInQue > 0) return TRUE;
    ULONGLONG spent = GetTickCount64() - start;
    if (spent >= ms) break;
    DWORD left = static_cast<DWORD>(ms - spent);
    Sleep(left < Look_Step_ms ? left : Look_Step_ms);
  }
  SetLastError(WAIT_TIMEOUT);
  return FALSE;
}

}  // namespace

bool tvx_env_flag(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && v[0] == '1';
}

bool tvx_port_token(const std::wstring& name, std::wstring* token) {
  return port_name_token(name, token);
}

HANDLE tvx_open_port(const std::wstring& name, const std::wstring& token_name, DWORD access,
                     DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                     HANDLE template_file) {
  HANDLE token = CreateMutexW(nullptr, FALSE, token_name.c_str());
  if (token != nullptr && GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(token);
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  // Without a token or a free slot the platform's own rule alone applies, and the port is
  // opened as asked: nothing here would carry out the caller's calls on an overlapped one.
  int slot = token != nullptr ? reserve_slot() : -1;
  const bool ours = slot >= 0 && !poll_port() && !(flags & FILE_FLAG_OVERLAPPED);
  HANDLE h = CreateFileW(name.c_str(), access, share, security, disposition,
                         flags | (ours ? FILE_FLAG_OVERLAPPED : 0), template_file);
  DWORD e = GetLastError();
  if (h == INVALID_HANDLE_VALUE || slot < 0) {
    release_slot(slot);
    if (token != nullptr) CloseHandle(token);
    SetLastError(e);
    return h;
  }
  Port& p = ports[slot];
  EnterCriticalSection(&p.lock);
  p.token = token;
  p.timeouts_set = false;
  p.ahead = Ahead::None;
  EnterCriticalSection(&hold_lock);
  p.port = h;
  p.overlapped = ours;
  p.reserved = false;
  p.write_set = false;
  LeaveCriticalSection(&hold_lock);
  LeaveCriticalSection(&p.lock);
  SetLastError(e);
  return h;
}

BOOL tvx_CloseHandle(HANDLE hObject) {
  Port* p = lock_port(hObject);
  if (p == nullptr) return CloseHandle(hObject);
  cancel_ahead(p);
  // A read of ours that did not end may still write its record: the slot is then never
  // used again (its record and event stay the read's).
  const bool lost = p->ahead == Ahead::Pending;
  p->ahead = Ahead::None;  // what it held goes with the port
  BOOL ok = CloseHandle(hObject);
  DWORD e = GetLastError();
  if (p->token != nullptr) CloseHandle(p->token);  // after the port: a new open finds it free
  p->token = nullptr;
  EnterCriticalSection(&hold_lock);
  p->port = nullptr;
  p->overlapped = false;
  p->reserved = lost;
  LeaveCriticalSection(&hold_lock);
  unlock_port(p);
  SetLastError(e);
  return ok;
}

BOOL tvx_ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
                  LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped) {
  Port* p = lpOverlapped == nullptr ? lock_port(hFile) : nullptr;
  if (p != nullptr && !p->overlapped) {
    unlock_port(p);
    p = nullptr;
  }
  if (p == nullptr)
    return ReadFile(hFile, lpBuffer, nNumberOfBytesToRead, lpNumberOfBytesRead, lpOverlapped);
  BYTE* out = static_cast<BYTE*>(lpBuffer);
  const DWORD n = out == nullptr ? 0 : nNumberOfBytesToRead;  // bytes asked for
  // The read of ours ends first; its byte is the first the caller gets.
  cancel_ahead(p);
  DWORD given = 0;
  if (p->ahead == Ahead::Held && n > 0) {
    out[0] = p->byte;
    given = 1;
    p->ahead = Ahead::None;
  }
  COMMTIMEOUTS t;
  if (!caller_timeouts(p, &t)) ZeroMemory(&t, sizeof t);
  // The two forms that return what has come (the platform's overlapped reads under Wine do
  // not know them): at once; or as soon as a first byte has come, waiting at most C ms.
  const bool at_once = t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == 0 &&
                       t.ReadTotalTimeoutConstant == 0;
  const bool first_byte = t.ReadIntervalTimeout == MAXDWORD &&
                          t.ReadTotalTimeoutMultiplier == MAXDWORD &&
                          t.ReadTotalTimeoutConstant > 0 && t.ReadTotalTimeoutConstant < MAXDWORD;
  BOOL ok = TRUE;
  DWORD rest = 0;
  if (n > given && (at_once || first_byte)) {
    DWORD errors = 0;
    COMSTAT stat;
    ZeroMemory(&stat, sizeof stat);
    ok = ClearCommError(hFile, &errors, &stat);
    if (ok && stat.cbInQue == 0 && given == 0 && first_byte && arm(p)) {
      if (p->ahead == Ahead::Pending)
        WaitForSingleObject(p->ahead_event, t.ReadTotalTimeoutConstant);
      cancel_ahead(p);
      if (p->ahead == Ahead::Held) {
        out[0] = p->byte;
        given = 1;
        p->ahead = Ahead::None;
      }
      if (given > 0) ok = ClearCommError(hFile, &errors, &stat);
    }
    DWORD there = stat.cbInQue < n - given ? stat.cbInQue : n - given;
    if (ok && there > 0) ok = port_io(hFile, false, out + given, there, 0, &rest);
  } else if (n > given) {
    const DWORD want = n - given;
    ULONGLONG limit =
        static_cast<ULONGLONG>(t.ReadTotalTimeoutMultiplier) * want + t.ReadTotalTimeoutConstant;
    ok = port_io(hFile, false, out + given, want, limit, &rest);
  }
  unlock_port(p);
  if (lpNumberOfBytesRead != nullptr) *lpNumberOfBytesRead = given + rest;
  // A byte already taken is the caller's whatever the rest did; a failure shows next time.
  return given > 0 ? TRUE : ok;
}

BOOL tvx_WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                   LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped) {
  if (lpOverlapped != nullptr || !is_overlapped_port(hFile))
    return WriteFile(hFile, lpBuffer, nNumberOfBytesToWrite, lpNumberOfBytesWritten, lpOverlapped);
  // Writes need no lock: the port's write timeouts are the caller's throughout (the input
  // wait changes only the read timeouts, and only for the moment it starts its read).
  DWORD mult = 0, constant = 0;
  if (!write_timeouts(hFile, &mult, &constant)) {
    COMMTIMEOUTS t;
    if (GetCommTimeouts(hFile, &t)) {
      mult = t.WriteTotalTimeoutMultiplier;
      constant = t.WriteTotalTimeoutConstant;
    }
  }
  ULONGLONG limit = static_cast<ULONGLONG>(mult) * nNumberOfBytesToWrite + constant;
  DWORD n = 0;
  BOOL ok = port_io(hFile, true, const_cast<void*>(lpBuffer), nNumberOfBytesToWrite, limit, &n);
  if (lpNumberOfBytesWritten != nullptr) *lpNumberOfBytesWritten = n;
  return ok;
}

BOOL tvx_ClearCommError(HANDLE hFile, LPDWORD lpErrors, LPCOMSTAT lpStat) {
  Port* p = lock_port(hFile);
  if (p == nullptr) return ClearCommError(hFile, lpErrors, lpStat);
  // While the read of ours is under way it may take a byte at any moment: one taken between
  // a look at the read and the system's count would be in neither, or in both if the look
  // came after. On the thread that started it, the read takes its byte and fills in its
  // record in one step, so a read still under way after the system's count had taken
  // nothing before it: that count is the whole input, and the read goes on. A read that
  // ended meanwhile is taken in and the system asked again, with nothing left under way.
  // On any other thread the read may be halfway through its step; it is ended first, as
  // before a read, and the next input wait starts it again. (Windows itself moves the byte
  // into the read a moment before it fills in the record; a count made in that moment leaves
  // the byte out, and the wait right after it returns at once for that byte.)
  reap(p, false);
  BOOL ok;
  if (p->ahead == Ahead::Pending && p->ahead_thread == GetCurrentThreadId()) {
    ok = ClearCommError(hFile, lpErrors, lpStat);
    if (!under_way(p)) {
      reap(p, false);
      const DWORD errors = ok && lpErrors != nullptr ? *lpErrors : 0;
      ok = ClearCommError(hFile, lpErrors, lpStat);
      if (ok && lpErrors != nullptr) *lpErrors |= errors;  // the first count cleared them
    }
  } else {
    cancel_ahead(p);
    ok = ClearCommError(hFile, lpErrors, lpStat);
  }
  // The byte our read took is still the first of the input queue for the caller.
  if (ok && lpStat != nullptr && p->ahead == Ahead::Held) lpStat->cbInQue += 1;
  unlock_port(p);
  return ok;
}

LONG tvx_win32_wait_reads_started() {
  return InterlockedCompareExchange(&reads_started, 0, 0);
}

BOOL tvx_PurgeComm(HANDLE hFile, DWORD dwFlags) {
  Port* p = (dwFlags & (PURGE_RXABORT | PURGE_RXCLEAR)) ? lock_port(hFile) : nullptr;
  if (p == nullptr) return PurgeComm(hFile, dwFlags);
  // Aborting the reads ends ours too (Wine's purge leaves a pending read be); clearing the
  // input queue drops the byte it holds.
  cancel_ahead(p);
  if (dwFlags & PURGE_RXCLEAR) p->ahead = Ahead::None;
  BOOL ok = PurgeComm(hFile, dwFlags);
  unlock_port(p);
  return ok;
}

BOOL tvx_SetCommTimeouts(HANDLE hFile, LPCOMMTIMEOUTS lpCommTimeouts) {
  Port* p = lock_port(hFile);
  if (p == nullptr) return SetCommTimeouts(hFile, lpCommTimeouts);
  BOOL ok = SetCommTimeouts(hFile, lpCommTimeouts);
  if (ok && lpCommTimeouts != nullptr) {
    p->timeouts = *lpCommTimeouts;
    p->timeouts_set = true;
    EnterCriticalSection(&hold_lock);
    p->write_set = true;
    p->write_mult = lpCommTimeouts->WriteTotalTimeoutMultiplier;
    p->write_const = lpCommTimeouts->WriteTotalTimeoutConstant;
    LeaveCriticalSection(&hold_lock);
  }
  unlock_port(p);
  return ok;
}

BOOL tvx_GetCommTimeouts(HANDLE hFile, LPCOMMTIMEOUTS lpCommTimeouts) {
  Port* p = lock_port(hFile);
  if (p == nullptr) return GetCommTimeouts(hFile, lpCommTimeouts);
  BOOL ok = TRUE;
  if (p->timeouts_set && lpCommTimeouts != nullptr) {
    *lpCommTimeouts = p->timeouts;
  } else {
    ok = GetCommTimeouts(hFile, lpCommTimeouts);
  }
  unlock_port(p);
  return ok;
}

BOOL WaitCommInput(HANDLE hFile, DWORD dwMilliseconds) {
  const ULONGLONG start = GetTickCount64();
  // Whatever fails, the caller's loop must not spin: the rest of the wait is slept.
  // A sleep may end a tick early, so it is repeated (a few times at most) until the clock
  // has passed the whole wait.
  auto sleep_rest = [start, dwMilliseconds] {
    for (int round = 0; round < 4; ++round) {
      ULONGLONG spent = GetTickCount64() - start;
      if (spent >= dwMilliseconds) break;
      Sleep(static_cast<DWORD>(dwMilliseconds - spent));
    }
  };
  auto fail = [&sleep_rest](DWORD e) {
    sleep_rest();
    SetLastError(e);
    return FALSE;
  };
  if (hFile == nullptr || hFile == INVALID_HANDLE_VALUE) return fail(ERROR_INVALID_HANDLE);
  if (!is_overlapped_port(hFile)) return poll_for_input(hFile, dwMilliseconds, start, sleep_rest);

  Port* p = lock_port(hFile);
  if (p == nullptr) return fail(ERROR_INVALID_HANDLE);  // closed since
  reap(p, false);
  if (p->ahead == Ahead::Held) {
    unlock_port(p);
    return TRUE;
  }
  DWORD errors = 0;
  COMSTAT stat;
  ZeroMemory(&stat, sizeof stat);
  if (!ClearCommError(hFile, &errors, &stat)) {  // a port whose device is gone
    DWORD e = GetLastError();
    unlock_port(p);
    return fail(e == ERROR_INVALID_HANDLE ? e : ERROR_DEVICE_NOT_CONNECTED);
  }
  if (stat.cbInQue > 0) {  // bytes that came while no read of ours was waiting
    unlock_port(p);
    return TRUE;
  }
  if (p->ahead == Ahead::None && !arm(p)) {
    unlock_port(p);
    return fail(ERROR_DEVICE_NOT_CONNECTED);
  }
  if (p->ahead == Ahead::Held) {
    unlock_port(p);
    return TRUE;
  }
  HANDLE event = p->ahead_event;
  unlock_port(p);

  ULONGLONG spent = GetTickCount64() - start;
  DWORD left = spent >= dwMilliseconds ? 0 : static_cast<DWORD>(dwMilliseconds - spent);
  // The event is the slot's for good, so it stays a valid handle even if the port is
  // closed meanwhile (the close ends the read, which sets it).
  WaitForSingleObject(event, left);

  p = lock_port(hFile);
  if (p == nullptr) return fail(ERROR_INVALID_HANDLE);
  reap(p, false);
  Ahead now = p->ahead;
  unlock_port(p);
  if (now == Ahead::Held) return TRUE;
  // Still waiting: the time is up. Ended without a byte: a purge or another reader ended it,
  // or the port failed; either way nothing is waiting, and the wait takes its whole time.
  return fail(now == Ahead::Pending ? WAIT_TIMEOUT : ERROR_DEVICE_NOT_CONNECTED);
}
