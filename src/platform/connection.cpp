#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "platform/platform.h"

namespace revori::platform {

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    close();
    descriptor_ = std::exchange(other.descriptor_, -1);
  }
  return *this;
}

void Connection::close() {
  if (descriptor_ >= 0) ::close(descriptor_);
  descriptor_ = -1;
}

StreamResult<Connection> connect_unix(std::string_view path) {
  Connection connection(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (connection.descriptor() < 0) return StreamError::os(errno);

  // The path field holds the bytes and a terminating NUL; a leading NUL would name an abstract
  // socket, which the NUL check rules out with the rest.
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  if (path.find('\0') != std::string_view::npos) {
    return StreamError::fixed(FixedError::kInteriorNul);
  }
  if (path.size() >= sizeof address.sun_path) return StreamError::fixed(FixedError::kPathTooLong);
  std::memcpy(address.sun_path, path.data(), path.size());
  socklen_t length = offsetof(sockaddr_un, sun_path);
  if (!path.empty()) length += static_cast<socklen_t>(path.size() + 1);

  // Connected once: an interrupted connect goes on in the background, and calling again would
  // only report EALREADY, so the interruption is reported as it is.
  if (connect(connection.descriptor(), reinterpret_cast<const sockaddr*>(&address), length) != 0) {
    return StreamError::os(errno);
  }

  // The kernel keeps the credentials of the process that listens.
  ucred peer = {};
  socklen_t size = sizeof peer;
  if (getsockopt(connection.descriptor(), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) {
    return StreamError::os(errno);
  }
  const uid_t ours = geteuid();
  if (peer.uid != ours && peer.uid != 0) return StreamError::foreign_peer(peer.uid);
  return connection;
}

StreamResult<void> write_all(const Connection& connection, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = send(connection.descriptor(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    } else if (sent == 0) {
      return StreamError::fixed(FixedError::kWriteZero);
    } else if (errno != EINTR) {
      return StreamError::os(errno);
    }
  }
  return {};
}

}  // namespace revori::platform
