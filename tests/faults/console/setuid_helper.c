/* A member that the user who recorded it can no longer signal: installed setuid root by the
 * test, it makes itself root through and through (real, effective and saved ids), writes its pid
 * to the file named first and stays, for ten minutes at most. With --leave-with-parent it ends
 * as soon as its parent is gone. */
#include <stdio.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 2 || setuid(0) != 0) return 3;
  const int leave = argc > 2 && strcmp(argv[2], "--leave-with-parent") == 0;
  const pid_t parent = getppid();
  FILE* file = fopen(argv[1], "w");
  if (file == NULL) return 4;
  fprintf(file, "%d\n", (int)getpid());
  fclose(file);
  for (int i = 0; i < 60000; ++i) {
    if (leave && getppid() != parent) return 0;
    usleep(10000);
  }
  return 0;
}
