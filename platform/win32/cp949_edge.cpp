// cp949_edge.cpp — the system's ...A calls, carried out by the W forms with CP949 texts.
#define TVX_WIN32_LAYER
#include <cerrno>
#include <cstring>
#include <string>

#include "platform.h"
#include "win32_layer.h"

namespace {

constexpr UINT Cp949 = 949;

// CP949 bytes as UTF-16. exact: a byte sequence CP949 does not define fails the whole text
// (false); otherwise it becomes the platform's replacement character. n < 0: up to the NUL.
bool to_wide(const char* s, int n, bool exact, std::wstring* out) {
  out->clear();
  if (s == nullptr) return true;
  if (n < 0) n = static_cast<int>(std::strlen(s));
  if (n == 0) return true;
  DWORD flags = exact ? MB_ERR_INVALID_CHARS : 0;
  int len = MultiByteToWideChar(Cp949, flags, s, n, nullptr, 0);
  if (len <= 0) return false;
  out->resize(static_cast<size_t>(len));
  return MultiByteToWideChar(Cp949, flags, s, n, &(*out)[0], len) == len;
}

// A text for showing: never refused, an undefined byte sequence shows as the replacement.
std::wstring shown(const char* s, int n = -1) {
  std::wstring w;
  if (!to_wide(s, n, true, &w)) to_wide(s, n, false, &w);
  return w;
}

// UTF-16 as CP949. exact: a character CP949 cannot hold fails (false); otherwise it becomes
// '?'. Never a best-fit look-alike.
bool to_cp949(const wchar_t* w, int n, bool exact, std::string* out) {
  out->clear();
  if (n == 0) return true;
  BOOL lossy = FALSE;
  int len = WideCharToMultiByte(Cp949, WC_NO_BEST_FIT_CHARS, w, n, nullptr, 0, nullptr, &lossy);
  if (len <= 0 || (exact && lossy)) return false;
  out->resize(static_cast<size_t>(len));
  lossy = FALSE;
  if (WideCharToMultiByte(Cp949, WC_NO_BEST_FIT_CHARS, w, n, &(*out)[0], len, nullptr, &lossy) !=
      len)
    return false;
  return !(exact && lossy);
}

// The bytes of CP949 text s that fit in room bytes without splitting a double-byte character.
size_t fit_cp949(const std::string& s, size_t room) {
  size_t i = 0;
  while (i < s.size()) {
    size_t step = IsDBCSLeadByteEx(Cp949, static_cast<BYTE>(s[i])) && i + 1 < s.size() ? 2 : 1;
    if (i + step > room) break;
    i += step;
  }
  return i;
}

// Copies CP949 text into a caller's buffer of cap bytes, terminated, cut at a character.
int put_text(const std::string& s, LPSTR buf, int cap) {
  if (buf == nullptr || cap <= 0) return 0;
  size_t n = fit_cp949(s, static_cast<size_t>(cap) - 1);
  std::memcpy(buf, s.data(), n);
  buf[n] = '\0';
  return static_cast<int>(n);
}

// A name for opening: exact or refused. Integer resources (atoms) have no text.
bool name_of(LPCSTR s, std::wstring* out) {
  return to_wide(s, -1, true, out);
}

// --- Unicode classes for the system's window procedures -----------------------------------
// A class registered through here gets one of these procedures in front of the system's.
// Everything passes through but a typed character, which the system reads as CP949 bytes.
constexpr int Class_Slots = 8;
WNDPROC class_procs[Class_Slots];

LRESULT deliver_char(WNDPROC proc, HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (w < 0x80) return CallWindowProcW(proc, h, msg, w, l);
  wchar_t wc = static_cast<wchar_t>(w & 0xFFFF);
  std::string bytes;
  // A character CP949 cannot hold (a lone surrogate among them) does not reach the system.
  if (w > 0xFFFF || !to_cp949(&wc, 1, true, &bytes) || bytes.empty()) return 0;
  LRESULT r = 0;
  for (char b : bytes) r = CallWindowProcW(proc, h, msg, static_cast<BYTE>(b), l);
  return r;
}

template <int N>
LRESULT CALLBACK class_thunk(HWND h, UINT msg, WPARAM w, LPARAM l) {
  WNDPROC proc = class_procs[N];
  if (msg == WM_CHAR) return deliver_char(proc, h, msg, w, l);
  if (msg == tvx_repaint_message() && msg != 0) {  // the layer's own, never the system's
    tvx_repaint_narrowed(h);
    return 0;
  }
  return CallWindowProcW(proc, h, msg, w, l);
}

const WNDPROC class_thunks[Class_Slots] = {class_thunk<0>, class_thunk<1>, class_thunk<2>,
                                           class_thunk<3>, class_thunk<4>, class_thunk<5>,
                                           class_thunk<6>, class_thunk<7>};

// The file dialog's filter list: pairs of NUL-terminated texts ended by an empty one.
std::wstring filter_of(LPCSTR f) {
  std::wstring out;
  if (f == nullptr) return out;
  // Bounded: a list without its final empty text ends at 64 KiB.
  const char* p = f;
  for (int count = 0; *p != '\0' && count < 1024 && p - f < 65536; ++count) {
    size_t n = std::strlen(p);
    out += shown(p, static_cast<int>(n));
    out += L'\0';
    p += n + 1;
  }
  out += L'\0';
  return out;
}

// --- Hangul where the font has none ---------------------------------------------------------
// A Windows whose own fonts are not Korean draws the system's Hangul texts as empty boxes in
// its default fonts. Where the font in use has no glyph for a character of a text, the text
// is drawn in a font of the same height that has Hangul, when the machine has one; on a
// Korean Windows the default fonts have Hangul and nothing changes.

bool all_ascii(const std::wstring& w) {
  for (wchar_t c : w)
    if (c >= 0x80) return false;
  return true;
}

// True when font (selected into dc) lacks a glyph for some character of w.
bool lacks_glyphs(HDC dc, const std::wstring& w) {
  if (w.empty() || all_ascii(w)) return false;
  std::wstring glyphs(w.size(), L'\0');
  if (GetGlyphIndicesW(dc, w.c_str(), static_cast<int>(w.size()),
                       reinterpret_cast<LPWORD>(&glyphs[0]),
                       GGI_MARK_NONEXISTING_GLYPHS) == GDI_ERROR)
    return false;
  for (wchar_t g : glyphs)
    if (static_cast<WORD>(g) == 0xFFFF) return true;
  return false;
}

// Korean fonts made so far, by the height of the font they stand in for; never freed (a
// handful at most, for the life of the program).
struct Hangul_Font {
  LONG height;  // lfHeight of the font replaced
  LONG weight;  // its lfWeight
  HFONT font;   // null: the machine has no font that shows the text
};
constexpr int Hangul_Slots = 8;
Hangul_Font hangul_fonts[Hangul_Slots];
int hangul_count = 0;
CRITICAL_SECTION hangul_lock;
INIT_ONCE hangul_once = INIT_ONCE_STATIC_INIT;

BOOL CALLBACK init_hangul_lock(PINIT_ONCE, PVOID, PVOID*) {
  InitializeCriticalSection(&hangul_lock);
  return TRUE;
}

// The Korean stand-in for the font selected into dc that shows w whole; null when there is
// none (the text is then drawn as it would have been).
HFONT hangul_font_for(HDC dc, const std::wstring& w) {
  HFONT current = static_cast<HFONT>(GetCurrentObject(dc, OBJ_FONT));
  LOGFONTW lf;
  if (current == nullptr || GetObjectW(current, sizeof lf, &lf) == 0) return nullptr;
  if (lf.lfHeight == 0) {  // the stock fonts' "default height": use what the DC measures
    TEXTMETRICW tm;
    if (GetTextMetricsW(dc, &tm)) lf.lfHeight = tm.tmHeight;
  }
  InitOnceExecuteOnce(&hangul_once, init_hangul_lock, nullptr, nullptr);
  EnterCriticalSection(&hangul_lock);
  HFONT found = nullptr;
  bool known = false;
  for (int i = 0; i < hangul_count; ++i) {
    if (hangul_fonts[i].height == lf.lfHeight && hangul_fonts[i].weight == lf.lfWeight) {
      found = hangul_fonts[i].font;
      known = true;
      break;
    }
  }
  if (!known && hangul_count < Hangul_Slots) {
    LOGFONTW k = lf;
    k.lfCharSet = HANGUL_CHARSET;
    k.lfWidth = 0;            // the replaced font's average width would squeeze the Hangul
    k.lfFaceName[0] = L'\0';  // any face that has the character set
    k.lfOutPrecision = OUT_TT_PRECIS;
    k.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
    HFONT f = CreateFontIndirectW(&k);
    if (f != nullptr) {
      HGDIOBJ old = SelectObject(dc, f);
      bool shows = !lacks_glyphs(dc, w);
      SelectObject(dc, old);
      if (!shows) {
        DeleteObject(f);
        f = nullptr;
      }
    }
    hangul_fonts[hangul_count++] = {lf.lfHeight, lf.lfWeight, f};
    found = f;
  }
  LeaveCriticalSection(&hangul_lock);
  return found;
}

// A control whose font cannot show its new text gets the Korean stand-in for that font.
void fit_control_font(HWND h, const std::wstring& w) {
  if (h == nullptr || all_ascii(w) || !(GetWindowLongPtrW(h, GWL_STYLE) & WS_CHILD)) return;
  HDC dc = GetDC(h);
  if (dc == nullptr) return;
  HFONT own = reinterpret_cast<HFONT>(SendMessageW(h, WM_GETFONT, 0, 0));
  HGDIOBJ old = SelectObject(dc, own != nullptr ? own : GetStockObject(SYSTEM_FONT));
  HFONT k = lacks_glyphs(dc, w) ? hangul_font_for(dc, w) : nullptr;
  SelectObject(dc, old);
  ReleaseDC(h, dc);
  if (k != nullptr) SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(k), FALSE);
}

}  // namespace

