// json_peer SOCKET FILE: a stand-in window manager for the throughput benchmark. It listens on
// the Unix socket SOCKET and answers every connection the same way: it reads the request line,
// sends the whole of FILE (the reply line with its line feed) with sendfile, and closes. One
// connection at a time; it runs until it is killed.
#include <fcntl.h>
#include <signal.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace {

// Reads until the first line feed or end of stream; the request's content does not matter.
bool read_request_line(int connection) {
  std::array<char, 4096> buffer{};
  for (;;) {
    const ssize_t received = ::recv(connection, buffer.data(), buffer.size(), 0);
    if (received < 0 && errno == EINTR) continue;
    if (received <= 0) return false;
    if (std::memchr(buffer.data(), '\n', static_cast<std::size_t>(received)) != nullptr) {
      return true;
    }
  }
}

void send_file(int connection, int file, std::size_t size) {
  off_t offset = 0;
  while (static_cast<std::size_t>(offset) < size) {
    const ssize_t sent =
        ::sendfile(connection, file, &offset, size - static_cast<std::size_t>(offset));
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return;  // the client went away; the next one gets the whole file again
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s SOCKET FILE\n", argv[0]);
    return 2;
  }
  ::signal(SIGPIPE, SIG_IGN);
  const revori::platform::Descriptor file(::open(argv[2], O_RDONLY | O_CLOEXEC));
  struct stat status {};
  if (!file.is_open() || ::fstat(file.get(), &status) != 0) {
    std::fprintf(stderr, "cannot open file %s: %s\n", argv[2], std::strerror(errno));
    return 1;
  }

  const auto address = revori::platform::unix_address(argv[1]);
  if (!address.ok()) {
    std::fprintf(stderr, "cannot listen on %s: %s\n", argv[1], address.error().text().c_str());
    return 1;
  }
  ::unlink(argv[1]);
  const revori::platform::Descriptor listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listener.is_open() ||
      ::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address.value().address),
             address.value().length) != 0 ||
      ::listen(listener.get(), 16) != 0) {
    std::fprintf(stderr, "cannot listen on %s: %s\n", argv[1], std::strerror(errno));
    return 1;
  }

  for (;;) {
    const revori::platform::Descriptor connection(
        ::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!connection.is_open()) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      std::fprintf(stderr, "accept: %s\n", std::strerror(errno));
      return 1;
    }
    if (read_request_line(connection.get())) {
      send_file(connection.get(), file.get(), static_cast<std::size_t>(status.st_size));
    }
  }
}
