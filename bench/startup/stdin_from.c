/* stdin_from FILE PROGRAM ARGS...: runs PROGRAM with FILE as its standard input. hyperfine
 * 1.15 gives commands an empty standard input and has no option to feed one, so netcat, which
 * takes its request from standard input, is measured through this launcher; its own cost is
 * measured by running /bin/true through it. */
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: stdin_from FILE PROGRAM [ARGS...]\n");
    return 2;
  }
  int input = open(argv[1], O_RDONLY);
  if (input < 0 || dup2(input, 0) != 0) return 127;
  close(input);
  execv(argv[2], argv + 2);
  return 127;
}
