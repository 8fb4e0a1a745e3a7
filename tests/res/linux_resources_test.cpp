// The Linux layer's side of resources and temporary files: the table it
// embeds from the script, and the POSIX files behind GetTempPathA and
// GetTempFileNameA.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "platform.h"
#include "ui/pictures.h"

namespace {

TEST(GameResources, AllAreChinesePrcAndNothingElseIsListed) {
  const LinuxResourceTable &table = LinuxResources();
  EXPECT_EQ(table.count, size_t(PICTURE_COUNT) + 1 + 2 + 1 + 1 + 1);
  for (size_t i = 0; i < table.count; ++i) EXPECT_EQ(table.entries[i].language, 2052) << i;
}

// Temporary files. Each test works in a directory of its own.
class TempFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/gomoku-res-test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = std::string(pattern) + "/";
    setenv("TMPDIR", pattern, 1);
  }
  void TearDown() override {
    unsetenv("TMPDIR");
    std::string command = "rm -rf '" + dir + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
  }
  std::string dir;
};

TEST_F(TempFiles, TempPathIsTmpdirWithItsSlash) {
  char path[MAX_PATH];
  DWORD n = GetTempPathA(MAX_PATH, path);
  EXPECT_EQ(std::string(path), dir);
  EXPECT_EQ(n, dir.size());
  char tiny[4];
  EXPECT_EQ(GetTempPathA(sizeof tiny, tiny), dir.size() + 1) << "the size needed, with the NUL";
  setenv("TMPDIR", (dir + "no-such-dir").c_str(), 1);
  GetTempPathA(MAX_PATH, path);
  EXPECT_EQ(std::string(path), "/tmp/");
}

TEST_F(TempFiles, EachCallCreatesANewEmptyFile) {
  std::set<std::string> names;
  for (int i = 0; i < 50; ++i) {
    char path[MAX_PATH];
    UINT n = GetTempFileNameA(dir.c_str(), "Tmpfile", 0, path);
    ASSERT_NE(n, 0u);
    std::string p = path;
    EXPECT_EQ(p.rfind(dir + "Tmp", 0), 0u) << p << ": the prefix is cut to three characters";
    EXPECT_EQ(p.substr(p.size() - 4), ".tmp");
    struct stat st;
    ASSERT_EQ(lstat(path, &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_size, 0);
    EXPECT_TRUE(names.insert(p).second) << "name given twice: " << p;
  }
  for (const std::string &p : names) EXPECT_TRUE(DeleteFileA(p.c_str()));
  EXPECT_FALSE(DeleteFileA(names.begin()->c_str()));
}

// With every name but one taken (some of them by links pointing at a
// file that must not be touched), the call takes the free name; with all
// taken it fails, leaving everything as it was.
TEST_F(TempFiles, NeverReusesOrFollowsAnExistingPath) {
  std::string victim = dir + "victim";
  int fd = open(victim.c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "keep", 4), 4);
  close(fd);
  char name[MAX_PATH];
  for (unsigned n = 1; n <= 0xFFFF; ++n) {
    if (n == 0xBEEF) continue;
    std::snprintf(name, sizeof name, "%sTmp%X.tmp", dir.c_str(), n);
    if (n % 7 == 0) {
      ASSERT_EQ(symlink(victim.c_str(), name), 0);
    } else {
      int f = open(name, O_WRONLY | O_CREAT | O_EXCL, 0600);
      ASSERT_GE(f, 0);
      close(f);
    }
  }
  char path[MAX_PATH];
  ASSERT_EQ(GetTempFileNameA(dir.c_str(), "Tmp", 0, path), 0xBEEFu);
  EXPECT_EQ(std::string(path), dir + "TmpBEEF.tmp");
  EXPECT_EQ(GetTempFileNameA(dir.c_str(), "Tmp", 0, path), 0u) << "every name is taken";
  struct stat st;
  ASSERT_EQ(stat(victim.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 4) << "a link was followed";
}

TEST_F(TempFiles, AGivenNumberOnlyBuildsTheName) {
  char path[MAX_PATH];
  EXPECT_EQ(GetTempFileNameA(dir.c_str(), "Tmp", 0x2A, path), 0x2Au);
  EXPECT_EQ(std::string(path), dir + "Tmp2A.tmp");
  struct stat st;
  EXPECT_NE(lstat(path, &st), 0) << "nothing is created for a given number";
  EXPECT_EQ(GetTempFileNameA(dir.c_str(), "a/b", 0, path), 0u) << "a prefix is no path";
}

}  // namespace
