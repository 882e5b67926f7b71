#include "recorder/command_tree.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <unordered_set>

#include "frame/format_message.h"
#include "recorder/monotonic_seconds.h"
#include "recorder/process_sample.h"

namespace {

// Written before a command starts and read by any thread or a signal handler afterwards: atomics
// that need no lock, so that both may read them.
constexpr int excluded_capacity = 256;
std::atomic<pid_t> excluded[excluded_capacity];
std::atomic<int> excluded_count{0};
std::atomic<int> tree_active{0};
std::atomic<int> children_files{-1};  // -1: not known yet
std::atomic<pid_t> starting_thread{0};  // the thread that called begin_command_tree
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<pid_t>::is_always_lock_free);

bool is_excluded(pid_t pid) {
  for (int i = 0; i < excluded_count; ++i)
    if (excluded[i] == pid) return true;
  return false;
}

bool contains(const pid_t* pids, int count, pid_t pid) {
  for (int i = 0; i < count; ++i)
    if (pids[i] == pid) return true;
  return false;
}

// "/proc/" + number + suffix, without snprintf (not async-signal-safe).
void proc_path(char* out, long number, const char* suffix, long second = -1,
               const char* second_suffix = "") {
  char* at = out;
  for (const char* s = "/proc/"; *s;) *at++ = *s++;
  auto put_number = [&](long n) {
    char digits[24];
    int count = 0;
    do {
      digits[count++] = static_cast<char>('0' + n % 10);
      n /= 10;
    } while (n > 0);
    while (count > 0) *at++ = digits[--count];
  };
  put_number(number);
  for (const char* s = suffix; *s;) *at++ = *s++;
  if (second >= 0) {
    put_number(second);
    for (const char* s = second_suffix; *s;) *at++ = *s++;
  }
  *at = '\0';
}

long parse_name(const char* name) {
  long value = 0;
  if (*name == '\0') return -1;
  for (; *name; ++name) {
    if (*name < '0' || *name > '9') return -1;
    value = value * 10 + (*name - '0');
  }
  return value;
}

struct LinuxDirent64 {
  unsigned long long d_ino;
  long long d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[1];
};

// Calls `each` with every numeric entry of a /proc directory.
template <typename Each>
void for_each_numeric_entry(const char* directory, Each each) {
  int fd = open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  alignas(8) char buffer[4096];
  for (;;) {
    long n = syscall(SYS_getdents64, fd, buffer, sizeof buffer);
    if (n <= 0) break;
    for (long offset = 0; offset < n;) {
      const auto* entry = reinterpret_cast<const LinuxDirent64*>(buffer + offset);
      long number = parse_name(entry->d_name);
      if (number > 0) each(static_cast<pid_t>(number));
      offset += entry->d_reclen;
    }
  }
  close(fd);
}

// Calls `each` with every number in a file, read in small pieces (a children file may be long).
template <typename Each>
bool for_each_number_in_file(const char* path, Each each) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[512];
  long number = -1;
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      char c = buffer[i];
      if (c >= '0' && c <= '9') {
        number = (number < 0 ? 0 : number * 10) + (c - '0');
      } else if (number >= 0) {
        each(static_cast<pid_t>(number));
        number = -1;
      }
    }
  }
  if (number >= 0) each(static_cast<pid_t>(number));
  close(fd);
  return true;
}

// The children of every thread of `pid`.
template <typename Each>
void for_each_child(pid_t pid, Each each) {
  char directory[64];
  proc_path(directory, pid, "/task");
  for_each_numeric_entry(directory, [&](pid_t tid) {
    char path[96];
    proc_path(path, pid, "/task/", tid, "/children");
    for_each_number_in_file(path, each);
  });
}

// The fields of /proc/PID/stat. The parse allocates nothing, so a handler may call it. False
// when the process is gone.
bool read_state(pid_t pid, StatFields& fields) {
  char path[64];
  proc_path(path, pid, "/stat");
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char text[1024];
  ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0) return false;
  text[n] = '\0';
  return parse_stat_fields(text, fields);
}

// The ppid field of /proc/PID/stat, or -1.
pid_t parent_of(pid_t pid) {
  StatFields fields;
  return read_state(pid, fields) ? static_cast<pid_t>(fields.ppid) : -1;
}

// A zombie has ended already: nothing to signal, and no children. A leader that called
// pthread_exit is a zombie too while its process runs on, and stat still counts those threads.
bool has_ended(const StatFields& fields) {
  return (fields.state == 'Z' && fields.num_threads <= 1) || fields.state == 'X';
}

