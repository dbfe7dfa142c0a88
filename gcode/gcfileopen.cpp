// gcfileopen.cpp — the two ways of opening the program file: the file dialog and "test.txt".
#include <cstdio>
#include <cstring>

#include "gpas.h"

static const int PathBufSize = 260;  // the dialog's file-name buffer, bytes
static const int PathMax = 256;      // the capacity the dialog is told, terminator included

// The program file is held without sharing: nothing (the generator above all) may rewrite
// it while it is being read block by block. The open reports and records nothing on
// failure, so the record stays as it was.
static HANDLE open_program(GcodeData* gd, const char* path, HWND hWnd, STR* pStr) {
  HANDLE h =
      CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE || h == nullptr) return INVALID_HANDLE_VALUE;
  PrtStrInsert(hWnd, pStr, "gcfile open");
  snprintf(gd->FileName, sizeof gd->FileName, "%s", path);
  gd->hFile = h;
  gd->fpfinal = GetFileSize(h, nullptr);
  return h;
}

HANDLE GcFileOpen(GcodeData* gd, HWND hWnd, STR* pStr) {
  char path[PathBufSize];
  path[0] = 0;

  OPENFILENAMEA ofn;
  memset(&ofn, 0, sizeof ofn);
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = hWnd;
  ofn.lpstrFilter = "Every File(*.*)\0*.*\0Text File\0*.txt;*.doc\0\0";
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = path;
  ofn.nMaxFile = PathMax;
  if (!GetOpenFileNameA(&ofn)) return INVALID_HANDLE_VALUE;
  path[PathBufSize - 1] = 0;

  // "%s 파일을 선택했습니다." under "파일 열기 성공", in code page 949. The buffer holds
  // the longest path the dialog can give with the message.
  char text[1024];
  wsprintfA(text, "%s \xc6\xc4\xc0\xcf\xc0\xbb \xbc\xb1\xc5\xc3\xc7\xdf\xbd\xc0\xb4\xcf\xb4\xd9.",
            path);
  MessageBoxA(hWnd, text, "\xc6\xc4\xc0\xcf \xbf\xad\xb1\xe2 \xbc\xba\xb0\xf8", MB_OK);

  // A path the name field cannot hold whole would later reopen some other file.
  if (strlen(path) >= sizeof gd->FileName) return INVALID_HANDLE_VALUE;
  return open_program(gd, path, hWnd, pStr);
}

HANDLE GcFileOpenCom(GcodeData* gd, HWND hWnd, STR* pStr) {
  return open_program(gd, "test.txt", hWnd, pStr);
}
