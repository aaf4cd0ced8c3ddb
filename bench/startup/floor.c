/* The floor of a key press: the least a process can do for revori's exchange. It reads
 * XDG_RUNTIME_DIR, connects to kiv.sock there, writes a focus request line, reads one reply
 * line and prints it. Built static and dynamic to show what linking alone costs. */
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

static const char kRequest[] = "{\"args\":{\"direction\":\"left\"},\"command\":\"focus\"}\n";

int main(void) {
  const char* dir = getenv("XDG_RUNTIME_DIR");
  struct sockaddr_un address = {.sun_family = AF_UNIX};
  if (dir == NULL) dir = "/tmp";
  size_t length = strlen(dir);
  if (length + sizeof "/kiv.sock" > sizeof address.sun_path) return 1;
  memcpy(address.sun_path, dir, length);
  memcpy(address.sun_path + length, "/kiv.sock", sizeof "/kiv.sock");

  int connection = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (connection < 0 || connect(connection, (struct sockaddr*)&address, sizeof address) != 0) {
    return 1;
  }
  if (send(connection, kRequest, sizeof kRequest - 1, MSG_NOSIGNAL) != sizeof kRequest - 1) {
    return 1;
  }
  char reply[8192];
  size_t filled = 0;
  for (;;) {
    ssize_t count = recv(connection, reply + filled, sizeof reply - filled, 0);
    if (count <= 0) break;
    filled += (size_t)count;
    if (memchr(reply, '\n', filled) != NULL || filled == sizeof reply) break;
  }
  close(connection);
  return write(1, reply, filled) == (ssize_t)filled ? 0 : 1;
}
