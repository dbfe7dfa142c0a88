// files_test.cpp — files by handle: sharing, dispositions, positions, sizes, stale handles,
// renames.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "kobject.h"
#include "platform.h"
#include "tempdir.h"

namespace {

HANDLE open_exclusive(const std::string& path) {
  return CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
}

// Runs body in a child process and returns its exit status (the child's verdict).
template <typename Body>
int in_child(Body body) {
  pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Sharing, ShareZeroKeepsEveryOtherOpenOut) {
  TempDir dir;
  std::string p = dir.file("prog.nc");
  write_bytes(p, "G01 X1\n");
  HANDLE h = open_exclusive(p);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);

  struct Case {
    DWORD access, share, disposition;
  };
  const Case kCases[] = {{GENERIC_READ, 0, OPEN_EXISTING},
                         {GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING},
                         {GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_ALWAYS},
                         {GENERIC_WRITE, 0, CREATE_ALWAYS}};
  for (const Case& c : kCases) {
    SetLastError(0);
    HANDLE h2 = CreateFileA(p.c_str(), c.access, c.share, nullptr, c.disposition, 0, nullptr);
    EXPECT_EQ(h2, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  }
  EXPECT_EQ(read_bytes(p), "G01 X1\n");  // CREATE_ALWAYS did not truncate before failing
  ASSERT_TRUE(CloseHandle(h));
  HANDLE h3 = open_exclusive(p);
  EXPECT_NE(h3, INVALID_HANDLE_VALUE);
  CloseHandle(h3);
}

TEST(Sharing, FsopenWriteFailsWithoutTruncatingWhileHeld) {
  TempDir dir;
  std::string p = dir.file("test.txt");
  write_bytes(p, "G00 X0 Y0\n");
  HANDLE h = open_exclusive(p);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  for (const char* mode : {"wb", "w", "rb", "r", "ab"}) {
    errno = 0;
    EXPECT_EQ(_fsopen(p.c_str(), mode, _SH_DENYNO), nullptr) << mode;
    EXPECT_EQ(errno, EACCES) << mode;
  }
  EXPECT_EQ(read_bytes(p), "G00 X0 Y0\n");
  CloseHandle(h);
  FILE* f = _fsopen(p.c_str(), "wb", _SH_DENYNO);
  ASSERT_NE(f, nullptr);
  fclose(f);
  EXPECT_EQ(read_bytes(p), "");
}

TEST(Sharing, HoldsAgainstAnotherProcess) {
  TempDir dir;
  std::string p = dir.file("test.txt");
  write_bytes(p, "keep");
  HANDLE h = open_exclusive(p);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  int verdict = in_child([&] {
    HANDLE h2 = open_exclusive(p);
    if (h2 != INVALID_HANDLE_VALUE) return 1;
    if (GetLastError() != ERROR_SHARING_VIOLATION) return 2;
    errno = 0;
    if (_fsopen(p.c_str(), "wb", _SH_DENYNO) != nullptr) return 3;
    if (errno != EACCES) return 4;
    return 0;
  });
  EXPECT_EQ(verdict, 0);
  EXPECT_EQ(read_bytes(p), "keep");
  CloseHandle(h);
  EXPECT_EQ(in_child([&] {
              HANDLE h2 = open_exclusive(p);
              return h2 == INVALID_HANDLE_VALUE ? 1 : 0;
            }),
            0);
}

TEST(Sharing, SharedStreamsCoexistButBlockAnExclusiveOpen) {
  TempDir dir;
  std::string p = dir.file("range.txt");
  write_bytes(p, "12345678");
  FILE* a = _fsopen(p.c_str(), "rb", _SH_DENYNO);
  FILE* b = _fsopen(p.c_str(), "rb", _SH_DENYNO);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  HANDLE shared =
      CreateFileA(p.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(shared, INVALID_HANDLE_VALUE);
  CloseHandle(shared);
  EXPECT_EQ(open_exclusive(p), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  fclose(a);
  fclose(b);
  HANDLE h = open_exclusive(p);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
}

TEST(CreateFile, Dispositions) {
  TempDir dir;
  std::string there = dir.file("there");
  std::string missing = dir.file("missing");
  struct Case {
    const char* what;
    bool existing;
    DWORD disposition;
    bool opens;
    DWORD error;       // when it fails, or the success code of the ALWAYS forms
    const char* left;  // the file's bytes afterwards; null: no file
  };
  const Case kCases[] = {
      {"open existing, there", true, OPEN_EXISTING, true, 0, "old"},
      {"open existing, missing", false, OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND, nullptr},
      {"create new, there", true, CREATE_NEW, false, ERROR_FILE_EXISTS, "old"},
      {"create new, missing", false, CREATE_NEW, true, 0, ""},
      {"create always, there", true, CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS, ""},
      {"create always, missing", false, CREATE_ALWAYS, true, ERROR_SUCCESS, ""},
      {"open always, there", true, OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS, "old"},
      {"open always, missing", false, OPEN_ALWAYS, true, ERROR_SUCCESS, ""},
      {"truncate existing, there", true, TRUNCATE_EXISTING, true, 0, ""},
      {"truncate existing, missing", false, TRUNCATE_EXISTING, false, ERROR_FILE_NOT_FOUND,
       nullptr},
      {"bad disposition", true, 77, false, ERROR_INVALID_PARAMETER, "old"},
  };
  for (const Case& c : kCases) {
    std::string p = c.existing ? there : missing;
    unlink(there.c_str());
    unlink(missing.c_str());
    if (c.existing) write_bytes(p, "old");
    SetLastError(12345);
    HANDLE h = CreateFileA(p.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, c.disposition,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens) << c.what;
    if (!c.opens || c.disposition == CREATE_ALWAYS || c.disposition == OPEN_ALWAYS) {
      EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    if (c.left == nullptr) {
      EXPECT_FALSE(exists(p)) << c.what;
    } else {
      EXPECT_EQ(read_bytes(p), c.left) << c.what;
    }
  }
}

TEST(CreateFile, DirectoryAndEmptyNameFail) {
  TempDir dir;
  EXPECT_EQ(open_exclusive(dir.path), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(open_exclusive(""), INVALID_HANDLE_VALUE);
  EXPECT_EQ(CreateFileA(nullptr, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(CreateFile, Cp949NameIsOpenedByItsUtf8Name) {
  TempDir dir;
  // "한글.txt" in CP949, and the same name as Linux stores it.
  std::string cp949 = dir.file("\xc7\xd1\xb1\xdb.txt");
  std::string utf8 = dir.file("\xed\x95\x9c\xea\xb8\x80.txt");
  HANDLE h = CreateFileA(cp949.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  EXPECT_TRUE(WriteFile(h, "abc", 3, &n, nullptr));
  CloseHandle(h);
  EXPECT_EQ(read_bytes(utf8), "abc");
  FILE* f = _fsopen(cp949.c_str(), "rb", _SH_DENYNO);
  ASSERT_NE(f, nullptr);
  fclose(f);
}

TEST(ReadWrite, PositionsSizesAndCounts) {
  TempDir dir;
  std::string p = dir.file("data.bin");
  std::string bytes;
  for (int i = 0; i < 100; i++) bytes.push_back(static_cast<char>(i));
  write_bytes(p, bytes);
  HANDLE h = open_exclusive(p);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);

  DWORD high = 77;
  EXPECT_EQ(GetFileSize(h, &high), 100u);
  EXPECT_EQ(high, 0u);
  EXPECT_EQ(GetFileSize(h, nullptr), 100u);

  struct Move {
    LONG distance;
    DWORD method;
    DWORD expect;    // the new position, or INVALID_SET_FILE_POINTER
    int first_byte;  // the byte read there, -1 for none (end of file or failure)
  };
  const Move kMoves[] = {
      {10, FILE_BEGIN, 10, 10},
      {-3, FILE_CURRENT, 8, 8},
      {-1, FILE_END, 99, 99},
      {0, FILE_END, 100, -1},
      {150, FILE_BEGIN, 150, -1},
      {-1, FILE_BEGIN, INVALID_SET_FILE_POINTER, -1},
      {5, 9, INVALID_SET_FILE_POINTER, -1},
  };
  for (const Move& m : kMoves) {
    DWORD pos = SetFilePointer(h, m.distance, nullptr, m.method);
    EXPECT_EQ(pos, m.expect) << m.distance << " " << m.method;
    if (pos == INVALID_SET_FILE_POINTER) continue;
    unsigned char b = 0;
    DWORD n = 99;
    EXPECT_TRUE(ReadFile(h, &b, 1, &n, nullptr));
    EXPECT_EQ(static_cast<int>(n), m.first_byte < 0 ? 0 : 1);
    if (m.first_byte >= 0) {
      EXPECT_EQ(b, m.first_byte);
    }
  }
  EXPECT_EQ(SetFilePointer(h, -1, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(TVX_ERROR_NEGATIVE_SEEK));

  // The high half carries a 64-bit distance and receives the high half of the position.
  LONG hi = 0;
  EXPECT_EQ(SetFilePointer(h, 20, &hi, FILE_BEGIN), 20u);
  EXPECT_EQ(hi, 0);
  hi = -1;  // -1 as a 64-bit distance from the end
  EXPECT_EQ(SetFilePointer(h, -1, &hi, FILE_END), 99u);
  EXPECT_EQ(hi, 0);
  // Past 4 GiB without the high half: not representable, refused.
  EXPECT_EQ(SetFilePointer(h, 0x7fffffff, nullptr, FILE_BEGIN), 0x7fffffffu);
  EXPECT_EQ(SetFilePointer(h, 0x7fffffff, nullptr, FILE_CURRENT), 0xfffffffeu);
  EXPECT_EQ(SetFilePointer(h, 0x7fffffff, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);

  // A read of more than is left gives what is left; a null count pointer is accepted.
  SetFilePointer(h, 95, nullptr, FILE_BEGIN);
  char buf[50];
  DWORD n = 0;
  EXPECT_TRUE(ReadFile(h, buf, 50, &n, nullptr));
  EXPECT_EQ(n, 5u);
  SetFilePointer(h, 0, nullptr, FILE_BEGIN);
  EXPECT_TRUE(ReadFile(h, buf, 50, nullptr, nullptr));
  EXPECT_EQ(buf[49], 49);

  // Opened for reading only: writes are refused.
  EXPECT_FALSE(WriteFile(h, "x", 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(n, 0u);
  CloseHandle(h);

  HANDLE w = CreateFileA(p.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(w, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(ReadFile(w, buf, 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(SetFilePointer(w, 0, nullptr, FILE_END), 100u);
  EXPECT_TRUE(WriteFile(w, "tail", 4, &n, nullptr));
  EXPECT_EQ(n, 4u);
  EXPECT_TRUE(WriteFile(w, "x", 1, nullptr, nullptr));
  EXPECT_EQ(GetFileSize(w, nullptr), 105u);
  CloseHandle(w);
}

TEST(Handles, StaleAndMadeUpHandlesFailCleanly) {
  TempDir dir;
  std::string p = dir.file("f");
  write_bytes(p, "abc");
  HANDLE h = open_exclusive(p);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(CloseHandle(h));
  // The slot is reused by the next open; the old handle still names nothing.
  HANDLE h2 = open_exclusive(p);
  ASSERT_NE(h2, INVALID_HANDLE_VALUE);
  EXPECT_NE(h2, h);

  int local = 0;
  HANDLE kBad[] = {h, nullptr, INVALID_HANDLE_VALUE, &local,
                   reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x7a) << 56 | 1)};
  for (HANDLE bad : kBad) {
    char buf[4];
    DWORD n = 99;
    SetLastError(0);
    EXPECT_FALSE(ReadFile(bad, buf, 3, &n, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(n, 0u);
    EXPECT_FALSE(WriteFile(bad, buf, 3, &n, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(SetFilePointer(bad, 0, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetFileSize(bad, nullptr), INVALID_FILE_SIZE);
    EXPECT_FALSE(CloseHandle(bad));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  }
  char buf[4] = {0};
  DWORD n = 0;
  EXPECT_TRUE(ReadFile(h2, buf, 3, &n, nullptr));
  EXPECT_EQ(std::string(buf, n), "abc");
  EXPECT_TRUE(CloseHandle(h2));
  EXPECT_FALSE(CloseHandle(h2));
}

TEST(MoveFile, ReplaceAndRefuse) {
  TempDir dir;
  std::string tmp = dir.file("test.tmp");
  std::string dst = dir.file("test.txt");

  write_bytes(tmp, "new");
  write_bytes(dst, "old");
  EXPECT_FALSE(MoveFileExA(tmp.c_str(), dst.c_str(), 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(read_bytes(dst), "old");
  EXPECT_TRUE(exists(tmp));

  // The target held by a share-0 handle (the open program) is not replaced.
  HANDLE h = open_exclusive(dst);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(MoveFileExA(tmp.c_str(), dst.c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  CloseHandle(h);
  EXPECT_EQ(read_bytes(dst), "old");

  EXPECT_TRUE(
      MoveFileExA(tmp.c_str(), dst.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
  EXPECT_EQ(read_bytes(dst), "new");
  EXPECT_FALSE(exists(tmp));

  // A fresh name needs no flag; a missing source fails.
  std::string other = dir.file("other.txt");
  EXPECT_TRUE(MoveFileExA(dst.c_str(), other.c_str(), 0));
  EXPECT_EQ(read_bytes(other), "new");
  EXPECT_FALSE(MoveFileExA(dst.c_str(), other.c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

}  // namespace
