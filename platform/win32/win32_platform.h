// win32_platform.h — on Windows: the platform's own declarations, our two added calls, the code
// page 949 edge that makes the system's ...A calls right whatever the ANSI code page, and the
// thin wrappers that let the receive thread sleep until input comes and repaint only what
// changed.
//
// The system's texts are CP949 bytes. Windows reads the bytes of an ...A call in the machine's
// ANSI code page, which is 949 only on a Korean Windows, so every text-bearing ...A call the
// system makes is routed here to a wrapper that converts CP949 <-> UTF-16 and calls the W
// form. A name (a file, the file dialog's choice) that does not convert exactly is refused
// through the call's own failure path, never opened half-converted. The wrappers are picked
// by macros after the platform's headers, so the system's code still says TextOutA.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// windows.h first: the ones below rely on its types.
#include <commdlg.h>
#include <io.h>
#include <share.h>
#include <sys/timeb.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Waits at most dwMilliseconds for input on a serial port; TRUE when bytes are waiting.
// It sleeps in the system until a byte comes (a port opened through the layer) and leaves
// the bytes for the next read. When the handle is not a live port or the port has failed, it
// still takes the whole dwMilliseconds before returning FALSE, so that a reader's loop never
// spins.
BOOL WaitCommInput(HANDLE hFile, DWORD dwMilliseconds);

// What tells one state of a file from another, read by its name without opening the file: our
// layer's other added call. Two stamps are equal while nobody has written, replaced or deleted
// the file, except that a write within the file system's own tick of the time before leaves
// the write time as it was. Without opening the file the system tells no file index, so a
// file's identity here is its creation time.
struct FILE_STAMP {
  uint64_t Volume;    // always 0 here
  uint64_t Identity;  // creation time, 100-ns units since 1601 (a FILETIME)
  uint64_t Size;      // bytes
  int64_t WriteTime;  // last write, ns since 1970-01-01 UTC, as finely as the file system keeps it
};
// TRUE with the stamp when the name names a file or directory; FALSE when there is none or it
// cannot be looked at (GetLastError says why), and the stamp is then all zero.
BOOL GetFileStamp(LPCSTR lpFileName, FILE_STAMP* lpStamp);

// The system names the wide class and caption of its number boxes with UTF-16 literals of
// the language (char16_t); on Windows a WCHAR is a wchar_t of the same 16-bit units.
inline HWND CreateWindowExW(DWORD dwExStyle, const char16_t* lpClassName,
                            const char16_t* lpWindowName, DWORD dwStyle, int X, int Y, int nWidth,
                            int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance,
                            LPVOID lpParam) {
  return CreateWindowExW(dwExStyle, reinterpret_cast<LPCWSTR>(lpClassName),
                         reinterpret_cast<LPCWSTR>(lpWindowName), dwStyle, X, Y, nWidth, nHeight,
                         hWndParent, hMenu, hInstance, lpParam);
}

// --- The code page 949 edge -------------------------------------------------------------------
// Window classes registered through here are Unicode classes: their windows keep their texts
// in UTF-16, and a character typed to them reaches the system's procedure as its CP949 bytes
// (a double-byte character as two WM_CHAR, lead byte first), as on a Korean Windows.
ATOM tvx_RegisterClassA(const WNDCLASSA* lpWndClass);
HWND tvx_CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle,
                         int X, int Y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu,
                         HINSTANCE hInstance, LPVOID lpParam);
LRESULT tvx_DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
BOOL tvx_GetMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax);
LRESULT tvx_DispatchMessageA(const MSG* lpMsg);
BOOL tvx_SetWindowTextA(HWND hWnd, LPCSTR lpString);
int tvx_GetWindowTextA(HWND hWnd, LPSTR lpString, int nMaxCount);
BOOL tvx_SetDlgItemTextA(HWND hDlg, int nIDDlgItem, LPCSTR lpString);
BOOL tvx_TextOutA(HDC hdc, int x, int y, LPCSTR lpString, int c);
int tvx_MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType);
BOOL tvx_GetOpenFileNameA(LPOPENFILENAMEA lpofn);
HANDLE tvx_CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                       LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                       DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
// Closes any handle; a serial port's hold (see tvx_CreateFileA) is given back with it.
BOOL tvx_CloseHandle(HANDLE hObject);

