// outline_support.h — what the outline tests share: a scratch directory, list helpers and
// the switch that makes node allocation fail.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "outline.h"

// While true, every new(std::nothrow) in the process fails (defined in linelist_test.cpp).
extern bool g_fail_nothrow_new;

// Runs a test inside a fresh directory of its own, so the readers' relative names find the
// test's files; the previous working directory comes back afterwards.
class InScratchDir : public ::testing::Test {
 protected:
  void SetUp() override {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    old_dir_ = cwd;
    char tmpl[] = "/tmp/outline_test.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    ASSERT_EQ(chdir(dir_.c_str()), 0);
  }
  void TearDown() override {
    for (const std::string& name : written_) unlink(name.c_str());
    EXPECT_EQ(chdir(old_dir_.c_str()), 0);
    rmdir(dir_.c_str());
  }
  void Write(const std::string& name, const std::string& bytes) {
    FILE* f = std::fopen(name.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    written_.push_back(name);
  }

 private:
  std::string old_dir_;
  std::string dir_;
  std::vector<std::string> written_;
};

// The shut-down loop: the last segment first until the list is empty. Returns the number
// of deletions; bounded so that a broken list fails the test instead of hanging it.
inline int FreeList(LineNode* head) {
  int deletions = 0;
  while (Get_Line_index(head) > 0 && deletions < 1000000) {
    Delete_Line(head, Get_Line_index(head));
    deletions++;
  }
  return deletions;
}

// The indices of the list in list order; empty for an empty list.
inline std::vector<int> Indices(const LineNode* head) {
  std::vector<int> out;
  if (head->index == 0) return out;
  for (const LineNode* n = head; n != nullptr; n = n->NextLine) out.push_back(n->index);
  return out;
}

// The node carrying index, or null.
inline LineNode* NodeAt(LineNode* head, int index) {
  if (head->index == 0) return nullptr;
  for (LineNode* n = head; n != nullptr; n = n->NextLine)
    if (n->index == index) return n;
  return nullptr;
}

inline LineOBJ Seg(double x0, double y0, double x1, double y1, int select = 0) {
  LineOBJ o{};
  o.StartP = {x0, y0};
  o.EndP = {x1, y1};
  o.select_field = select;
  return o;
}

// One "Line" record of a line file, one number a line.
inline std::string Record(const std::string& x0, const std::string& y0, const std::string& x1,
                          const std::string& y1) {
  return "Line\n" + x0 + "\n" + y0 + "\n" + x1 + "\n" + y1 + "\n";
}

// A line file of n records whose k-th (from 0) segment runs from (k, 0) to (k, 1).
inline std::string Records(int n) {
  std::string s;
  for (int k = 0; k < n; k++) s += Record(std::to_string(k), "0", std::to_string(k), "1");
  return s + "Close\n";
}

// A list owned by the test and freed with the shut-down loop, the head empty at start.
class WithList : public InScratchDir {
 protected:
  void TearDown() override {
    FreeList(&head_);
    InScratchDir::TearDown();
  }
  LineNode head_{};
};
