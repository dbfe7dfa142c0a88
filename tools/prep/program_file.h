// program_file.h — a program file as the program's reader sees it, served from a buffer.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform.h"

// The reader positions its file at each block and reads a 50-byte window (and sometimes one
// byte more). Those calls are served from a buffer of the file that moves on with them.
class ProgramFile {
 public:
  ProgramFile() = default;
  ProgramFile(const ProgramFile&) = delete;
  ProgramFile& operator=(const ProgramFile&) = delete;
  ~ProgramFile();
  // Opens path for reading; false with errno's text in *why.
  bool Open(const std::string& path, std::string* why);
  // Reads a file the tool has open for reading and writing (a temporary file); Close then
  // leaves it open to its owner.
  bool Adopt(std::FILE* f, std::string* why);
  void Close();
  // The handle the reader is given (GcodeData.hFile).
  HANDLE handle() { return reinterpret_cast<HANDLE>(this); }
  // The file's size, bytes.
  long long size() const { return size_; }
  // Whether a read failed since the file was opened (the reader then sees no bytes).
  bool failed() const { return failed_; }
  // The bytes from `from` up to `to` (for reports), at most max of them.
  std::string Text(long long from, long long to, size_t max);

  // The platform calls, on this file.
  DWORD Seek(LONG distance, DWORD method);
  BOOL Read(void* buffer, DWORD count, DWORD* got);

 private:
  bool Fill(long long at);
  static constexpr uint32_t kMagic = 0x70726570;  // "prep"
  uint32_t magic_ = kMagic;
  std::FILE* f_ = nullptr;
  bool owned_ = true;  // Close closes f_
  long long size_ = 0;
  long long pos_ = 0;  // the file position the reader set
  bool failed_ = false;
  std::string buf_;      // the file's bytes from base_
  long long base_ = -1;  // where buf_ begins; -1: nothing read yet

  friend ProgramFile* Program_File_Of(HANDLE h);
};

// The ProgramFile behind a handle the tool gave the reader, or null.
ProgramFile* Program_File_Of(HANDLE h);
