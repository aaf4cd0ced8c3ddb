#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/platform.h"

namespace revori::platform {
namespace {

int descriptor_of(StandardStream stream) { return stream == StandardStream::kStdout ? 1 : 2; }

std::string_view name_of(StandardStream stream) {
  return stream == StandardStream::kStdout ? "stdout" : "stderr";
}

}  // namespace

StreamResult<void> print(StandardStream stream, std::string_view text) {
  const int descriptor = descriptor_of(stream);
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

void exit_print_failure(StandardStream stream, const StreamError& error) {
  std::string report = "revori: internal failure in thread 'main' while printing to ";
  report += name_of(stream);
  report += ":\nfailed printing to ";
  report += name_of(stream);
  report += ": ";
  report += error.text();
  report +=
      "\nnote: for a backtrace, run it under gdb with a breakpoint on _exit: "
      "gdb -ex 'break _exit' -ex run -ex bt --args revori ...\n";
  // Nothing is left to tell if standard error fails as well.
  (void)print(StandardStream::kStderr, report);
  _exit(to_int(ExitStatus::kInternal));
}

}  // namespace revori::platform