// --- Windows and messages -----------------------------------------------------------------

bool tvx_has_class_procedure(HWND hWnd) {
  WNDPROC proc = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hWnd, GWLP_WNDPROC));
  for (WNDPROC thunk : class_thunks)
    if (proc == thunk) return true;
  return false;
}

ATOM tvx_RegisterClassA(const WNDCLASSA* wc) {
  if (wc == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  int slot = 0;
  while (slot < Class_Slots && class_procs[slot] != nullptr && class_procs[slot] != wc->lpfnWndProc)
    ++slot;
  if (slot == Class_Slots) return RegisterClassA(wc);  // beyond our slots: as the platform has it
  std::wstring name, menu;
  bool name_atom = IS_INTRESOURCE(wc->lpszClassName);
  bool menu_id = IS_INTRESOURCE(wc->lpszMenuName);
  if ((!name_atom && !name_of(wc->lpszClassName, &name)) ||
      (!menu_id && !name_of(wc->lpszMenuName, &menu))) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  class_procs[slot] = wc->lpfnWndProc;
  WNDCLASSW w;
  ZeroMemory(&w, sizeof w);
  w.style = wc->style;
  w.lpfnWndProc = class_thunks[slot];
  w.cbClsExtra = wc->cbClsExtra;
  w.cbWndExtra = wc->cbWndExtra;
  w.hInstance = wc->hInstance;
  w.hIcon = wc->hIcon;
  w.hCursor = wc->hCursor;
  w.hbrBackground = wc->hbrBackground;
  w.lpszMenuName = menu_id ? reinterpret_cast<LPCWSTR>(wc->lpszMenuName) : menu.c_str();
  w.lpszClassName = name_atom ? reinterpret_cast<LPCWSTR>(wc->lpszClassName) : name.c_str();
  return RegisterClassW(&w);
}

HWND tvx_CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle,
                         int X, int Y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu,
                         HINSTANCE hInstance, LPVOID lpParam) {
  std::wstring cls;
  bool atom = IS_INTRESOURCE(lpClassName);
  if (!atom && !name_of(lpClassName, &cls)) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return nullptr;
  }
  std::wstring title = shown(lpWindowName);
  HWND h = CreateWindowExW(dwExStyle, atom ? reinterpret_cast<LPCWSTR>(lpClassName) : cls.c_str(),
                           lpWindowName == nullptr ? nullptr : title.c_str(), dwStyle, X, Y, nWidth,
                           nHeight, hWndParent, hMenu, hInstance, lpParam);
  fit_control_font(h, title);
  return h;
}

