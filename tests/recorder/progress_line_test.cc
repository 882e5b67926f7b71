// The progress line on real pseudo-terminals, on a pipe and on a file.
#include "recorder/progress_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "recorder/stop_signals.h"
#include "tests/support/pseudo_terminal.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

// Draws progress lines into the slave end of a pseudo-terminal and compares the bytes that come
// out, control sequences included. TERM, and LC_ALL where glyphs matter, are set before begin, and
// expected text is either spelled out or built with format_progress_line at one column less than
// the terminal. Tests that need job control or signals draw in forked children, which report the
// step that failed through their exit status while the parent checks the output. Overlapping
// matches count too, since each search resumes one byte after the last hit.
static size_t count_of(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Must outlive every figure set, because figures_at hands out a pointer into it.
static const std::vector<double> cpu_series = {0, 10, 20, 45, 70, 80, 70, 45};

// Only the sample number varies, so a drawn line can be traced back to its update. The 288 seconds
// appear as 4m48s: 4 x 60 + 48.
static ProgressFigures figures_at(int sample) {
  return {sample, 300, 45.0, 120.3, 288, cpu_series.data(), static_cast<int>(cpu_series.size())};
}

TEST(ProgressLine, DrawsInTheLocalesGlyphsAndClears) {
  ScopedEnv term("TERM", "xterm");
  for (const char* locale : {"C.UTF-8", "C"}) {
    ScopedEnv lc_all("LC_ALL", locale);
    Pty pty(80);
    SKIP_WITHOUT_PTY(pty);
    ProgressLine progress;
    progress.begin(pty.slave, false);
    progress.update(figures_at(12));
    const bool utf8 = std::string(locale) == "C.UTF-8";
    const std::string line =
        std::string("sampling  12/300  cpu   45.0%  rss   120.3 MB   ~4m48s left  ") +
        (utf8 ? "▁▂▃▅▇█▇▅" : ".:-+#@#+");
    std::string got;
    // The text and sparkline take 59 + 2 + 8 = 69 columns, so nothing is cut at 80.
    EXPECT_EQ(pty.read_through("\033[K", got), "\r" + line + "\033[K") << locale;
    progress.clear();
    EXPECT_EQ(pty.drain_with_marker(), got + "\r\033[K") << locale;
  }
}

TEST(ProgressLine, RewritesAtMostTenTimesASecond) {
  ScopedEnv term("TERM", "xterm");
  Pty pty(80);
  SKIP_WITHOUT_PTY(pty);
  ProgressLine progress;
  progress.begin(pty.slave, false);
  std::string got;
  int updates = 0;
  const auto start = std::chrono::steady_clock::now();
  const auto deadline = start + std::chrono::seconds(30);
  // Updates as fast as the loop goes, until three rewrites have arrived.
  while (count_of(got, "\r") < 3 && std::chrono::steady_clock::now() < deadline) {
    // The modulo keeps the sample within 1 to 300: update 299 shows 300 and update 300 starts
    // again at 1.
    progress.update(figures_at(++updates % 300 + 1));
    pty.read_some(got, 1);
  }
  // Taken before the drain: no update follows, so every rewrite drained was written inside the
  // measured time, and waiting for the drain cannot loosen the bound.
  const auto stop = std::chrono::steady_clock::now();
  got += pty.drain_with_marker();
  // Counted before clear, whose own carriage return would add one. Three rewrites have two gaps
  // between them, so they need at least 0.2 seconds.
  const size_t rewrites = count_of(got, "\r");
  // Also keeps the unsigned rewrites - 1 below from wrapping at zero.
  ASSERT_GE(rewrites, 3u);
  // Rewrites are at least a tenth of a second apart.
  EXPECT_GE(std::chrono::duration<double>(stop - start).count(), (rewrites - 1) * 0.1);
  progress.clear();
}

TEST(ProgressLine, FollowsTheTerminalsWidth) {
  ScopedEnv term("TERM", "xterm");
  ScopedEnv lc_all("LC_ALL", "C.UTF-8");
  Pty pty(40);
  SKIP_WITHOUT_PTY(pty);
  ProgressLine progress;
  progress.begin(pty.slave, false);
  progress.update(figures_at(1));
  std::string got;
  // One column is left free so that no terminal wraps.
  EXPECT_EQ(pty.read_through("\033[K", got),
            "\r" + format_progress_line(figures_at(1), 39, true) + "\033[K");

  // The width changes under a line already begun, so a later update has to pick it up without
  // another begin.
  pty.resize(70);
  std::string wider;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Updates that come too soon after the last draw are dropped, so new samples are offered until
  // one is drawn.
  for (int sample = 2; wider.empty() && std::chrono::steady_clock::now() < deadline; ++sample) {
    progress.update(figures_at(sample));
    if (pty.read_some(got, 1)) wider = pty.read_through("\033[K", got);
  }
  // Which sample got through depends on timing, so it is read back from the line itself.
  const size_t number_end = wider.find("/300");
  ASSERT_NE(number_end, std::string::npos) << wider;
  // atoi skips the padding before the count and stops at the slash: "  7/300" gives 7.
  const int sample = std::atoi(wider.c_str() + std::string("\rsampling ").size());
  EXPECT_EQ(wider, "\r" + format_progress_line(figures_at(sample), 69, true) + "\033[K");
  // Four control bytes and 39 columns are what the narrow line took; anything longer shows that
  // the added width was used.
  EXPECT_GT(wider.size(), std::string("\r\033[K").size() + 39);
  progress.clear();
}

TEST(ProgressLine, WritesNothingWhenOffOrNothingWasDrawn) {
  // Each case has a single reason for silence, so a failure points at the condition that was
  // missed.
  struct Case {
    const char* name;
    bool quiet;
    const char* term;
    bool update;
  } cases[] = {
      {"quiet", true, "xterm", true},
      {"dumb terminal", false, "dumb", true},
      {"cleared before any update", false, "xterm", false},
  };
  for (const Case& c : cases) {
    ScopedEnv term("TERM", c.term);
    Pty pty(80);
    SKIP_WITHOUT_PTY(pty);
    ProgressLine progress;
    progress.begin(pty.slave, c.quiet);
    if (c.update) progress.update(figures_at(1));
    progress.clear();
    // A repeated clear must stay silent as well.
    progress.clear();
    EXPECT_EQ(pty.drain_with_marker(), "") << c.name;
  }
}

TEST(ProgressLine, WritesNothingOnAPipeOrAFile) {
  ScopedEnv term("TERM", "xterm");
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  TempDir dir;
  const int file = open(dir.file("stderr").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(file, 0);
  for (int fd : {ends[1], file}) {
    ProgressLine progress;
    progress.begin(fd, false);
    progress.update(figures_at(1));
    progress.update(figures_at(2));
    progress.clear();
  }
  // The write end has to be closed before the read, which would otherwise block on an empty pipe
  // instead of returning 0 for end of file.
  close(ends[1]);
  close(file);
  char byte;
  EXPECT_EQ(read(ends[0], &byte, 1), 0);
  close(ends[0]);
  EXPECT_EQ(read_whole_file(dir.file("stderr")), "");
}

// A job in the background of its terminal must leave the line to the foreground.
TEST(ProgressLine, BackgroundJobDoesNotDraw) {
  ScopedEnv term("TERM", "xterm");
  ScopedEnv lc_all("LC_ALL", "C");
  Pty pty(80);
  SKIP_WITHOUT_PTY(pty);
  const pid_t session = pty.fork_session();  // the terminal's foreground
  ASSERT_GE(session, 0);
  if (session == 0) {
    const pid_t job = fork();
    if (job == 0) {
      setpgid(0, 0);  // a background job of that terminal
      ProgressLine progress;
      progress.begin(pty.slave, false);
      progress.update(figures_at(1));
      progress.clear();
      // A plain write from the background goes through unless the terminal has TOSTOP set, so the
      // marker shows that the job ran to its end on this terminal. _exit keeps the child out of
      // the test framework's own shutdown.
      _exit(write(pty.slave, "[job done]", 10) == 10 ? 0 : 3);
    }
    int status = 0;
    // Waiting here fixes the order of the output: the job's marker first, then the foreground
    // line.
    if (job < 0 || waitpid(job, &status, 0) != job || !WIFEXITED(status)) _exit(4);
    ProgressLine progress;
    progress.begin(pty.slave, false);
    progress.update(figures_at(2));
    _exit(WEXITSTATUS(status));
  }
  std::string got;
  // Had the job drawn, the text would end at the job's erase sequence and the comparison below
  // would fail.
  const std::string output = pty.read_through("\033[K", got);
  int status = -1;
  EXPECT_EQ(waitpid(session, &status, 0), session);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(output, "[job done]\r" + format_progress_line(figures_at(2), 79, false) + "\033[K");
}

// A job that drew its line in the foreground and was then put in the background (Ctrl-Z, bg)
// does not erase the row the cursor is on: that is the shell's now.
TEST(ProgressLine, JobSentToTheBackgroundLeavesTheShellsRow) {
  ScopedEnv term("TERM", "xterm");
  ScopedEnv lc_all("LC_ALL", "C");
  Pty pty(80);
  SKIP_WITHOUT_PTY(pty);
  const pid_t session = pty.fork_session();
  ASSERT_GE(session, 0);
  if (session == 0) {
    // The go pipe releases the job twice, to draw and later to clear; the done pipe reports that
    // the line is drawn.
    int go[2];
    int done[2];
    if (pipe(go) != 0 || pipe(done) != 0) _exit(3);
    const pid_t job = fork();
    if (job == 0) {
      setpgid(0, 0);
      char byte;
      ProgressLine progress;
      if (read(go[0], &byte, 1) != 1) _exit(5);  // in the foreground now
      progress.begin(pty.slave, false);
      progress.update(figures_at(1));
      // Holds the job between drawing and clearing until the session has taken the terminal back.
      if (write(done[1], "d", 1) != 1 || read(go[0], &byte, 1) != 1) _exit(6);
      progress.clear();  // in the background by now
      _exit(write(pty.slave, "[job done]", 10) == 10 ? 0 : 7);
    }
    if (job < 0) _exit(4);
    // Both processes set the group, so it exists before tcsetpgrp whichever of them runs first.
    setpgid(job, job);
    // tcsetpgrp called from a background group raises SIGTTOU, which by default would stop this
    // process and leave the job waiting. Set after the fork, so the job does not inherit it.
    signal(SIGTTOU, SIG_IGN);  // taking the terminal back from the background
    char byte;
    // The order matters: give the job the terminal, let it draw, wait for its report, take the
    // terminal back, then let it clear.
    if (tcsetpgrp(pty.slave, job) != 0 || write(go[1], "g", 1) != 1 ||
        read(done[0], &byte, 1) != 1 || tcsetpgrp(pty.slave, getpgrp()) != 0 ||
        write(go[1], "g", 1) != 1)
      _exit(8);
    int status = 0;
    if (waitpid(job, &status, 0) != job || !WIFEXITED(status)) _exit(9);
    _exit(WEXITSTATUS(status));
  }
  std::string got;
  const std::string output = pty.read_through("[job done]", got);
  int status = -1;
  EXPECT_EQ(waitpid(session, &status, 0), session);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // An erase by clear would show as a second carriage return and erase sequence before the marker.
  EXPECT_EQ(output, "\r" + format_progress_line(figures_at(1), 79, false) + "\033[K[job done]");
}

// A repeated stop signal never ends the process: the run goes on to erase its line itself and
// print what it recorded.
TEST(ProgressLine, SecondStopSignalLeavesTheLineToTheRun) {
  ScopedEnv term("TERM", "xterm");
  ScopedEnv lc_all("LC_ALL", "C");
  Pty pty(80);
  SKIP_WITHOUT_PTY(pty);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child inherits signal settings from whatever started the tests; an ignored or blocked
    // SIGINT is reset so that raise delivers it.
    signal(SIGINT, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (!install_console_stop_handlers()) _exit(2);
    ProgressLine progress;
    progress.begin(pty.slave, false);
    progress.update(figures_at(1));
    // In this single-threaded child, raise returns only after the handler has run, so the next
    // line can check its effect at once.
    raise(SIGINT);  // asks the run to stop
    if (stop_signal() != SIGINT) _exit(3);
    raise(SIGINT);
    raise(SIGTERM);
    // The first signal stays the recorded one, even after a different one arrives.
    if (stop_signal() != SIGINT) _exit(4);
    progress.clear();
    _exit(0);
  }
  int status = -1;
  EXPECT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // One draw and one erase: the handlers add no output of their own.
  EXPECT_EQ(pty.drain_with_marker(),
            "\r" + format_progress_line(figures_at(1), 79, false) + "\033[K\r\033[K");
}
