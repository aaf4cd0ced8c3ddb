#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "platform/platform.h"

namespace revori::platform {

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
  if (this != &other) {
    close();
    descriptor_ = std::exchange(other.descriptor_, -1);
  }
  return *this;
}

void Descriptor::close() {
  if (descriptor_ >= 0) ::close(descriptor_);
  descriptor_ = -1;
}

StreamResult<UnixAddress> unix_address(std::string_view path) {
  // The path field holds the bytes and a terminating NUL; a leading NUL would name an abstract
  // socket, which the NUL check rules out with the rest.
  UnixAddress result = {};
  result.address.sun_family = AF_UNIX;
  if (path.find('\0') != std::string_view::npos) {
    return StreamError::fixed(FixedError::kInteriorNul);
  }
  if (path.size() >= sizeof result.address.sun_path) {
    return StreamError::fixed(FixedError::kPathTooLong);
  }
  std::memcpy(result.address.sun_path, path.data(), path.size());
  result.length = offsetof(sockaddr_un, sun_path);
  if (!path.empty()) result.length += static_cast<socklen_t>(path.size() + 1);
  return result;
}

StreamResult<void> write_all_to(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(descriptor, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    } else if (written == 0) {
      return StreamError::fixed(FixedError::kWriteZero);
    } else if (errno != EINTR) {
      return StreamError::os(errno);
    }
  }
  return {};
}

}  // namespace revori::platform
