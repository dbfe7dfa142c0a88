// range_test.cpp — the settings file "range.txt": its 88 bytes, loading, safe saving, and a
// file that cannot be read kept aside rather than saved over.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cfloat>
#include <csignal>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "trcoord.h"

namespace {

// Each test runs in a fresh working directory of its own, as the file's name is relative.
class RangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(getcwd(old_dir, sizeof old_dir), nullptr);
    char tmpl[] = "/tmp/range_test_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    ASSERT_EQ(chdir(dir.c_str()), 0);
    memset(&co, 0, sizeof co);
    memset(&dr, 0, sizeof dr);
  }
  void TearDown() override {
    ASSERT_EQ(chdir(old_dir), 0);
    std::string cmd = "rm -rf '" + dir + "'";
    ASSERT_EQ(system(cmd.c_str()), 0);
  }
  static std::string read_file(const char* name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static void write_file(const char* name, const std::string& data) {
    std::ofstream out(name, std::ios::binary);
    out << data;
  }
  static bool exists(const char* name) {
    struct stat st;
    return lstat(name, &st) == 0;
  }
  char old_dir[4096];
  std::string dir;
  Coord co;
  Range dr;
};

uint64_t bits(double d) {
  uint64_t b;
  memcpy(&b, &d, sizeof b);
  return b;
}

double from_bits(uint64_t b) {
  double d;
  memcpy(&d, &b, sizeof d);
  return d;
}

void set_values(Coord* co, const double v[11]) {
  co->x0 = v[0], co->y0 = v[1], co->z0 = v[2];
  co->xmin = v[3], co->xmax = v[4], co->ymin = v[5], co->ymax = v[6];
  co->zmin = v[7], co->zmax = v[8], co->F = v[9], co->Accel = v[10];
}

void get_values(const Coord& co, double v[11]) {
  const double got[11] = {co.x0,   co.y0,   co.z0,   co.xmin, co.xmax, co.ymin,
                          co.ymax, co.zmin, co.zmax, co.F,    co.Accel};
  memcpy(v, got, sizeof got);
}

// Little-endian IEEE doubles in the order of the record, at offsets 0, 8, ..., 80.
std::string record(const double v[11]) {
  std::string r;
  for (int i = 0; i < 11; i++) {
    const uint64_t b = bits(v[i]);
    for (int k = 0; k < 8; k++) r += static_cast<char>((b >> (8 * k)) & 0xFF);
  }
  return r;
}

TEST_F(RangeTest, SavedFileIsTheRecordInLittleEndian) {
  const double v[11] = {1, -2.5, 3.25, -10, 50, 0, 200, -10, 150, 600, 0.5};
  set_values(&co, v);
  EXPECT_EQ(SaveRange(&co), 0);
  const std::string file = read_file("range.txt");
  ASSERT_EQ(file.size(), 88u);
  EXPECT_EQ(file, record(v));
  // 1.0 is 3FF0000000000000: its high byte comes last
  EXPECT_EQ(file.substr(0, 8), std::string("\0\0\0\0\0\0\xF0\x3F", 8));
  EXPECT_FALSE(exists("range.txt.tmp"));
}

TEST_F(RangeTest, SaveThenLoadGivesBackEveryBit) {
  const double rows[][11] = {
      {0, -0.0, DBL_MAX, -DBL_MAX, DBL_MIN, 4.9406564584124654e-324, -1e-310, 1e308, 0.1, 1.0 / 3,
       -123456.789},
      {INFINITY, -INFINITY, NAN, from_bits(0x7FF0000000000001ull), from_bits(0xFFF8DEADBEEF0001ull),
       82, 230, 1000, 1550, -1550, 600 / 36.0},
  };
  for (const auto& v : rows) {
    set_values(&co, v);
    SaveRange(&co);
    Coord back;
    memset(&back, 0, sizeof back);
    Range r;
    ASSERT_EQ(LoadRange(&r, &back), 0);
    double got[11];
    get_values(back, got);
    for (int i = 0; i < 11; i++) EXPECT_EQ(bits(got[i]), bits(v[i])) << i;
    const double from_range[11] = {r.Xpoint, r.Ypoint, r.Zpoint, r.Xmin,     r.Xmax, r.Ymin,
                                   r.Ymax,   r.Zmin,   r.Zmax,   r.Velocity, r.Accel};
    for (int i = 0; i < 11; i++) EXPECT_EQ(bits(from_range[i]), bits(v[i])) << i;
  }
}

