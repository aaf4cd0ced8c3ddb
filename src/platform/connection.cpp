#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "platform/platform.h"

namespace revori::platform {

StreamResult<Connection> connect_unix(std::string_view path) {
  Connection connection(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!connection.is_open()) return StreamError::os(errno);
  const auto address = unix_address(path);
  if (!address.ok()) return address.error();

  // Connected once: an interrupted connect goes on in the background, and calling again would
  // only report EALREADY, so the interruption is reported as it is.
  if (connect(connection.get(), reinterpret_cast<const sockaddr*>(&address.value().address),
              address.value().length) != 0) {
    return StreamError::os(errno);
  }

  // The kernel keeps the credentials of the process that listens.
  ucred peer = {};
  socklen_t size = sizeof peer;
  if (getsockopt(connection.get(), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) {
    return StreamError::os(errno);
  }
  const uid_t ours = geteuid();
  if (peer.uid != ours && peer.uid != 0) return StreamError::foreign_peer(peer.uid);
  return connection;
}

StreamResult<void> write_all(const Connection& connection, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = send(connection.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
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
