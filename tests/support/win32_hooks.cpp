// win32_hooks.cpp — the test hooks of the Linux layer that the shared suites call, given on
// Windows for the test programs.
//
// The repaint hook is real: the test program's own import of InvalidateRect is pointed at a
// recorder while a hook is set (user32 itself is untouched, so other programs never see it).
// The dialog hooks only keep their settings: the cases that need a dialog to answer itself
// are skipped on Windows.
#include <windows.h>

#include <atomic>
#include <cstring>
#include <string>

#include "sys/hooks.h"

namespace {

typedef BOOL(WINAPI* InvalidateRectFn)(HWND, const RECT*, BOOL);

std::atomic<tvx_invalidate_hook> g_hook{nullptr};
InvalidateRectFn g_real = nullptr;

BOOL WINAPI recorded_invalidate(HWND hWnd, const RECT* lpRect, BOOL bErase) {
  tvx_invalidate_hook hook = g_hook.load();
  if (hook != nullptr) return hook(hWnd, lpRect, bErase);
  return g_real != nullptr ? g_real(hWnd, lpRect, bErase) : FALSE;
}

// The slot of user32's InvalidateRect in the program's import table; nullptr when the
// program does not import it.
void** invalidate_slot() {
  auto* base = reinterpret_cast<BYTE*>(GetModuleHandleA(nullptr));
  if (base == nullptr) return nullptr;
  auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
  auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (dir.VirtualAddress == 0) return nullptr;
  auto* imp = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress);
  for (int d = 0; d < 1024 && imp[d].Name != 0; d++) {
    const char* dll = reinterpret_cast<const char*>(base + imp[d].Name);
    if (_stricmp(dll, "user32.dll") != 0) continue;
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(
        base + (imp[d].OriginalFirstThunk != 0 ? imp[d].OriginalFirstThunk : imp[d].FirstThunk));
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + imp[d].FirstThunk);
    for (int i = 0; i < 65536 && names[i].u1.AddressOfData != 0; i++) {
      if (IMAGE_SNAP_BY_ORDINAL(names[i].u1.Ordinal)) continue;
      auto* by_name = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names[i].u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(by_name->Name), "InvalidateRect") == 0)
        return reinterpret_cast<void**>(&slots[i].u1.Function);
    }
  }
  return nullptr;
}

void point_slot_at(void* target) {
  void** slot = invalidate_slot();
  if (slot == nullptr) return;
  DWORD old = 0;
  if (!VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old)) return;
  if (g_real == nullptr) g_real = reinterpret_cast<InvalidateRectFn>(*slot);
  *slot = target;
  VirtualProtect(slot, sizeof *slot, old, &old);
}

int g_autoclose_ms = -1;
std::string g_file_answer;

}  // namespace

void tvx_set_invalidate_hook(tvx_invalidate_hook hook) {
  g_hook.store(hook);
  if (hook != nullptr) {
    point_slot_at(reinterpret_cast<void*>(&recorded_invalidate));
  } else if (g_real != nullptr) {
    point_slot_at(reinterpret_cast<void*>(g_real));
  }
}

bool tvx_gui_ensure_app() {
  return true;
}
void tvx_set_autoclose_dialogs(int ms) {
  g_autoclose_ms = ms;
}
void tvx_set_file_dialog_answer(const std::string& utf8_path) {
  g_file_answer = utf8_path;
}
