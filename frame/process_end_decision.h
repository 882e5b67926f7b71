// Ending the process and starting a command are one decision that every thread shares. A stop
// signal's handler marks the end decided; the thread that ends the process (the worker after a
// stop signal or a screenshot, the main thread on a close or a lost display) decides it too and
// then waits out a start already under way, before it stops the command's tree. A command is
// started only under a CommandStartPermit granted before the end was decided. So either the start
// comes first, and its command is in the tree when the ending stops the tree, or the end comes
// first, and nothing is started.
#pragma once

// Marks the end decided. Async-signal-safe: the stop signals' handlers call it.
void mark_process_end();

// Marks the end decided and waits until no command start is under way on another thread. After
// it returns every command ever started is in the command tree, and no other will be started.
void decide_process_end();

bool process_end_decided();

// Held from before a command's tree is begun until its process has been made. `granted` false:
// the end is decided, and nothing may be started. Permits on different threads exclude each
// other; decide_process_end waits for the one held.
struct CommandStartPermit {
  bool granted = false;

  CommandStartPermit();
  ~CommandStartPermit();
  CommandStartPermit(const CommandStartPermit&) = delete;
  CommandStartPermit& operator=(const CommandStartPermit&) = delete;
};

// For a test that raised a stop signal in its own process and goes on starting commands.
void forget_process_end();
