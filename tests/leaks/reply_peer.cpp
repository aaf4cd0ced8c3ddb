// A stand-in peer for the leak checks, for the replies kiv-sim never sends: listens on a Unix
// socket, accepts one connection, reads the request line, writes the reply bytes exactly as they
// are in REPLY_FILE, closes and exits.
//
//   reply_peer SOCKET_PATH REPLY_FILE
//
// The socket exists once it has printed "ready" on standard output. Exits with status 1 on any
// failure of its own.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/platform.h"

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
  const auto address = revori::platform::unix_address(argv[1]);
  if (!address.ok()) return 1;
  const revori::platform::Descriptor listener(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listener.is_open() ||
      bind(listener.get(), reinterpret_cast<const sockaddr*>(&address.value().address),
           address.value().length) != 0 ||
      listen(listener.get(), 1) != 0) {
    std::perror("reply_peer");
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);

  bool sent = false;
  {
    const revori::platform::Descriptor connection(accept(listener.get(), nullptr, nullptr));
    if (!connection.is_open()) return 1;
    // Read the whole request line first, so that the client never meets a reset connection.
    char c = 0;
    while (recv(connection.get(), &c, 1, 0) == 1 && c != '\n') {
    }
    sent = send_all(connection.get(), reply);
  }
  unlink(argv[1]);
  return sent ? 0 : 1;
}
