// worked_example_test.cpp — the generator's worked example that tarvex-prep's check suite
// reads is what the generator writes.
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "test_files.h"
#include "vok.h"

namespace {

std::string Read(const std::string& name) {
  std::ifstream f(name, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

TEST(PrepData, WorkedExampleIsTheGeneratorsOwn) {
  tvx_test::TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  char* old = getcwd(nullptr, 0);
  ASSERT_NE(old, nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  Vok v = {10, 1, 2, 1, 6, 1, 1.5f, 1};
  Vok_Proc(&v);
  const std::string written = Read("test.txt");
  ASSERT_EQ(chdir(old), 0);
  free(old);
  EXPECT_EQ(written, Read(PREP_DATA_DIR "/generator-worked-example.txt"));
}

}  // namespace
