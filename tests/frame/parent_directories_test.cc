/*
 * Calls create_parent_directories with relative and absolute paths and then looks at the disk to
 * see which directories came into being. The fixture moves the process into an empty temporary
 * directory, so that a listing of "." shows exactly what the call left behind, and moves it back
 * afterwards.
 */
#include "frame/parent_directories.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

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
  // gtest calls this before the fixture's members are destroyed, so the process has left the
  // directory by the time dir goes away.
  void TearDown() override { ASSERT_EQ(chdir(saved_cwd.c_str()), 0); }
};

}  // namespace

TEST_F(ParentDirectoriesTest, CreatesEachLevelButNotTheFile) {
  create_parent_directories("logs/2024/run.csv");
  EXPECT_TRUE(std::filesystem::is_directory("logs"));
  EXPECT_TRUE(std::filesystem::is_directory("logs/2024"));
  EXPECT_FALSE(std::filesystem::exists("logs/2024/run.csv"));
  // The exact listing also rules out stray entries beside logs, which the checks above would miss.
  EXPECT_EQ(directory_entries("."), std::vector<std::string>{"logs"});
}

TEST_F(ParentDirectoriesTest, DotPrefixIsSkipped) {
  create_parent_directories("./out/x.csv");
  EXPECT_TRUE(std::filesystem::is_directory("out"));
  EXPECT_EQ(directory_entries("."), std::vector<std::string>{"out"});
}

TEST_F(ParentDirectoriesTest, AbsolutePath) {
  create_parent_directories(dir.file("a/b/x.csv"));
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("a")));
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("a/b")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("a/b/x.csv")));
}

TEST_F(ParentDirectoriesTest, BareFileNameCreatesNothing) {
  create_parent_directories("x.csv");
  EXPECT_TRUE(directory_entries(".").empty());
}

TEST_F(ParentDirectoriesTest, DoubledSlashAndExistingDirectories) {
  // The doubled slash must not count as a level of its own. The second call then finds a and a/b
  // in place and still has to go on to c.
  create_parent_directories("a//b/x.csv");
  create_parent_directories("a/b/c/x.csv");
  EXPECT_TRUE(std::filesystem::is_directory("a/b/c"));
  EXPECT_EQ(directory_entries("a"), std::vector<std::string>{"b"});
}

TEST_F(ParentDirectoriesTest, RegularFileInTheWayIsLeftAlone) {
  write_whole_file("file", "content");
  // The first level is a regular file, so nothing below it can be made.
  create_parent_directories("file/sub/x.csv");
  EXPECT_EQ(read_whole_file("file"), "content");
  EXPECT_EQ(directory_entries("."), std::vector<std::string>{"file"});
}
