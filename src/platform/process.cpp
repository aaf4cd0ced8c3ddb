#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "base/utf8.h"
#include "platform/platform.h"

namespace revori::platform {
namespace {

constexpr int kStandardDescriptors = 3;

bool is_closed(int descriptor) { return fcntl(descriptor, F_GETFD) == -1 && errno == EBADF; }

// Fills the lowest free descriptor, which is `descriptor` when every lower one is open.
bool open_on_dev_null(int descriptor) { return open("/dev/null", O_RDWR) == descriptor; }

}  // namespace

bool start_up() {
  // Every write then reports a vanished reader as EPIPE instead of killing the process.
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, nullptr);

  for (int descriptor = 0; descriptor < kStandardDescriptors; ++descriptor) {
    if (is_closed(descriptor) && !open_on_dev_null(descriptor)) return false;
  }
  return true;
}

std::optional<std::string_view> environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string_view(value);
}

bool is_terminal(int descriptor) { return isatty(descriptor) == 1; }

void exit_process(ExitStatus status) { std::exit(to_int(status)); }

std::string socket_path(std::optional<std::string_view> runtime_dir) {
  if (!runtime_dir || !utf8::is_valid(*runtime_dir)) return "/tmp/kiv.sock";
  std::string path(*runtime_dir);
  if (!path.empty() && path.back() != '/') path += '/';
  path += "kiv.sock";
  return path;
}

}  // namespace revori::platform
