/*
 * Exercises the replacing of a file's content: begin_replacing opens a stream, the caller writes
 * to out.file, and finish_replacing or abandon_replacing ends it. The tests compare the target's
 * content, mode and links, and list its directory to see that no temporary file stays behind.
 * Failures must leave old content in place and put the system's reason in error.
 */
#include "frame/replace_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>
#include <thread>

#include "tests/support/in_child.h"
#include "tests/support/temp_dir.h"

namespace {

// Runs the whole sequence with a single write. The result of fwrite is not looked at, because the
// tests expect finish_replacing to report a failed write.
bool replace_with(const std::string& path, const std::string& content, std::string& error) {
  ReplacingFile out;
  if (!begin_replacing(path, out, error)) return false;
  std::fwrite(content.data(), 1, content.size(), out.file);
  return finish_replacing(out, error);
}

// Follows symbolic links, so the type and mode are those of the final target. If stat fails, the
// zeroed info gives 0, which matches no file type.
mode_t mode_of(const std::string& path) {
  struct stat info {};
  stat(path.c_str(), &info);
  return info.st_mode;
}

TEST(ReplaceFile, CreatesANewFileAndItsDirectoriesWithThePlainCreateMode) {
  TempDir dir;
  const std::string path = dir.file("a/b/new.csv");
  std::string error;
  ASSERT_TRUE(replace_with(path, "one\n", error)) << error;
  EXPECT_EQ(read_whole_file(path), "one\n");
  // The mask can only be read by setting it, so the second call puts the old one back at once.
  // With a mask of 022 the new file must have 0666 & ~022 = 0644.
  const mode_t mask = umask(022);
  umask(mask);
  EXPECT_EQ(mode_of(path) & 0777, 0666 & ~mask);
  EXPECT_EQ(directory_entries(dir.file("a/b")), std::vector<std::string>{"new.csv"});
}

TEST(ReplaceFile, ReplacesAnExistingFileWholeAndKeepsItsMode) {
  TempDir dir;
  const std::string path = dir.file("keep.png");
  // Far longer than the new content, so any old bytes left past its end would show.
  write_whole_file(path, std::string(100000, 'x'));
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  std::string error;
  ASSERT_TRUE(replace_with(path, "short", error)) << error;
  EXPECT_EQ(read_whole_file(path), "short");
  EXPECT_EQ(mode_of(path) & 07777, 0640u);
  EXPECT_EQ(directory_entries(dir.path), std::vector<std::string>{"keep.png"});
}

TEST(ReplaceFile, FollowsSymbolicLinksAndKeepsTheLink) {
  TempDir dir;
  write_whole_file(dir.file("real.json"), "old");
  // The link texts are relative and must be resolved against the link's own directory, not the
  // working directory. chain.json leads through link.json to real.json, while dangling.json names
  // a file that the write has to create.
  ASSERT_EQ(symlink("real.json", dir.file("link.json").c_str()), 0);
  ASSERT_EQ(symlink("link.json", dir.file("chain.json").c_str()), 0);
  ASSERT_EQ(symlink("missing.json", dir.file("dangling.json").c_str()), 0);
  std::string error;
  ASSERT_TRUE(replace_with(dir.file("chain.json"), "new", error)) << error;
  ASSERT_TRUE(replace_with(dir.file("dangling.json"), "made", error)) << error;
  struct stat info {};
  // lstat looks at the link itself; mode_of would follow it and could not tell whether the link
  // had been replaced by a file.
  ASSERT_EQ(lstat(dir.file("chain.json").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  ASSERT_EQ(lstat(dir.file("link.json").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_EQ(read_whole_file(dir.file("real.json")), "new");
  EXPECT_EQ(read_whole_file(dir.file("missing.json")), "made");
  EXPECT_EQ(directory_entries(dir.path),
            (std::vector<std::string>{"chain.json", "dangling.json", "link.json", "missing.json",
                                      "real.json"}));
}

TEST(ReplaceFile, WritesAFifoInPlaceAndRefusesOneWithoutAReader) {
  TempDir dir;
  const std::string fifo = dir.file("out.csv");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string error;
  ReplacingFile out;
  EXPECT_FALSE(begin_replacing(fifo, out, error));  // nobody reads: no wait for ever
  EXPECT_FALSE(error.empty());

  // With O_NONBLOCK this open succeeds although nobody writes yet. The same thread can then write
  // and read in turn, as the short text fits into the pipe's buffer.
  int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ASSERT_TRUE(replace_with(fifo, "through the pipe\n", error)) << error;
  char buffer[64] = {};
  // 16 characters and the newline make 17. Reading one byte less than the buffer holds keeps a
  // terminating zero for the string comparison.
  EXPECT_EQ(read(reader, buffer, sizeof buffer - 1), 17);
  EXPECT_STREQ(buffer, "through the pipe\n");
  close(reader);
  EXPECT_TRUE(S_ISFIFO(mode_of(fifo)));
  EXPECT_EQ(directory_entries(dir.path), std::vector<std::string>{"out.csv"});
}

TEST(ReplaceFile, ADeviceThatFailsTheWriteIsReported) {
  std::string error;
  // /dev/full can be opened but fails writes with ENOSPC, so the error arises only after
  // begin_replacing has succeeded.
  EXPECT_FALSE(replace_with("/dev/full", std::string(10000, 'x'), error));
  EXPECT_EQ(error, "No space left on device");
  EXPECT_TRUE(S_ISCHR(mode_of("/dev/full")));
}

// A file size limit makes the write fail as a full disk would, without a mount.
TEST(ReplaceFile, AFailedWriteLeavesTheOldFileAndNoTemporaryFile) {
  TempDir dir;
  const std::string path = dir.file("keep.png");
  const std::string old_content(5000, 'o');
  write_whole_file(path, old_content);
  // The size limit and the ignored signal apply to a whole process, and a lowered hard limit
  // cannot be raised again without privileges, so both are set in a child.
  ChildOutcome outcome = in_child([&] {
    // By default SIGXFSZ would kill the child; when ignored, a write past 1000 bytes fails with
    // EFBIG instead, whose text is compared below.
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{1000, 1000};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::string error;
    // Exit code 10 means the replacement wrongly succeeded, 11 that it failed with another
    // message.
    if (replace_with(path, std::string(100000, 'n'), error)) return 10;
    return error == "File too large" ? 0 : 11;
  });
  EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
  EXPECT_EQ(read_whole_file(path), old_content);
  EXPECT_EQ(directory_entries(dir.path), std::vector<std::string>{"keep.png"});
}

TEST(ReplaceFile, AbandonedContentNeverReachesTheTarget) {
  TempDir dir;
  const std::string path = dir.file("keep.svg");
  write_whole_file(path, "old");
  ReplacingFile out;
  std::string error;
  ASSERT_TRUE(begin_replacing(path, out, error)) << error;
  std::fputs("half", out.file);
  abandon_replacing(out);
  EXPECT_EQ(read_whole_file(path), "old");
  EXPECT_EQ(directory_entries(dir.path), std::vector<std::string>{"keep.svg"});
}

TEST(ReplaceFile, AMissingDirectoryThatCannotBeMadeGivesTheReason) {
  TempDir dir;
  write_whole_file(dir.file("plain"), "");
  std::string error;
  // plain is a regular file, so making plain/sub fails with ENOTDIR.
  EXPECT_FALSE(replace_with(dir.file("plain/sub/x.csv"), "x", error));
  EXPECT_EQ(error, "Not a directory");
}

}  // namespace
