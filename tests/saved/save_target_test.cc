// `--save FILE` checked before anything starts, and written whole or not at all, on real files,
// directories, FIFOs and devices.
#include "saved/save_recording.h"
#include "saved/save_target.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "tests/support/in_child.h"
#include "tests/support/temp_dir.h"

namespace {

mode_t mode_of(const std::string& path) {
  struct stat info {};
  stat(path.c_str(), &info);
  return info.st_mode;
}

Recording three_samples() {
  Recording recording;
  recording.pid = 77;
  recording.cpu = {0, 50, 100};
  recording.rss_mb = {1, 2, 3};
  recording.rss_kb = {1024, 2048, 3072};
  recording.elapsed_s = {0, 0.5, 1};
  recording.processes = {1, 1, 1};
  recording.point_count = 3;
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
                             ": unknown format (want .csv, .json, .svg or .prom)");
    }
  }
  SaveTarget target;
  std::string message;
  EXPECT_FALSE(check_save_target("", target, message));
  EXPECT_EQ(message, "sparkrec: cannot save to : unknown format (want .csv, .json, .svg or .prom)");
  EXPECT_TRUE(directory_entries(dir.path).empty()) << "checking creates nothing";
}

TEST(SaveTarget, TheFileMustBeWritableWhereItIs) {
  TempDir dir;
  write_whole_file(dir.file("plain"), "x");
  ASSERT_EQ(mkdir(dir.file("taken.csv").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo(dir.file("pipe.csv").c_str(), 0644), 0);
  ASSERT_EQ(symlink("/dev/null", dir.file("null.csv").c_str()), 0);
  ASSERT_EQ(symlink("elsewhere/x.csv", dir.file("dangling.csv").c_str()), 0);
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
  ASSERT_EQ(mkdir(dir.file("locked").c_str(), 0755), 0);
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

const char three_samples_csv[] =
    "sample,elapsed_s,cpu_percent,rss_kb,processes\n"
    "1,0.000,,1024,1\n2,0.500,50.0,2048,1\n3,1.000,100.0,3072,1\n";

// Checks and saves `path` as the end of a run would.
bool check_and_save(const std::string& path, std::string& message) {
  SaveTarget target;
  return check_save_target(path, target, message) &&
         save_recording(target, three_samples(), message);
}

// Symbolic links are followed to the file they name, which is replaced while the links stay
// links; a link that resolves to nothing writable is refused up front, a loop above all, which
// the replace would otherwise turn into a regular file in place of the link.
TEST(SaveTarget, SymbolicLinksAreFollowedAndLoopsRefused) {
  TempDir dir;
  ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0755), 0);
  write_whole_file(dir.file("sub/real.csv"), "old");
  const std::string loop = "Too many levels of symbolic links";
  auto link_to = [&](const std::string& target, const std::string& name) {
    ASSERT_EQ(symlink(target.c_str(), dir.file(name).c_str()), 0) << name;
  };
  link_to("self.csv", "self.csv");
  link_to("pong.csv", "ping.csv");
  link_to("ping.csv", "pong.csv");
  link_to("looped", "looped");
  // A chain one hop longer than the kernel follows, ending at a file.
  link_to("sub/real.csv", "hop0.csv");
  for (int hop = 1; hop <= 40; ++hop)
    link_to("hop" + std::to_string(hop - 1) + ".csv", "hop" + std::to_string(hop) + ".csv");
  link_to(dir.file("missing/deeper/run.csv"), "into-missing.csv");
  link_to("sub/real.csv", "to-real.csv");
  link_to("to-real.csv", "to-link.csv");
  link_to("sub/fresh.csv", "to-new.csv");
  struct Case {
    std::string name;
    std::string refusal;  // after "sparkrec: cannot save to PATH: "; empty when saved
    std::string written;  // the file that then holds the recording
  } cases[] = {
      {"self.csv", loop, ""},
      {"ping.csv", loop, ""},
      {"hop40.csv", loop, ""},
      {"looped/run.csv", "no directory " + dir.file("looped") + " (" + loop + ")", ""},
      {"into-missing.csv",
       "no directory " + dir.file("missing/deeper") + " (No such file or directory)", ""},
      {"hop39.csv", "", "sub/real.csv"},
      {"to-real.csv", "", "sub/real.csv"},
      {"to-link.csv", "", "sub/real.csv"},
      {"to-new.csv", "", "sub/fresh.csv"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file(c.name);
    write_whole_file(dir.file("sub/real.csv"), "old");
    std::string message;
    EXPECT_EQ(check_and_save(path, message), c.refusal.empty()) << message;
    if (!c.refusal.empty()) {
      EXPECT_EQ(message, "sparkrec: cannot save to " + path + ": " + c.refusal);
    } else {
      EXPECT_EQ(read_whole_file(dir.file(c.written)), three_samples_csv);
    }
  }
  // Every link is still a link, and nothing was written beside them.
  for (const char* name : {"self.csv", "ping.csv", "pong.csv", "looped", "hop40.csv",
                           "into-missing.csv", "to-real.csv", "to-link.csv", "to-new.csv"}) {
    struct stat info {};
    EXPECT_TRUE(lstat(dir.file(name).c_str(), &info) == 0 && S_ISLNK(info.st_mode)) << name;
  }
  EXPECT_EQ(directory_entries(dir.file("sub")),
            (std::vector<std::string>{"fresh.csv", "real.csv"}));
  EXPECT_EQ(access(dir.file("missing").c_str(), F_OK), -1);
}

// The temporary file is named after the file, ".NAME.XXXXXX": a name or a path near the system's
// limits still fits, beside a shorter temporary name, and only a name the file system cannot hold
// at all is refused, before anything starts.
TEST(SaveTarget, NamesUpToTheLimitsAreSavedAndLongerOnesRefused) {
  TempDir dir;
  // Directories of 200 bytes, down to where a file's path reaches `length` with a name of 50 to
  // 250 bytes; the name returned.
  auto deep_name = [&](size_t length) {
    std::string path = dir.path;
    while (length - path.size() - 1 > 250) {
      path += "/" + std::string(std::min<size_t>(200, length - path.size() - 52), 'd');
      mkdir(path.c_str(), 0755);
    }
    return path + "/" + std::string(length - path.size() - 5, 'p') + ".csv";
  };
  struct Case {
    std::string path;
    bool accepted;
  } cases[] = {
      {dir.file(std::string(240, 'n') + ".csv"), true},
      {dir.file(std::string(244, 'n') + ".csv"), true},  // the longest whole temporary name
      {dir.file(std::string(245, 'n') + ".csv"), true},
      {dir.file(std::string(251, 'n') + ".csv"), true},  // NAME_MAX
      {dir.file(std::string(252, 'n') + ".csv"), false},
      {deep_name(PATH_MAX - 1), true},
      {deep_name(PATH_MAX), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.path.size()) + " bytes");
    const size_t slash = c.path.rfind('/');
    const std::string directory = c.path.substr(0, slash);
    std::string message;
    EXPECT_EQ(check_and_save(c.path, message), c.accepted) << message;
    // The file, if saved, and no temporary file beside it.
    std::vector<std::string> expected;
    if (c.accepted) {
      EXPECT_EQ(read_whole_file(c.path), three_samples_csv);
      // A second save replaces the first through the same temporary name.
      EXPECT_TRUE(check_and_save(c.path, message)) << message;
      EXPECT_EQ(read_whole_file(c.path), three_samples_csv);
      expected.push_back(c.path.substr(slash + 1));
    } else {
      EXPECT_EQ(message, "sparkrec: cannot save to " + c.path + ": File name too long");
    }
    std::vector<std::string> files;
    for (const std::string& name : directory_entries(directory))
      if (name[0] != 'd') files.push_back(name);
    EXPECT_EQ(files, expected);
    unlink(c.path.c_str());
  }
}

