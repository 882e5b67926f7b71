// `--save FILE` checked before anything starts, and written whole or not at all, on real files,
// directories, FIFOs and devices.
#include "saved/save_target.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/in_child.h"
#include "tests/support/temp_dir.h"

namespace {

Recording three_samples() {
  Recording recording;
  recording.pid = 77;
  recording.cpu = {0, 50, 100};
  recording.rss_mb = {1, 2, 3};
  recording.rss_kb = {1024, 2048, 3072};
  recording.elapsed_s = {0, 0.5, 1};
  recording.processes = {1, 1, 1};
  recording.taken = 3;
  return recording;
}

TEST(SaveTarget, FormatFromTheExtensionInAnyCase) {
  TempDir dir;
  struct Case {
    std::string name;
    bool accepted;
    SaveFormat format;
  } cases[] = {
      {"run.csv", true, SaveFormat::Csv},    {"RUN.CSV", true, SaveFormat::Csv},
      {"run.Json", true, SaveFormat::Json},  {"run.json", true, SaveFormat::Json},
      {"plot.sVg", true, SaveFormat::Svg},   {"a.b.svg", true, SaveFormat::Svg},
      {"run.txt", false, SaveFormat::Csv},   {"run", false, SaveFormat::Csv},
      {"runcsv", false, SaveFormat::Csv},    {"run.csv.bak", false, SaveFormat::Csv},
      {"run.svgz", false, SaveFormat::Csv},  {"run.png", false, SaveFormat::Csv},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file(c.name);
    SaveTarget target;
    std::string message;
    EXPECT_EQ(check_save_target(path, target, message), c.accepted);
    if (c.accepted) {
      EXPECT_EQ(target.format, c.format);
      EXPECT_EQ(target.path, path);
      EXPECT_EQ(message, "");
    } else {
      EXPECT_EQ(message, "sparkrec: cannot save to " + path +
                             ": unknown format (want .csv, .json or .svg)");
    }
  }
  SaveTarget target;
  std::string message;
  EXPECT_FALSE(check_save_target("", target, message));
  EXPECT_EQ(message, "sparkrec: cannot save to : unknown format (want .csv, .json or .svg)");
  EXPECT_TRUE(directory_entries(dir.path).empty()) << "checking creates nothing";
}

TEST(SaveTarget, TheFileMustBeWritableWhereItIs) {
  TempDir dir;
  write_whole_file(dir.file("plain"), "x");
  mkdir(dir.file("taken.csv").c_str(), 0755);
  mkfifo(dir.file("pipe.csv").c_str(), 0644);
  symlink("/dev/null", dir.file("null.csv").c_str());
  symlink("elsewhere/x.csv", dir.file("dangling.csv").c_str());
  struct Case {
    std::string path;
    std::string refusal;  // after "sparkrec: cannot save to PATH: "; empty when accepted
  } cases[] = {
      {dir.file("new.csv"), ""},
      {dir.file("pipe.csv"), ""},
      {dir.file("null.csv"), ""},  // a device, written in place whatever /dev allows
      {dir.file("missing/new.csv"), "no directory " + dir.file("missing") +
                                        " (No such file or directory)"},
      {dir.file("plain/new.json"), dir.file("plain") + " is not a directory"},
      {dir.file("dangling.csv"), "no directory " + dir.file("elsewhere") +
                                     " (No such file or directory)"},
      {dir.file("taken.csv"), "it is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    SaveTarget target;
    std::string message;
    EXPECT_EQ(check_save_target(c.path, target, message), c.refusal.empty());
    EXPECT_EQ(message, c.refusal.empty() ? "" : "sparkrec: cannot save to " + c.path + ": " + c.refusal);
  }
  EXPECT_EQ(access(dir.file("missing").c_str(), F_OK), -1) << "checking creates nothing";
}

// Permissions are not checked for root: the case runs as an unprivileged user when the test
// runs as root.
TEST(SaveTarget, ADirectoryOrFileWithoutWritePermissionIsRefused) {
  TempDir dir;
  mkdir(dir.file("locked").c_str(), 0755);
  write_whole_file(dir.file("locked/old.csv"), "old\n");
  write_whole_file(dir.file("read-only.csv"), "old\n");
  chmod(dir.file("read-only.csv").c_str(), 0444);
  chmod(dir.file("locked").c_str(), 0555);
  chmod(dir.path.c_str(), 0755);
  const std::string locked = dir.file("locked/new.svg");
  const std::string locked_old = dir.file("locked/old.csv");
  const std::string read_only = dir.file("read-only.csv");
  ChildOutcome outcome = in_child([&] {
    if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 3;
    SaveTarget target;
    std::string message;
    if (check_save_target(locked, target, message)) return 10;
    if (message != "sparkrec: cannot save to " + locked + ": directory " + dir.file("locked") +
                       " is not writable (Permission denied)")
      return 11;
    // An existing file in it may be writable, but the rename that replaces it is not allowed.
    if (check_save_target(locked_old, target, message)) return 12;
    if (check_save_target(read_only, target, message)) return 13;
    if (message != "sparkrec: cannot save to " + read_only +
                       ": the file is not writable (Permission denied)")
      return 14;
    return 0;
  });
  chmod(dir.file("locked").c_str(), 0755);
  EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
}

TEST(SaveRecording, ReplacesAnExistingFileWhole) {
  TempDir dir;
  write_whole_file(dir.file("run.csv"), std::string(100000, 'o'));
  chmod(dir.file("run.csv").c_str(), 0640);
  SaveTarget target;
  std::string message;
  ASSERT_TRUE(check_save_target(dir.file("run.csv"), target, message)) << message;
  ASSERT_TRUE(save_recording(target, three_samples(), message)) << message;
  EXPECT_EQ(read_whole_file(dir.file("run.csv")),
            "sample,elapsed_s,cpu_percent,rss_kb,processes\n"
            "1,0.000,0.0,1024,1\n2,0.500,50.0,2048,1\n3,1.000,100.0,3072,1\n");
  struct stat info {};
  stat(dir.file("run.csv").c_str(), &info);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  EXPECT_EQ(directory_entries(dir.path), std::vector<std::string>{"run.csv"});
}

TEST(SaveRecording, AFailedWriteLeavesTheOldFileAndNoTemporaryFile) {
  TempDir dir;
  const std::string old_content = "the recording before\n";
  write_whole_file(dir.file("plot.svg"), old_content);
  const std::string path = dir.file("plot.svg");
  // Files of at most 1 kB: the plot is larger, so its write fails with EFBIG.
  ChildOutcome outcome = in_child([&] {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{1024, 1024};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
    SaveTarget target;
    std::string message;
    if (!check_save_target(path, target, message)) return 4;
    if (save_recording(target, three_samples(), message)) return 5;
    std::fprintf(stderr, "%s", message.c_str());
    return 0;
  });
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(outcome.err, "sparkrec: error: cannot write " + path + ": File too large");
  EXPECT_EQ(read_whole_file(path), old_content);
  EXPECT_EQ(directory_entries(dir.path), std::vector<std::string>{"plot.svg"});
}

TEST(SaveRecording, ADeviceIsWrittenInPlace) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no writable /dev/full";
  TempDir dir;
  symlink("/dev/full", dir.file("full.json").c_str());
  SaveTarget target;
  std::string message;
  ASSERT_TRUE(check_save_target(dir.file("full.json"), target, message)) << message;
  EXPECT_FALSE(save_recording(target, three_samples(), message));
  EXPECT_EQ(message, "sparkrec: error: cannot write " + dir.file("full.json") +
                         ": No space left on device");
  struct stat info {};
  ASSERT_EQ(lstat(dir.file("full.json").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link stays a link";
  EXPECT_EQ(directory_entries(dir.path), std::vector<std::string>{"full.json"});
}

}  // namespace
