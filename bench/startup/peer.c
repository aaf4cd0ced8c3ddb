#define _GNU_SOURCE
/* A stand-in kiv that answers as fast as it can: for each connection it reads up to the first
 * line feed, answers {"success":true} and closes. Serves until killed. */
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

static const char kReply[] = "{\"success\":true}\n";

int main(int argc, char** argv) {
  struct sockaddr_un address = {.sun_family = AF_UNIX};
  if (argc != 2 || strlen(argv[1]) >= sizeof address.sun_path) {
    fprintf(stderr, "usage: startup_peer SOCKET\n");
    return 2;
  }
  strcpy(address.sun_path, argv[1]);
  int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0 || bind(listener, (struct sockaddr*)&address, sizeof address) != 0 ||
      listen(listener, 64) != 0) {
    perror("startup_peer");
    return 1;
  }
  for (;;) {
    int connection = accept4(listener, NULL, NULL, SOCK_CLOEXEC);
    if (connection < 0) continue;
    char request[4096];
    for (;;) {
      ssize_t count = recv(connection, request, sizeof request, 0);
      if (count <= 0 || memchr(request, '\n', (size_t)count) != NULL) break;
    }
    (void)send(connection, kReply, sizeof kReply - 1, MSG_NOSIGNAL);
    close(connection);
  }
}