// Switches a test's child to another user, with these groups beside its own.
bool become(uid_t uid, gid_t gid, const std::vector<gid_t>& groups = {}) {
  return setgroups(groups.size(), groups.data()) == 0 && setgid(gid) == 0 && setuid(uid) == 0;
}

struct Owner {
  uid_t uid;
  gid_t gid;
};

Owner owner_of(const std::string& path) {
  struct stat info {};
  stat(path.c_str(), &info);
  return {info.st_uid, info.st_gid};
}

// In a sticky directory (/tmp) only a file's owner, the directory's owner or root may rename
// over a file: another user's file is refused at the start, even where it is writable. One with
// hard links is written in place, which the sticky bit does not forbid.
TEST(SaveTarget, AnotherUsersFileInAStickyDirectoryIsRefused) {
  if (getuid() != 0) GTEST_SKIP() << "needs root, to make files of other users";
  const uid_t owner = 4101;
  const uid_t other = 4102;
  struct Case {
    const char* name;
    mode_t directory_mode;
    uid_t directory_owner;
    uid_t saver;
    bool hard_link;
    bool accepted;
  } cases[] = {
      {"another user's file in a sticky directory", 01777, 0, other, false, false},
      {"the saver's own file there", 01777, 0, owner, false, true},
      {"a file in the saver's own sticky directory", 01777, other, other, false, true},
      {"another user's file with two names there", 01777, 0, other, true, true},
      {"another user's file where nothing is sticky", 0777, 0, other, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    chmod(dir.path.c_str(), 0755);
    const std::string shared = dir.file("shared");
    ASSERT_EQ(mkdir(shared.c_str(), 0755), 0);
    ASSERT_EQ(chown(shared.c_str(), c.directory_owner, 0), 0);
    chmod(shared.c_str(), c.directory_mode);
    const std::string path = shared + "/run.csv";
    write_whole_file(path, "old\n");
    ASSERT_EQ(chown(path.c_str(), owner, owner), 0);
    chmod(path.c_str(), 0666);
    if (c.hard_link) {
      ASSERT_EQ(link(path.c_str(), (shared + "/also.csv").c_str()), 0);
    }
    ChildOutcome outcome = in_child([&] {
      if (!become(c.saver, c.saver)) return 3;
      std::string message;
      const bool saved = check_and_save(path, message);
      std::fprintf(stderr, "%s", message.c_str());
      return saved ? 0 : 1;
    });
    if (c.accepted) {
      EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
      EXPECT_EQ(read_whole_file(path), three_samples_csv);
    } else {
      EXPECT_EQ(outcome.exit_code, 1);
      EXPECT_EQ(outcome.err, "sparkrec: cannot save to " + path +
                                 ": the file is another user's in the sticky directory " + shared +
                                 " (only its owner may replace it)");
      EXPECT_EQ(read_whole_file(path), "old\n");
    }
  }
}

// The replacement is a new file: it gets the old one's owner, group and mode where the saver may
// give them (root may; a user may give a group of its own), else the saver's own.
TEST(SaveRecording, AReplacedFileKeepsItsOwnerGroupAndModeWhereTheSaverMaySetThem) {
  if (getuid() != 0) GTEST_SKIP() << "needs root, to make files of other users";
  const uid_t user = 4201;
  const uid_t other = 4202;
  const gid_t team = 4300;     // the user's supplementary group
  const gid_t foreign = 4301;  // a group the user is not in
  struct Case {
    const char* name;
    uid_t saver;
    Owner before;
    mode_t mode;
    Owner after;
  } cases[] = {
      {"root over nobody's private file", 0, {65534, 65534}, 0640, {65534, 65534}},
      {"root over a set-group-id file", 0, {user, team}, 02755, {user, team}},
      {"a user over a file of theirs in their other group", user, {user, team}, 0664, {user, team}},
      {"a user over another's file in their group", user, {other, team}, 0664, {user, team}},
      {"a user over another's file in a foreign group", user, {other, foreign}, 0666,
       {user, user}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    chmod(dir.path.c_str(), 0777);
    const std::string path = dir.file("run.csv");
    write_whole_file(path, std::string(5000, 'o'));
    ASSERT_EQ(chown(path.c_str(), c.before.uid, c.before.gid), 0);
    chmod(path.c_str(), c.mode);
    ChildOutcome outcome = in_child([&] {
      if (c.saver != 0 && !become(c.saver, c.saver, {team})) return 3;
      std::string message;
      const bool saved = check_and_save(path, message);
      std::fprintf(stderr, "%s", message.c_str());
      return saved ? 0 : 1;
    });
    EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
    EXPECT_EQ(read_whole_file(path), three_samples_csv);
    const Owner after = owner_of(path);
    EXPECT_EQ(after.uid, c.after.uid);
    EXPECT_EQ(after.gid, c.after.gid);
    EXPECT_EQ(mode_of(path) & 07777, c.mode);
    EXPECT_EQ(directory_entries(dir.path), std::vector<std::string>{"run.csv"});
  }
}

// Renaming over one name of a file with several would leave the others with the old recording:
// such a file is written in place, cut to the new content, and stays one file under all names.
TEST(SaveRecording, AFileWithHardLinksIsWrittenInPlace) {
  TempDir dir;
  ASSERT_EQ(mkdir(dir.file("elsewhere").c_str(), 0755), 0);
  const std::string path = dir.file("run.csv");
  write_whole_file(path, std::string(100000, 'o'));  // longer than the new content
  ASSERT_EQ(link(path.c_str(), dir.file("also.csv").c_str()), 0);
  ASSERT_EQ(link(path.c_str(), dir.file("elsewhere/copy.csv").c_str()), 0);
  ASSERT_EQ(symlink("run.csv", dir.file("link.csv").c_str()), 0);
  struct stat before {};
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  for (const char* name : {"run.csv", "link.csv", "elsewhere/copy.csv"}) {
    SCOPED_TRACE(name);
    std::string message;
    ASSERT_TRUE(check_and_save(dir.file(name), message)) << message;
    for (const char* each : {"run.csv", "also.csv", "elsewhere/copy.csv"}) {
      SCOPED_TRACE(each);
      EXPECT_EQ(read_whole_file(dir.file(each)), three_samples_csv);
      struct stat after {};
      ASSERT_EQ(stat(dir.file(each).c_str(), &after), 0);
      EXPECT_EQ(after.st_ino, before.st_ino);
      EXPECT_EQ(after.st_nlink, 3u);
    }
    write_whole_file(path, std::string(100000, 'o'));
  }
  EXPECT_EQ(directory_entries(dir.path),
            (std::vector<std::string>{"also.csv", "elsewhere", "link.csv", "run.csv"}));
  EXPECT_EQ(directory_entries(dir.file("elsewhere")), std::vector<std::string>{"copy.csv"});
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
            "1,0.000,,1024,1\n2,0.500,50.0,2048,1\n3,1.000,100.0,3072,1\n");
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
  ASSERT_EQ(symlink("/dev/full", dir.file("full.json").c_str()), 0);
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
