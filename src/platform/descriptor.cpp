#include <unistd.h>

#include <cerrno>

#include "platform/platform.h"

namespace revori::platform {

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