LRESULT tvx_DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  // A window of a class registered here speaks UTF-16, its default handling too.
  if (IsWindowUnicode(hWnd)) return DefWindowProcW(hWnd, Msg, wParam, lParam);
  return DefWindowProcA(hWnd, Msg, wParam, lParam);
}

BOOL tvx_GetMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax) {
  // Taken in UTF-16 so that a typed character is whole whatever the ANSI code page.
  return GetMessageW(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax);
}

LRESULT tvx_DispatchMessageA(const MSG* lpMsg) {
  return DispatchMessageW(lpMsg);
}

BOOL tvx_SetWindowTextA(HWND hWnd, LPCSTR lpString) {
  std::wstring w = shown(lpString);
  fit_control_font(hWnd, w);
  return SetWindowTextW(hWnd, lpString == nullptr ? nullptr : w.c_str());
}

int tvx_GetWindowTextA(HWND hWnd, LPSTR lpString, int nMaxCount) {
  if (lpString == nullptr || nMaxCount <= 0) return 0;
  lpString[0] = '\0';
  int len = GetWindowTextLengthW(hWnd);
  if (len <= 0) return 0;
  if (len > 1 << 20) len = 1 << 20;  // far beyond what a window text holds
  std::wstring w(static_cast<size_t>(len) + 1, L'\0');
  int got = GetWindowTextW(hWnd, &w[0], len + 1);
  if (got <= 0) return 0;
  std::string text;
  if (!to_cp949(w.data(), got, false, &text)) return 0;
  return put_text(text, lpString, nMaxCount);
}

