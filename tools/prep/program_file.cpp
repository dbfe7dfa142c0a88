// program_file.cpp — the reader's file calls, on a buffer of the file.
#include "program_file.h"

#include <cerrno>
#include <cstring>

#include "program_binding.h"

static const size_t kWindow = 1 << 20;  // bytes the buffer holds

ProgramFile::~ProgramFile() {
  Close();
  magic_ = 0;
}

bool ProgramFile::Open(const std::string& path, std::string* why) {
  Close();
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    *why = std::strerror(errno);
    return false;
  }
  if (!Adopt(f, why)) {
    std::fclose(f);
    return false;
  }
  owned_ = true;
  return true;
}

bool ProgramFile::Adopt(std::FILE* f, std::string* why) {
  Close();
  f_ = f;
  owned_ = false;
  if (std::fseek(f_, 0, SEEK_END) != 0) {
    *why = std::strerror(errno);
    Close();
    return false;
  }
  size_ = std::ftell(f_);
  if (size_ < 0) {
    *why = std::strerror(errno);
    Close();
    return false;
  }
  pos_ = 0;
  base_ = -1;
  failed_ = false;
  // A name that opens but does not read (a directory) is no program file.
  errno = 0;
  if (size_ > 0 && (!Fill(0) || failed_ || buf_.empty())) {
    *why = errno != 0 ? std::strerror(errno) : "it cannot be read";
    Close();
    return false;
  }
  return true;
}

void ProgramFile::Close() {
  if (f_ != nullptr && owned_) std::fclose(f_);
  f_ = nullptr;
  buf_.clear();
  base_ = -1;
}

bool ProgramFile::Fill(long long at) {
  if (f_ == nullptr || at < 0) return false;
  buf_.resize(kWindow);
  if (std::fseek(f_, static_cast<long>(at), SEEK_SET) != 0) {
    failed_ = true;
    base_ = -1;
    return false;
  }
  const size_t got = std::fread(&buf_[0], 1, kWindow, f_);
  if (got < kWindow && std::ferror(f_)) failed_ = true;
  buf_.resize(got);
  base_ = at;
  return true;
}

DWORD ProgramFile::Seek(LONG distance, DWORD method) {
  long long base = 0;
  if (method == FILE_CURRENT) base = pos_;
  if (method == FILE_END) base = size_;
  const long long to = base + distance;
  if (to < 0) return INVALID_SET_FILE_POINTER;
  pos_ = to;
  return static_cast<DWORD>(to);
}

BOOL ProgramFile::Read(void* buffer, DWORD count, DWORD* got) {
  *got = 0;
  if (f_ == nullptr) return FALSE;
  if (pos_ >= size_) return TRUE;  // at the end: a read of nothing
  const long long end = base_ < 0 ? -1 : base_ + static_cast<long long>(buf_.size());
  if (base_ < 0 || pos_ < base_ || pos_ + count > end) {
    if (!Fill(pos_)) return FALSE;
  }
  const long long have = base_ + static_cast<long long>(buf_.size()) - pos_;
  const DWORD n = have < static_cast<long long>(count) ? static_cast<DWORD>(have) : count;
  std::memcpy(buffer, buf_.data() + (pos_ - base_), n);
  pos_ += n;
  *got = n;
  return TRUE;
}

std::string ProgramFile::Text(long long from, long long to, size_t max) {
  std::string out;
  if (to > size_) to = size_;
  while (from < to && out.size() < max) {
    const long long end = base_ < 0 ? -1 : base_ + static_cast<long long>(buf_.size());
    if (base_ < 0 || from < base_ || from >= end) {
      if (!Fill(from) || buf_.empty()) break;
      continue;
    }
    long long n = (to < end ? to : end) - from;
    if (n > static_cast<long long>(max - out.size())) n = static_cast<long long>(max - out.size());
    out.append(buf_.data() + (from - base_), static_cast<size_t>(n));
    from += n;
  }
  return out;
}

ProgramFile* Program_File_Of(HANDLE h) {
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return nullptr;
  ProgramFile* f = reinterpret_cast<ProgramFile*>(h);
  // Only handles the tool made reach here: the reader is given no other.
  return f->magic_ == ProgramFile::kMagic ? f : nullptr;
}

BOOL Prep_ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
                   LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped) {
  DWORD got = 0;
  ProgramFile* f = Program_File_Of(hFile);
  BOOL ok = f != nullptr && lpOverlapped == nullptr ? f->Read(lpBuffer, nNumberOfBytesToRead, &got)
                                                    : FALSE;
  if (lpNumberOfBytesRead != nullptr) *lpNumberOfBytesRead = got;
  return ok;
}

DWORD Prep_SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh,
                          DWORD dwMoveMethod) {
  ProgramFile* f = Program_File_Of(hFile);
  if (f == nullptr || lpDistanceToMoveHigh != nullptr) return INVALID_SET_FILE_POINTER;
  return f->Seek(lDistanceToMove, dwMoveMethod);
}

BOOL Prep_InvalidateRect(HWND, const RECT*, BOOL) {
  return FALSE;  // no window of the tool's to repaint
}

BOOL Prep_CloseHandle(HANDLE) {
  return TRUE;  // the tool closes its file itself
}

int Prep_SaveRange(Coord*) {
  return 0;  // a modelled run writes no settings file
}
