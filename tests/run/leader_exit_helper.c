/* A process whose main thread ends with pthread_exit while another thread keeps a processor
   busy and holds 64 MB it has written to: its leader reads as a zombie while the process runs on.
   argv[1]: a file that gets the word "ready" once the busy thread has its memory. */
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const char* ready_file;

static void* busy(void* unused) {
  (void)unused;
  size_t size = 64u << 20;
  volatile char* memory = malloc(size);
  if (memory == NULL) exit(3);
  memset((char*)memory, 1, size);
  FILE* ready = fopen(ready_file, "w");
  if (ready == NULL) exit(4);
  fputs("ready", ready);
  fclose(ready);
  for (unsigned long i = 0;; ++i) memory[i % size] += 1;
  return NULL;
}

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  ready_file = argv[1];
  pthread_t thread;
  if (pthread_create(&thread, NULL, busy, NULL) != 0) return 5;
  pthread_exit(NULL);
}