BOOL tvx_SetDlgItemTextA(HWND hDlg, int nIDDlgItem, LPCSTR lpString) {
  std::wstring w = shown(lpString);
  fit_control_font(GetDlgItem(hDlg, nIDDlgItem), w);
  return SetDlgItemTextW(hDlg, nIDDlgItem, lpString == nullptr ? nullptr : w.c_str());
}

namespace {

// A box sure to hold every pixel a text of n characters drawn at (x, y) can touch, whatever
// its alignment and whichever of its fonts draws it: n characters at most as wide as the
// widest of the font or two rows, that far either side, and two rows up and down. False when
// the text moves the current position (that must happen, drawn or not).
bool text_reach(HDC hdc, int x, int y, int n, RECT* box) {
  if (GetTextAlign(hdc) & TA_UPDATECP) return false;
  TEXTMETRICW tm;
  if (!GetTextMetricsW(hdc, &tm)) return false;
  const LONG row = tm.tmHeight > 0 ? tm.tmHeight : 1;
  const LONG per = tm.tmMaxCharWidth > 2 * row ? tm.tmMaxCharWidth : 2 * row;
  const LONG w = static_cast<LONG>(n) * per + row;
  SetRect(box, x - w, y - 2 * row, x + w, y + 2 * row);
  return true;
}

}  // namespace

BOOL tvx_TextOutA(HDC hdc, int x, int y, LPCSTR lpString, int c) {
  if (lpString == nullptr || c <= 0) return TextOutW(hdc, x, y, L"", 0);
  // A text a paint draws where its area does not reach (the generator panel's labels, at
  // every paint of the picture beside them) is not drawn at all: under Wine each one still
  // costs the X server a round of requests, and draws nothing.
  RECT reach;
  if (text_reach(hdc, x, y, c, &reach) && tvx_paint_skips(hdc, reach)) return TRUE;
  std::wstring w = shown(lpString, c);
  HFONT k = lacks_glyphs(hdc, w) ? hangul_font_for(hdc, w) : nullptr;
  if (k == nullptr) return TextOutW(hdc, x, y, w.c_str(), static_cast<int>(w.size()));
  HGDIOBJ old = SelectObject(hdc, k);
  BOOL ok = TextOutW(hdc, x, y, w.c_str(), static_cast<int>(w.size()));
  SelectObject(hdc, old);
  return ok;
}

int tvx_MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
  std::wstring text = shown(lpText);
  std::wstring caption = shown(lpCaption);
  return MessageBoxW(hWnd, lpText == nullptr ? nullptr : text.c_str(),
                     lpCaption == nullptr ? nullptr : caption.c_str(), uType);
}

// --- The file dialog ----------------------------------------------------------------------