// The whole stat text of a process, outside signal handlers. False when it is gone.
bool read_stat_text(pid_t pid, std::string& text) {
  char path[64];
  proc_path(path, pid, "/stat");
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  size_t length = 0;
  const bool ok = read_text_from_start(fd, text, length);
  close(fd);
  return ok;
}

bool detect_children_files() {
  if (children_files < 0) {
    char path[96];
    const pid_t self = getpid();
    proc_path(path, self, "/task/", self, "/children");
    children_files = access(path, R_OK) == 0 ? 1 : 0;
  }
  return children_files == 1;
}

// A signal that would end the program by its default action while a command runs (the window
// without a worker has no handlers of its own) takes the command's tree along first.
constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
std::atomic<int> taken_over{0};  // a bit for each of ending_signals

extern "C" void end_with_the_tree(int signal_number) {
  kill_command_tree_now();
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

void take_over_default_signals() {
  int taken = 0;
  for (int i = 0; i < 4; ++i) {
    struct sigaction before {};
    if (sigaction(ending_signals[i], nullptr, &before) != 0 || before.sa_handler != SIG_DFL)
      continue;
    struct sigaction action {};
    action.sa_handler = end_with_the_tree;
    sigemptyset(&action.sa_mask);
    if (sigaction(ending_signals[i], &action, nullptr) == 0) taken |= 1 << i;
  }
  taken_over = taken;
}

void give_back_default_signals() {
  for (int i = 0; i < 4; ++i)
    if (taken_over & (1 << i)) signal(ending_signals[i], SIG_DFL);
  taken_over = 0;
}

// An ignored SIGCHLD, or SA_NOCLDWAIT, lets the kernel reap this process's children: the
// shell's status and the orphans' time would be lost, and the shell would inherit the ignoring.
void default_child_signal() {
  struct sigaction before {};
  if (sigaction(SIGCHLD, nullptr, &before) != 0) return;
  if (before.sa_handler != SIG_IGN && !(before.sa_flags & SA_NOCLDWAIT)) return;
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(SIGCHLD, &action, nullptr);
}

}  // namespace

void begin_command_tree() {
  default_child_signal();
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  starting_thread = static_cast<pid_t>(syscall(SYS_gettid));
  detect_children_files();
  tree_active = 0;
  int count = 0;
  for_each_child(getpid(), [&](pid_t child) {
    if (count < excluded_capacity) excluded[count++] = child;
  });
  excluded_count = count;
  tree_active = 1;
  take_over_default_signals();
}

void end_command_tree() {
  give_back_default_signals();
  tree_active = 0;
}

int list_command_tree(pid_t* pids, int capacity, bool use_children_files) {
  if (!tree_active || capacity <= 0) return 0;
  const pid_t self = getpid();
  int count = 0;
  // Never 0 or less: kill() would take those for process groups.
  auto add = [&](pid_t pid) {
    if (pid > 0 && count < capacity && !contains(pids, count, pid)) pids[count++] = pid;
  };
  if (use_children_files && detect_children_files()) {
    for_each_child(self, [&](pid_t child) {
      if (!is_excluded(child)) add(child);
    });
    for (int i = 0; i < count; ++i) for_each_child(pids[i], add);
    return count;
  }
  // No children files: passes over every process until one adds nothing; each pass reaches at
  // least one generation further down.
  for (int pass = 0; pass < 64; ++pass) {
    const int before = count;
    for_each_numeric_entry("/proc", [&](pid_t pid) {
      if (contains(pids, count, pid)) return;
      pid_t parent = parent_of(pid);
      if ((parent == self && !is_excluded(pid)) || (parent > 0 && contains(pids, count, parent)))
        add(pid);
    });
    if (count == before) break;
  }
  return count;
}

void list_command_tree(std::vector<TreeMember>& members, bool use_children_files) {
  members.clear();
  if (!tree_active) return;
  const pid_t self = getpid();
  std::unordered_set<pid_t> seen;
  auto add = [&](pid_t pid, pid_t parent) {
    if (pid > 0 && seen.insert(pid).second) members.push_back({pid, parent});
  };
  if (use_children_files && detect_children_files()) {
    for_each_child(self, [&](pid_t child) {
      if (!is_excluded(child)) add(child, self);
    });
    for (size_t i = 0; i < members.size(); ++i) {
      const pid_t parent = members[i].pid;
      for_each_child(parent, [&](pid_t child) { add(child, parent); });
    }
    return;
  }
  for (int pass = 0; pass < 64; ++pass) {
    const size_t before = members.size();
    for_each_numeric_entry("/proc", [&](pid_t pid) {
      if (seen.count(pid)) return;
      pid_t parent = parent_of(pid);
      if ((parent == self && !is_excluded(pid)) || (parent > 0 && seen.count(parent)))
        add(pid, parent);
    });
    if (members.size() == before) break;
  }
}

