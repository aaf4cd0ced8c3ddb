/*
 * Turns a path into an address, opens a stream socket, binds it and, when asked, listens on it,
 * stopping at the first step that fails.
 */
#include "support/unix_socket.h"

#include <sys/socket.h>

#include <cerrno>

namespace revori::testing {

platform::StreamResult<platform::Descriptor> bound_socket(const std::string& path,
                                                          bool listening) {
  const auto address = platform::unix_address(path);
  if (!address.ok()) return address.error();
  platform::Descriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket.is_open() ||
      ::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address.value().address),
             address.value().length) != 0 ||
      (listening && ::listen(socket.get(), 16) != 0)) {
    // The error is built before the socket goes out of scope, so errno still belongs to the failed
    // call.
    return platform::StreamError::os(errno);
  }
  return socket;
}

}  // namespace revori::testing
