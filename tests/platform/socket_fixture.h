// Small helpers for the platform tests: a listening socket, and the lowest free descriptor.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace revori::platform::testing {

// An AF_UNIX stream socket bound to `path`, listening unless told not to; -1 on failure.
inline int bound_socket(const std::string& path, bool listening = true) {
  const int descriptor = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  if (bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      (listening && listen(descriptor, 8) != 0)) {
    close(descriptor);
    return -1;
  }
  return descriptor;
}

// The lowest free descriptor number: unchanged across a call that closes all it opens.
inline int lowest_free_descriptor() {
  const int probe = dup(0);
  close(probe);
  return probe;
}

}  // namespace revori::platform::testing
