// Small helpers for the platform tests: a temporary directory, and a listening socket in it.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace revori::platform::testing {

// A fresh directory under /tmp, removed with everything in it when the fixture goes.
class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/revori-XXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~TempDir() { std::system(("rm -rf '" + path_ + "'").c_str()); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // A path inside the directory exactly `length` bytes long.
  std::string path_of_length(std::size_t length) const {
    std::string path = path_ + "/";
    path.append(length - path.size(), 'p');
    return path;
  }

 private:
  std::string path_;
};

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