TEST_F(RangeTest, LoadSetsTheSegmentStartAndNothingElse) {
  const double v[11] = {7, 8, 9, 1, 2, 3, 4, 5, 6, 1000, 2};
  write_file("range.txt", record(v));
  memset(&co, 0x5A, sizeof co);
  Coord before = co;
  ASSERT_EQ(LoadRange(&dr, &co), 0);
  EXPECT_EQ(co.ox0, 7);
  EXPECT_EQ(co.oy0, 8);
  EXPECT_EQ(co.oz0, 9);
  double got[11];
  get_values(co, got);
  for (int i = 0; i < 11; i++) EXPECT_EQ(got[i], v[i]) << i;
  get_values(before, got);  // put back what the load owns ...
  set_values(&co, got);
  co.ox0 = before.ox0, co.oy0 = before.oy0, co.oz0 = before.oz0;
  EXPECT_EQ(memcmp(&co, &before, sizeof co), 0);  // ... and the rest is untouched
}

TEST_F(RangeTest, FileSizes) {
  const double v[11] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  struct Case {
    size_t size;
    int result;
  };
  const Case cases[] = {{0, -1}, {8, -1}, {87, -1}, {88, 0}, {89, 0}, {100, 0}};
  for (const Case& c : cases) {
    std::string data = record(v) + std::string(12, '\x7F');
    data.resize(c.size);
    write_file("range.txt", data);
    memset(&co, 0, sizeof co);
    memset(&dr, 0, sizeof dr);
    EXPECT_EQ(LoadRange(&dr, &co), c.result) << c.size;
    EXPECT_EQ(co.x0, c.result == 0 ? 1 : 0) << c.size;
    EXPECT_EQ(co.Accel, c.result == 0 ? 11 : 0) << c.size;
    EXPECT_EQ(dr.Accel, c.result == 0 ? 11 : 0) << c.size;
  }
  // The next save leaves 88 bytes.
  SaveRange(&co);
  EXPECT_EQ(read_file("range.txt").size(), 88u);
}

TEST_F(RangeTest, MissingFile) {
  co.x0 = 5;
  EXPECT_EQ(LoadRange(&dr, &co), -1);
  EXPECT_EQ(co.x0, 5);
}

// The record goes to a temporary file first: when that cannot be written, the old
// settings stay whole instead of being truncated.
TEST_F(RangeTest, AFailedSaveLeavesTheOldFileWhole) {
  const double old_values[11] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  const std::string old_file = record(old_values);
  write_file("range.txt", old_file);
  co.x0 = 99;

  // The temporary name taken by a directory: nothing can be written.
  ASSERT_EQ(mkdir("range.txt.tmp", 0755), 0);
  EXPECT_EQ(SaveRange(&co), 0);
  EXPECT_EQ(read_file("range.txt"), old_file);
  ASSERT_EQ(rmdir("range.txt.tmp"), 0);

  // A full disk: the temporary file opens but the record does not reach it whole.
  struct rlimit limit, small;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
  small = limit;
  small.rlim_cur = 50;
  void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  EXPECT_EQ(SaveRange(&co), 0);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  signal(SIGXFSZ, old_handler);
  EXPECT_EQ(read_file("range.txt"), old_file);
  EXPECT_FALSE(exists("range.txt.tmp"));

  // Writable again: the new record replaces the old one.
  SaveRange(&co);
  const std::string now = read_file("range.txt");
  ASSERT_EQ(now.size(), 88u);
  double saved[11];
  get_values(co, saved);
  EXPECT_EQ(now, record(saved));
}