bool is_command_tree_child(pid_t child) { return tree_active && !is_excluded(child); }

int command_tree_parent_threads(pid_t threads[2]) {
  const pid_t main_thread = getpid();
  threads[0] = main_thread;
  const pid_t starter = starting_thread;
  if (starter <= 0 || starter == main_thread) return 1;
  threads[1] = starter;
  return 2;
}

namespace {

// One round of the signal-safe kill: SIGKILL to every member found alive, breadth first from this
// process's children. The queue of members whose children are still to be read is a fixed
// buffer; a member that finds it full is killed all the same, and its children, orphaned, are
// this process's in the next round. The count of members found alive is returned.
int kill_round() {
  constexpr int queue_capacity = 512;
  pid_t queue[queue_capacity];
  int head = 0;
  int queued = 0;  // from head, wrapping
  int alive = 0;
  auto visit = [&](pid_t pid) {
    StatFields fields;
    if (pid <= 0 || !read_state(pid, fields) || has_ended(fields)) return;
    ++alive;
    kill(pid, SIGKILL);
    if (queued < queue_capacity) queue[(head + queued++) % queue_capacity] = pid;
  };
  const pid_t self = getpid();
  if (detect_children_files()) {
    for_each_child(self, [&](pid_t child) {
      if (!is_excluded(child)) visit(child);
    });
    while (queued > 0) {
      const pid_t parent = queue[head];
      head = (head + 1) % queue_capacity;
      --queued;
      for_each_child(parent, visit);
    }
    return alive;
  }
  pid_t pids[queue_capacity];
  const int count = list_command_tree(pids, queue_capacity, false);
  for (int i = 0; i < count; ++i) visit(pids[i]);
  return alive;
}

struct Refusal {
  std::string name;
  int error = 0;
};

}  // namespace

void kill_command_tree_now() {
  if (!tree_active) return;
  const double give_up_at = monotonic_seconds() + 5.0;
  const timespec pause = {0, 1000 * 1000};
  // Killed members take a moment to become zombies: a round finds them alive until then.
  while (kill_round() > 0 && monotonic_seconds() < give_up_at) nanosleep(&pause, nullptr);
}

std::vector<std::string> stop_command_tree(double grace_seconds) {
  std::vector<TreeMember> members;
  std::unordered_set<pid_t> terminated;
  std::map<pid_t, Refusal> refused;
  const pid_t self = getpid();
  const double kill_at = monotonic_seconds() + grace_seconds;
  // SIGKILL cannot be refused by a process it may be sent to; only one stuck in the kernel can
  // outlast this.
  const double give_up_at = kill_at + 5.0;
  const timespec pause = {0, 5 * 1000 * 1000};
  auto note_refusal = [&](pid_t pid, const std::string& text) {
    if (errno != EPERM || refused.count(pid)) return;
    refused[pid] = {std::string(parse_stat_comm(text.c_str())), errno};
  };
  std::string text;
  for (;;) {
    list_command_tree(members);
    for (const TreeMember& member : members) {
      int status = 0;
      if (member.parent == self) waitpid(member.pid, &status, WNOHANG);
    }
    list_command_tree(members);
    const double now = monotonic_seconds();
    bool waiting = false;  // for a member that can still end
    for (const TreeMember& member : members) {
      StatFields fields;
      if (!read_stat_text(member.pid, text) || !parse_stat_fields(text.c_str(), fields)) continue;
      if (has_ended(fields)) {
        // Ours to reap on the next pass; another's zombie is its parent's to reap.
        if (member.parent == self) waiting = true;
        continue;
      }
      if (now >= kill_at) {
        if (kill(member.pid, SIGKILL) == 0)
          waiting = true;
        else
          note_refusal(member.pid, text);
        continue;
      }
      // Within the grace a member may still end by itself, refusing or not.
      waiting = true;
      if (!terminated.insert(member.pid).second) continue;
      if (kill(member.pid, SIGTERM) != 0) note_refusal(member.pid, text);
      kill(member.pid, SIGCONT);
    }
    if (!waiting || now >= give_up_at) break;
    nanosleep(&pause, nullptr);
  }
  std::vector<std::string> lines;
  for (const auto& [pid, refusal] : refused) {
    StatFields fields;
    if (!read_stat_text(pid, text) || !parse_stat_fields(text.c_str(), fields) ||
        has_ended(fields))
      continue;  // it ended after all
    lines.push_back(format_message("sparkrec: cannot stop process %d (%s): %s",
                                   static_cast<int>(pid), refusal.name.c_str(),
                                   std::strerror(refusal.error)));
  }
  end_command_tree();
  return lines;
}
