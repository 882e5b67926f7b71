#include "frame/look_settings.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/scoped_env.h"

extern char** environ;

namespace {

TEST(RenderModeFromWord, ExactWordsOnly) {
  // Anything but the exact words "immediate" and "dirty" gives Retained, including null, other
  // case and a trailing space.
  struct Case {
    const char* word;
    RenderMode mode;
  } cases[] = {
      {"immediate", RenderMode::Immediate}, {"dirty", RenderMode::Dirty},
      {"retained", RenderMode::Retained},   {"prerender", RenderMode::Retained},
      {nullptr, RenderMode::Retained},      {"", RenderMode::Retained},
      {"Dirty", RenderMode::Retained},      {"IMMEDIATE", RenderMode::Retained},
      {"dirty ", RenderMode::Retained},     {"fast", RenderMode::Retained},
  };
  for (const Case& c : cases)
    EXPECT_EQ(render_mode_from_word(c.word), c.mode) << (c.word ? c.word : "(null)");
}

TEST(RenderMode, SameWritableReferenceOnEveryCall) {
  // The reference reaches state shared by the whole process, so the old mode is put back at the
  // end.
  RenderMode saved = render_mode();
  EXPECT_EQ(&render_mode(), &render_mode());
  render_mode() = RenderMode::Dirty;
  EXPECT_EQ(render_mode(), RenderMode::Dirty);
  render_mode() = saved;
}

struct ProbeRun {
  // Stays -1 if the pipe, fork or wait fails or the probe dies from a signal, so such a run cannot
  // pass for exit code 0.
  int status = -1;
  std::string out;
};

// Runs the probe in a fresh process whose environment differs from ours only in
// QUILLKIT_RENDER_MODE (unset when `value` is empty).
ProbeRun run_probe(std::optional<std::string> value, const std::vector<std::string>& args = {}) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("QUILLKIT_RENDER_MODE=", 0) != 0) env.push_back(*e);
  if (value) env.push_back("QUILLKIT_RENDER_MODE=" + *value);
  std::vector<std::string> argv_text = {RENDER_MODE_PROBE};
  argv_text.insert(argv_text.end(), args.begin(), args.end());

  // execve wants null-terminated arrays of char*. The pointers lead into env and argv_text, which
  // must not change from here on.
  std::vector<char*> envp, argv;
  for (std::string& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  for (std::string& s : argv_text) argv.push_back(s.data());
  argv.push_back(nullptr);

  ProbeRun run;
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return run;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(pipe_ends[1], 1);
    close(pipe_ends[0]);
    close(pipe_ends[1]);
    execve(argv[0], argv.data(), envp.data());
    // Reached only if execve fails; _exit avoids running the test process's exit handlers in the
    // forked copy.
    _exit(127);
  }
  // While the parent holds the write end, the read loop below would never see end of file.
  close(pipe_ends[1]);
  char buffer[64];
  // Output is drained before waitpid, so a probe that fills the pipe cannot block while the parent
  // waits for it.
  for (ssize_t n; (n = read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
    run.out.append(buffer, size_t(n));
  close(pipe_ends[0]);
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
    run.status = WEXITSTATUS(status);
  return run;
}

TEST(RenderMode, TakenFromEnvironmentAtFirstUse) {
  // The probe prints 0 for immediate, 1 for dirty and 2 for retained; unset, empty and unknown
  // values all end in 2.
  struct Case {
    std::optional<std::string> value;
    const char* out;
  } cases[] = {
      {std::nullopt, "2\n"}, {"", "2\n"},     {"retained", "2\n"}, {"prerender", "2\n"},
      {"Dirty", "2\n"},      {"fast", "2\n"}, {"dirty", "1\n"},    {"immediate", "0\n"},
  };
  for (const Case& c : cases) {
    ProbeRun run = run_probe(c.value);
    SCOPED_TRACE(c.value ? "QUILLKIT_RENDER_MODE=" + *c.value : std::string("unset"));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, c.out);
  }
}

TEST(RenderMode, OptionOverridesEnvironment) {
  ProbeRun run = run_probe("dirty", {"--render-mode", "immediate"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "0\n");
  run = run_probe("immediate", {"--prerender"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "2\n");
  run = run_probe("dirty", {"--fullscreen"});  // no mode option: the variable stands
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "1\n");
}

TEST(RoundedLook, EnabledUnlessSwitchedOffAtEachCall) {
  struct Case {
    bool enabled;
    const char* variable;  // null: unset
    bool active;
  } cases[] = {
      {true, nullptr, true}, {true, "", true},      {true, "1", true},    {true, "OFF", true},
      {true, "no", true},    {true, "0", false},    {true, "off", false}, {false, nullptr, false},
      {false, "1", false},   {false, "off", false},
  };
  RoundedStyle saved = rounded_style;
  for (const Case& c : cases) {
    rounded_style.enabled = c.enabled;
    ScopedEnv env("QUILLKIT_ROUNDED", c.variable);
    EXPECT_EQ(rounded_look_active(), c.active)
        << "enabled=" << c.enabled << " QUILLKIT_ROUNDED=" << (c.variable ? c.variable : "(unset)");
  }
  rounded_style = saved;
}

TEST(RoundedLook, ProcessStartValues) {
  // A fresh object, not the global rounded_style, so changes made by other tests have no effect
  // here.
  RoundedStyle start;
  EXPECT_FALSE(start.enabled);
  EXPECT_EQ(start.large_factor, 1.1);
  EXPECT_EQ(start.small_factor, 0.5);
  EXPECT_EQ(start.text_pad_factor, 0.9);
  EXPECT_EQ(start.radius_base, 16);
  EXPECT_EQ(start.soft_border_width, 1);
  EXPECT_EQ(start.shadow_offset, 6);
  EXPECT_EQ(start.shadow_blur, 16);
  EXPECT_EQ(start.shadow_alpha, 0.45);
  EXPECT_EQ(start.highlight, 0.07);
  EXPECT_EQ(start.shade, 0.05);
  EXPECT_EQ(start.background, (Rgb{13, 17, 23}));
}

}  // namespace