// --- Serial ports -----------------------------------------------------------------------------
// A serial port that the system opens for synchronous I/O is overlapped underneath (so that
// WaitCommInput can sleep on a read of its own); these carry out the system's synchronous
// calls on it as the platform would, with its timeouts, and count the byte that the wait may
// have read as the first of the input queue. Any other handle, or a call with its own
// OVERLAPPED, goes to the platform as it is.
BOOL tvx_ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
                  LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped);
BOOL tvx_WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                   LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped);
BOOL tvx_ClearCommError(HANDLE hFile, LPDWORD lpErrors, LPCOMSTAT lpStat);
BOOL tvx_PurgeComm(HANDLE hFile, DWORD dwFlags);
BOOL tvx_SetCommTimeouts(HANDLE hFile, LPCOMMTIMEOUTS lpCommTimeouts);
BOOL tvx_GetCommTimeouts(HANDLE hFile, LPCOMMTIMEOUTS lpCommTimeouts);

// --- Repaints ---------------------------------------------------------------------------------
// A request to repaint a whole window without erasing is narrowed to the part of the client
// area whose pixels would change, for a window whose paint copies an off-screen bitmap: what
// the bitmap holds now against what the window's paints last copied of it, and nothing when
// they are equal. Every other request goes to the platform as it is. The three paint calls
// keep the record of what each paint copied.
BOOL tvx_InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase);
HDC tvx_BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint);
BOOL tvx_EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint);
BOOL tvx_BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop);
// A bitmap or memory context made after a window's context on a 32-bit screen: a 32-bit
// bitmap and a context of the screen's, which the platform selects into each other without
// asking its server (under Wine); the same pixels as its own.
HBITMAP tvx_CreateCompatibleBitmap(HDC hdc, int cx, int cy);
HDC tvx_CreateCompatibleDC(HDC hdc);
BOOL tvx_MoveFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags);
FILE* tvx_fsopen(const char* filename, const char* mode, int shflag);
DWORD tvx_FormatMessageA(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId,
                         LPSTR lpBuffer, DWORD nSize, va_list* Arguments);

// The layer's own sources see the platform's names unchanged.
#ifndef TVX_WIN32_LAYER
#undef RegisterClass
#undef CreateWindowEx
#define RegisterClassA tvx_RegisterClassA
#define CreateWindowExA tvx_CreateWindowExA
#define DefWindowProcA tvx_DefWindowProcA
#define GetMessageA tvx_GetMessageA
#define DispatchMessageA tvx_DispatchMessageA
#define SetWindowTextA tvx_SetWindowTextA
#define GetWindowTextA tvx_GetWindowTextA
#define SetDlgItemTextA tvx_SetDlgItemTextA
#define TextOutA tvx_TextOutA
#define MessageBoxA tvx_MessageBoxA
#define GetOpenFileNameA tvx_GetOpenFileNameA
#define CreateFileA tvx_CreateFileA
#define CloseHandle tvx_CloseHandle
#define MoveFileExA tvx_MoveFileExA
#define _fsopen tvx_fsopen
#define FormatMessageA tvx_FormatMessageA
#define ReadFile tvx_ReadFile
#define WriteFile tvx_WriteFile
#define ClearCommError tvx_ClearCommError
#define PurgeComm tvx_PurgeComm
#define SetCommTimeouts tvx_SetCommTimeouts
#define GetCommTimeouts tvx_GetCommTimeouts
#define InvalidateRect tvx_InvalidateRect
#define BeginPaint tvx_BeginPaint
#define EndPaint tvx_EndPaint
#define BitBlt tvx_BitBlt
#define CreateCompatibleBitmap tvx_CreateCompatibleBitmap
#define CreateCompatibleDC tvx_CreateCompatibleDC
#endif
