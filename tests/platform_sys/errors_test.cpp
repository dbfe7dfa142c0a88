// errors_test.cpp — the last error and FormatMessageA's texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform.h"

namespace {

const DWORD kFlags =
    FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;

std::string message(DWORD code, DWORD* length) {
  char* text = nullptr;
  *length = FormatMessageA(kFlags, nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                           reinterpret_cast<LPSTR>(&text), 0, nullptr);
  std::string s = text ? text : "";
  LocalFree(text);
  return s;
}

TEST(FormatMessage, EveryCodeOfOursHasATextEndingInCrLf) {
  const DWORD kCodes[] = {ERROR_SUCCESS,           ERROR_FILE_NOT_FOUND,
                          ERROR_PATH_NOT_FOUND,    ERROR_ACCESS_DENIED,
                          ERROR_INVALID_HANDLE,    ERROR_GEN_FAILURE,
                          ERROR_SHARING_VIOLATION, ERROR_INVALID_PARAMETER,
                          ERROR_FILE_EXISTS,       ERROR_DEVICE_NOT_CONNECTED,
                          ERROR_NOT_ENOUGH_MEMORY, ERROR_BROKEN_PIPE};
  for (DWORD code : kCodes) {
    SetLastError(code);
    DWORD n = 0;
    std::string s = message(code, &n);
    EXPECT_GT(n, 2u) << code;
    EXPECT_EQ(n, s.size()) << code;
    ASSERT_GE(s.size(), 2u);
    EXPECT_EQ(s.substr(s.size() - 2), "\r\n") << code;
  }
}

TEST(FormatMessage, UnknownCodeAndSmallBuffer) {
  DWORD n = 99;
  EXPECT_EQ(message(987654, &n), "");
  EXPECT_EQ(n, 0u);
  char small[4];
  EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_ACCESS_DENIED, 0, small,
                           sizeof small, nullptr),
            0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  char big[256];
  DWORD len = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_ACCESS_DENIED, 0, big,
                             sizeof big, nullptr);
  EXPECT_EQ(len, strlen(big));
  EXPECT_EQ(std::string(big).substr(len - 2), "\r\n");
}

TEST(LastError, SetAndGet) {
  SetLastError(ERROR_GEN_FAILURE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_GEN_FAILURE));
  SetLastError(0);
  EXPECT_EQ(GetLastError(), 0u);
}

}  // namespace
