/* A process whose main thread ends with pthread_exit while another thread keeps a processor
   busy and holds 64 MB it has written to: its leader reads as a zombie while the process runs on.
   argv[1]: a file that gets the word "ready" once the busy thread has its memory and the leader
   has ended.
   argv[2], argv[3] (optional): the seconds the busy thread works on after that, and a file that
   gets the process's CPU seconds then, just before it exits (while it still holds its memory). */
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static const char* ready_file;
static double work_seconds = -1; /* forever */
static const char* end_file;

static double seconds_of(clockid_t clock) {
  struct timespec now;
  clock_gettime(clock, &now);
  return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

/* The state of the process's leader, from /proc/self/stat; '?' when unreadable. */
static char leader_state(void) {
  char text[1024];
  FILE* stat = fopen("/proc/self/stat", "r");
  if (stat == NULL) return '?';
  size_t length = fread(text, 1, sizeof text - 1, stat);
  fclose(stat);
  text[length] = '\0';
  const char* name_end = strrchr(text, ')');
  return name_end != NULL && name_end[1] == ' ' ? name_end[2] : '?';
}

static void* busy(void* unused) {
  (void)unused;
  size_t size = 64u << 20;
  volatile char* memory = malloc(size);
  if (memory == NULL) exit(3);
  memset((char*)memory, 1, size);
  const struct timespec pause = {0, 1000000};
  while (leader_state() != 'Z') nanosleep(&pause, NULL);
  FILE* ready = fopen(ready_file, "w");
  if (ready == NULL) exit(4);
  fputs("ready", ready);
  fclose(ready);
  const double end_at = seconds_of(CLOCK_MONOTONIC) + work_seconds;
  for (unsigned long i = 0;; ++i) {
    memory[i % size] += 1;
    if (work_seconds >= 0 && i % 65536 == 0 && seconds_of(CLOCK_MONOTONIC) >= end_at) break;
  }
  FILE* end = fopen(end_file, "w");
  if (end == NULL) exit(6);
  fprintf(end, "%.6f\n", seconds_of(CLOCK_PROCESS_CPUTIME_ID));
  fclose(end);
  exit(0);
}

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4) return 2;
  ready_file = argv[1];
  if (argc == 4) {
    work_seconds = atof(argv[2]);
    end_file = argv[3];
  }
  pthread_t thread;
  if (pthread_create(&thread, NULL, busy, NULL) != 0) return 5;
  pthread_exit(NULL);
}
