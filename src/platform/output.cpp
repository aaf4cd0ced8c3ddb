#include <unistd.h>

#include <cerrno>

#include "platform/platform.h"

namespace revori::platform {

StreamResult<void> print(Stream stream, std::string_view text) {
  const int descriptor = stream == Stream::kStdout ? 1 : 2;
  while (!text.empty()) {
    const ssize_t written = write(descriptor, text.data(), text.size());
    if (written > 0) {
      text.remove_prefix(static_cast<std::size_t>(written));
    } else if (written == 0) {
      return StreamError::fixed(FixedError::kWriteZero);
    } else if (errno == EBADF) {
      return {};  // a stream that is not open swallows its output
    } else if (errno != EINTR) {
      return StreamError::os(errno);
    }
  }
  return {};
}

}  // namespace revori::platform
