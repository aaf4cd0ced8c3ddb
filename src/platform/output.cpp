#include <cerrno>

#include "platform/platform.h"

namespace revori::platform {

StreamResult<void> print(Stream stream, std::string_view text) {
  StreamResult<void> written = write_all_to(stream == Stream::kStdout ? 1 : 2, text);
  // A stream that is not open swallows its output.
  if (!written.ok() && written.error().os_error() == EBADF) return {};
  return written;
}

}  // namespace revori::platform