BOOL tvx_GetOpenFileNameA(LPOPENFILENAMEA a) {
  if (a == nullptr || a->lpstrFile == nullptr || a->nMaxFile == 0 ||
      a->lStructSize < OPENFILENAME_SIZE_VERSION_400A) {
    return FALSE;
  }
  // The dialog may give up to nMaxFile UTF-16 units; the caller's buffer takes the bytes.
  const DWORD cap = a->nMaxFile;
  std::wstring file(static_cast<size_t>(cap) + 1, L'\0');
  std::wstring first;
  to_wide(a->lpstrFile, static_cast<int>(strnlen(a->lpstrFile, cap)), false, &first);
  if (first.size() < cap) std::wmemcpy(&file[0], first.data(), first.size());
  std::wstring filter = filter_of(a->lpstrFilter);
  std::wstring dir = shown(a->lpstrInitialDir);
  std::wstring title = shown(a->lpstrTitle);
  std::wstring ext = shown(a->lpstrDefExt);
  std::wstring file_title;
  if (a->lpstrFileTitle != nullptr && a->nMaxFileTitle > 0)
    file_title.assign(a->nMaxFileTitle, L'\0');

  OPENFILENAMEW w;
  ZeroMemory(&w, sizeof w);
  w.lStructSize = sizeof w;
  w.hwndOwner = a->hwndOwner;
  w.hInstance = a->hInstance;
  w.lpstrFilter = a->lpstrFilter == nullptr ? nullptr : filter.c_str();
  w.nFilterIndex = a->nFilterIndex;
  w.lpstrFile = &file[0];
  w.nMaxFile = cap;
  w.lpstrFileTitle = file_title.empty() ? nullptr : &file_title[0];
  w.nMaxFileTitle = static_cast<DWORD>(file_title.size());
  w.lpstrInitialDir = a->lpstrInitialDir == nullptr ? nullptr : dir.c_str();
  w.lpstrTitle = a->lpstrTitle == nullptr ? nullptr : title.c_str();
  // Hooks and custom templates would see UTF-16 records the system does not know: none.
  w.Flags = a->Flags & ~static_cast<DWORD>(OFN_ENABLEHOOK | OFN_ENABLETEMPLATE |
                                           OFN_ENABLETEMPLATEHANDLE | OFN_ALLOWMULTISELECT);
  w.lpstrDefExt = a->lpstrDefExt == nullptr ? nullptr : ext.c_str();
  if (!GetOpenFileNameW(&w)) return FALSE;

  // The chosen name goes back only when CP949 holds it exactly and it fits whole: anything
  // else would open some other file later, so the choice is refused like a cancel.
  file[cap] = L'\0';
  int n = static_cast<int>(wcsnlen(file.c_str(), cap));
  std::string name;
  if (!to_cp949(file.data(), n, true, &name)) {
    SetLastError(ERROR_BAD_PATHNAME);
    return FALSE;
  }
  if (name.size() + 1 > cap) {  // the caller's buffer is left as it was
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(a->lpstrFile, name.data(), name.size());
  a->lpstrFile[name.size()] = '\0';
  // The offsets count bytes of the CP949 name.
  std::string part;
  to_cp949(file.data(), w.nFileOffset <= n ? w.nFileOffset : n, false, &part);
  a->nFileOffset = static_cast<WORD>(part.size());
  if (w.nFileExtension == 0) {
    a->nFileExtension = 0;
  } else {
    to_cp949(file.data(), w.nFileExtension <= n ? w.nFileExtension : n, false, &part);
    a->nFileExtension = static_cast<WORD>(part.size());
  }
  a->nFilterIndex = w.nFilterIndex;
  a->Flags = (a->Flags & (OFN_ENABLEHOOK | OFN_ENABLETEMPLATE | OFN_ENABLETEMPLATEHANDLE |
                          OFN_ALLOWMULTISELECT)) |
             w.Flags;
  if (a->lpstrFileTitle != nullptr && a->nMaxFileTitle > 0) {
    std::string t;
    to_cp949(file_title.c_str(), static_cast<int>(wcsnlen(file_title.c_str(), file_title.size())),
             false, &t);
    put_text(t, a->lpstrFileTitle, static_cast<int>(a->nMaxFileTitle));
  }
  return TRUE;
}

// --- Files by name ------------------------------------------------------------------------

HANDLE tvx_CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                       LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                       DWORD dwFlagsAndAttributes, HANDLE hTemplateFile) {
  std::wstring name;
  if (lpFileName == nullptr || !name_of(lpFileName, &name)) {
    SetLastError(lpFileName == nullptr ? ERROR_INVALID_PARAMETER : ERROR_NO_UNICODE_TRANSLATION);
    return INVALID_HANDLE_VALUE;
  }
  std::wstring token;
  if (tvx_port_token(name, &token)) {
    return tvx_open_port(name, token, dwDesiredAccess, dwShareMode, lpSecurityAttributes,
                         dwCreationDisposition, dwFlagsAndAttributes, hTemplateFile);
  }
  return CreateFileW(name.c_str(), dwDesiredAccess, dwShareMode, lpSecurityAttributes,
                     dwCreationDisposition, dwFlagsAndAttributes, hTemplateFile);
}

