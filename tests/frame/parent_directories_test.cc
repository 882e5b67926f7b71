#include "frame/parent_directories.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <set>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

std::set<std::string> entries(const std::string& path) {
  std::set<std::string> names;
  if (DIR* dir = opendir(path.c_str())) {
    while (dirent* e = readdir(dir)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") names.insert(name);
    }
    closedir(dir);
  }
  return names;
}

// Relative paths are resolved in a fresh directory that the test works in.
class ParentDirectoriesTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string saved_cwd;

  void SetUp() override {
    ASSERT_FALSE(dir.path.empty());
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    saved_cwd = cwd;
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
  }
  void TearDown() override { ASSERT_EQ(chdir(saved_cwd.c_str()), 0); }
};

}  // namespace

TEST_F(ParentDirectoriesTest, CreatesEachLevelButNotTheFile) {
  create_parent_directories("logs/2024/run.csv");
  EXPECT_TRUE(std::filesystem::is_directory("logs"));
  EXPECT_TRUE(std::filesystem::is_directory("logs/2024"));
  EXPECT_FALSE(std::filesystem::exists("logs/2024/run.csv"));
  EXPECT_EQ(entries("."), std::set<std::string>{"logs"});
}

TEST_F(ParentDirectoriesTest, DotPrefixIsSkipped) {
  create_parent_directories("./out/x.csv");
  EXPECT_TRUE(std::filesystem::is_directory("out"));
  EXPECT_EQ(entries("."), std::set<std::string>{"out"});
}

TEST_F(ParentDirectoriesTest, AbsolutePath) {
  create_parent_directories(dir.file("a/b/x.csv"));
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("a")));
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("a/b")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("a/b/x.csv")));
}

TEST_F(ParentDirectoriesTest, BareFileNameCreatesNothing) {
  create_parent_directories("x.csv");
  EXPECT_TRUE(entries(".").empty());
}

TEST_F(ParentDirectoriesTest, DoubledSlashAndExistingDirectories) {
  create_parent_directories("a//b/x.csv");
  create_parent_directories("a/b/c/x.csv");
  EXPECT_TRUE(std::filesystem::is_directory("a/b/c"));
  EXPECT_EQ(entries("a"), std::set<std::string>{"b"});
}

TEST_F(ParentDirectoriesTest, RegularFileInTheWayIsLeftAlone) {
  write_whole_file("file", "content");
  create_parent_directories("file/sub/x.csv");
  EXPECT_EQ(read_whole_file("file"), "content");
  EXPECT_EQ(entries("."), std::set<std::string>{"file"});
}
