// gcfileopen_test.cpp — the fixed program "test.txt": its open, what it records, and that
// the file is held without sharing while open.
#include "gpas.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

class FixedOpenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/gcfileopen_test.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    memset(&gd_, 0, sizeof gd_);
    gd_.Np = 7;
    gd_.X = 1.5;
    gd_.fp = 3;
    gd_.fpfinal = 99;
    strcpy(gd_.FileName, "old.nc");
    pane_ = STR{};
  }
  void TearDown() override {
    if (gd_.hFile != nullptr && gd_.hFile != INVALID_HANDLE_VALUE) CloseHandle(gd_.hFile);
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }
  static void Write(const std::string& bytes) {
    std::ofstream("test.txt", std::ios::binary) << bytes;
  }
  static std::string Contents() {
    std::ifstream in("test.txt", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  std::string dir_;
  std::filesystem::path old_;
  GcodeData gd_;
  STR pane_;
};

TEST_F(FixedOpenTest, OpensTestTxtAndRecordsIt) {
  Write("N1 G01 Z-1.5 F600. \nN1 M02 \n");
  HANDLE h = GcFileOpenCom(&gd_, nullptr, &pane_);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(gd_.hFile, h);
  EXPECT_EQ(gd_.fpfinal, 28u);
  EXPECT_STREQ(gd_.FileName, "test.txt");
  ASSERT_EQ(pane_.head, 1);
  EXPECT_STREQ(pane_.Str[0], "gcfile open");
  // The rest of the record is the caller's to set.
  EXPECT_EQ(gd_.fp, 3u);
  EXPECT_EQ(gd_.Np, 7);
  EXPECT_EQ(gd_.open, 0);
  EXPECT_DOUBLE_EQ(gd_.X, 1.5);

  // The handle is the one the reader reads through.
  Coord co{};
  gd_.fp = 0;
  Gcode_Parcing(&gd_, &co, nullptr, &pane_);
  EXPECT_DOUBLE_EQ(gd_.Z, -1.5);
  EXPECT_EQ(gd_.fp, 20u);
}

TEST_F(FixedOpenTest, MissingFileLeavesTheRecord) {
  GcodeData before;
  memcpy(&before, &gd_, sizeof gd_);
  EXPECT_EQ(GcFileOpenCom(&gd_, nullptr, &pane_), INVALID_HANDLE_VALUE);
  EXPECT_EQ(memcmp(&before, &gd_, sizeof gd_), 0);
  EXPECT_EQ(pane_.head, 0);
}

TEST_F(FixedOpenTest, HeldWithoutSharing) {
#ifdef _WIN32
  GTEST_SKIP() << "reads the held file to check it; Windows refuses every open of it";
#endif
  const std::string program = "N1 G01 X1. Y0. \nN1 M02 \n";
  Write(program);
  ASSERT_NE(GcFileOpenCom(&gd_, nullptr, &pane_), INVALID_HANDLE_VALUE);

  // No second open of any kind while it is held: not for reading, not by the runtime's
  // stream open that the generator rewrites the file with.
  HANDLE again = CreateFileA("test.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_EQ(again, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(_fsopen("test.txt", "wb", _SH_DENYNO), nullptr);
  EXPECT_EQ(Contents(), program);

  // A second fixed open fails too and changes nothing.
  GcodeData before;
  memcpy(&before, &gd_, sizeof gd_);
  EXPECT_EQ(GcFileOpenCom(&gd_, nullptr, &pane_), INVALID_HANDLE_VALUE);
  EXPECT_EQ(memcmp(&before, &gd_, sizeof gd_), 0);

  // Once closed, the file may be rewritten.
  CloseHandle(gd_.hFile);
  gd_.hFile = INVALID_HANDLE_VALUE;
  FILE* f = _fsopen("test.txt", "wb", _SH_DENYNO);
  ASSERT_NE(f, nullptr);
  fclose(f);
}

}  // namespace