// A settings file held without sharing (opened as the program file) is not replaced.
TEST_F(RangeTest, AHeldFileIsNotReplaced) {
  const double old_values[11] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  write_file("range.txt", record(old_values));
  HANDLE held = CreateFileA("range.txt", GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  co.x0 = 99;
  EXPECT_EQ(SaveRange(&co), 0);
  CloseHandle(held);
  EXPECT_EQ(read_file("range.txt"), record(old_values));
  EXPECT_FALSE(exists("range.txt.tmp"));
}

TEST_F(RangeTest, ReadOnlyDirectoryWritesNothing) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only directories";
  const double old_values[11] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  write_file("range.txt", record(old_values));
  ASSERT_EQ(chmod(".", 0555), 0);
  co.x0 = 99;
  EXPECT_EQ(SaveRange(&co), 0);
  chmod(".", 0755);
  EXPECT_EQ(read_file("range.txt"), record(old_values));
}

// A settings file that is there but cannot be read whole goes aside under a name of its own
// before anything is saved, and the next save makes a new one beside it. A name already
// taken by an earlier such file is left to it. Unreadable here: a directory in the file's
// place (root reads any file whatever its mode).
TEST_F(RangeTest, AFileThatCannotBeReadIsKeptAside) {
  const double v[11] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  const std::string whole = record(v);
  struct Case {
    const char* name;
    bool directory;    // a directory named range.txt, with a file inside
    size_t size;       // else a file of this many bytes of the record
    bool earlier_bad;  // "range.txt.bad" is there from before
    const char* kept;  // where it goes
  };
  const Case cases[] = {
      {"one byte short", false, 87, false, "range.txt.bad"},
      {"empty", false, 0, false, "range.txt.bad"},
      {"a directory", true, 0, false, "range.txt.bad"},
      {"an earlier one kept", false, 50, true, "range.txt.bad1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(system("rm -rf range.txt range.txt.bad range.txt.bad1"), 0);
    if (c.directory) {
      ASSERT_EQ(mkdir("range.txt", 0755), 0);
      write_file("range.txt/inside", "settings");
    } else {
      write_file("range.txt", whole.substr(0, c.size));
    }
    if (c.earlier_bad) write_file("range.txt.bad", "earlier");
    memset(&co, 0, sizeof co);
    EXPECT_EQ(LoadRange(&dr, &co), -1);
    char kept[16];
    EXPECT_EQ(SetAsideRange(kept), 1);
    EXPECT_STREQ(kept, c.kept);
    if (c.directory) {
      EXPECT_EQ(read_file((std::string(c.kept) + "/inside").c_str()), "settings");
    } else {
      EXPECT_EQ(read_file(c.kept), whole.substr(0, c.size));
    }
    if (c.earlier_bad) {
      EXPECT_EQ(read_file("range.txt.bad"), "earlier");
    }
    co.x0 = 42;
    SaveRange(&co);
    EXPECT_EQ(read_file("range.txt").size(), 88u) << "a new file is saved beside it";
  }
  // Nothing there: nothing to keep, and saving goes on.
  ASSERT_EQ(system("rm -rf range.txt"), 0);
  char kept[16];
  EXPECT_EQ(SetAsideRange(kept), 0);
  EXPECT_STREQ(kept, "");
}

// A file held by another handle cannot be read, nor moved: it stays, and no save replaces it
// until it can be kept aside.
TEST_F(RangeTest, AHeldFileThatCannotBeMovedIsNotSavedOver) {
  const double v[11] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  write_file("range.txt", record(v));
  HANDLE held = CreateFileA("range.txt", GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(LoadRange(&dr, &co), -1);
  char kept[16];
  EXPECT_EQ(SetAsideRange(kept), -1);
  CloseHandle(held);
  co.x0 = 99;
  SaveRange(&co);
  EXPECT_EQ(read_file("range.txt"), record(v)) << "not saved over once the holder let go";
  EXPECT_FALSE(exists("range.txt.tmp"));

  EXPECT_EQ(SetAsideRange(kept), 1);
  EXPECT_EQ(read_file("range.txt.bad"), record(v));
  SaveRange(&co);
  ASSERT_EQ(LoadRange(&dr, &co), 0);
  EXPECT_EQ(co.x0, 99) << "saving goes on once it is kept aside";
}

}  // namespace