BOOL tvx_MoveFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags) {
  std::wstring from, to;
  if (lpExistingFileName == nullptr || !name_of(lpExistingFileName, &from) ||
      (lpNewFileName != nullptr && !name_of(lpNewFileName, &to))) {
    SetLastError(lpExistingFileName == nullptr ? ERROR_INVALID_PARAMETER
                                               : ERROR_NO_UNICODE_TRANSLATION);
    return FALSE;
  }
  return MoveFileExW(from.c_str(), lpNewFileName == nullptr ? nullptr : to.c_str(), dwFlags);
}

BOOL GetFileStamp(LPCSTR lpFileName, FILE_STAMP* lpStamp) {
  if (lpStamp == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ZeroMemory(lpStamp, sizeof *lpStamp);
  std::wstring name;
  if (lpFileName == nullptr || !name_of(lpFileName, &name)) {
    SetLastError(lpFileName == nullptr ? ERROR_INVALID_PARAMETER : ERROR_NO_UNICODE_TRANSLATION);
    return FALSE;
  }
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(name.c_str(), GetFileExInfoStandard, &data)) return FALSE;
  const auto ticks = [](const FILETIME& t) {
    return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  };
  constexpr uint64_t Ticks_To_1970 = 116444736000000000ull;  // 100-ns units from 1601 to 1970
  lpStamp->Identity = ticks(data.ftCreationTime);
  lpStamp->Size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  lpStamp->WriteTime =
      (static_cast<int64_t>(ticks(data.ftLastWriteTime)) - static_cast<int64_t>(Ticks_To_1970)) *
      100;
  return TRUE;
}

FILE* tvx_fsopen(const char* filename, const char* mode, int shflag) {
  std::wstring name, wmode;
  if (filename == nullptr || mode == nullptr) {
    errno = EINVAL;
    return nullptr;
  }
  if (!name_of(filename, &name)) {
    errno = EILSEQ;
    return nullptr;
  }
  to_wide(mode, -1, false, &wmode);
  return _wfsopen(name.c_str(), wmode.c_str(), shflag);
}

// --- The system's error texts -------------------------------------------------------------

DWORD tvx_FormatMessageA(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId,
                         LPSTR lpBuffer, DWORD nSize, va_list* Arguments) {
  // Only the system's own texts, in a buffer the platform allocates, are what the system asks
  // for; any other form goes to the platform as it is. So do texts with inserts: the W form
  // would read the caller's byte strings as UTF-16, past their ends.
  const DWORD wanted = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM;
  const bool inserts = !(dwFlags & FORMAT_MESSAGE_IGNORE_INSERTS) && Arguments != nullptr;
  if ((dwFlags & wanted) != wanted || (dwFlags & FORMAT_MESSAGE_FROM_STRING) ||
      lpBuffer == nullptr || inserts) {
    return FormatMessageA(dwFlags, lpSource, dwMessageId, dwLanguageId, lpBuffer, nSize, Arguments);
  }
  LPSTR* result = reinterpret_cast<LPSTR*>(lpBuffer);
  *result = nullptr;
  LPWSTR wide = nullptr;
  DWORD n = FormatMessageW(dwFlags, lpSource, dwMessageId, dwLanguageId,
                           reinterpret_cast<LPWSTR>(&wide), nSize, Arguments);
  if (n == 0 || wide == nullptr) {
    if (wide != nullptr) LocalFree(wide);
    return 0;
  }
  std::string text;
  bool ok = to_cp949(wide, static_cast<int>(n), false, &text);
  LocalFree(wide);
  if (!ok) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  char* out = static_cast<char*>(LocalAlloc(LMEM_FIXED, text.size() + 1));
  if (out == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  std::memcpy(out, text.data(), text.size());
  out[text.size()] = '\0';
  *result = out;
  return static_cast<DWORD>(text.size());
}
