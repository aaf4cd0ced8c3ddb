// A stand-in peer for the leak checks, for the replies kiv-sim never sends: listens on a Unix
// socket, accepts one connection, reads the request line, writes the reply bytes exactly as they
// are in REPLY_FILE, closes and exits.
//
//   reply_peer SOCKET_PATH REPLY_FILE
//
// The socket exists once it has printed "ready" on standard output. Exits with status 1 on any
// failure of its own.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

bool read_file(const char* path, std::string& out) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  char block[4096];
  std::size_t got = 0;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0) out.append(block, got);
  const bool ok = std::ferror(file) == 0;
  std::fclose(file);
  return ok;
}

bool send_all(int descriptor, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = send(descriptor, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string reply;
  if (argc != 3 || !read_file(argv[2], reply)) {
    std::fprintf(stderr, "usage: reply_peer SOCKET_PATH REPLY_FILE\n");
    return 1;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (std::strlen(argv[1]) >= sizeof address.sun_path) return 1;
  std::strcpy(address.sun_path, argv[1]);
  const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 1) != 0) {
    std::perror("reply_peer");
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);

  const int connection = accept(listener, nullptr, nullptr);
  if (connection < 0) return 1;
  // Read the whole request line first, so that the client never meets a reset connection.
  char c = 0;
  while (recv(connection, &c, 1, 0) == 1 && c != '\n') {
  }
  const bool sent = send_all(connection, reply);
  close(connection);
  close(listener);
  unlink(argv[1]);
  return sent ? 0 : 1;
}
