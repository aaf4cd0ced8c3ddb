// kiv-sim: a stand-in kiv window manager serving the control socket from an in-memory model.
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "sim/listener.h"
#include "sim/model.h"
#include "sim/options.h"
#include "sim/server.h"

namespace {

void put(int descriptor, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(descriptor, text.data(), text.size());
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Many concurrent clients need many descriptors: take all the process may have.
void raise_descriptor_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace revori;
  using namespace revori::sim;
  std::span<const char* const> words(argv, static_cast<std::size_t>(argc));
  Result<Options> parsed = parse_options(words.empty() ? words : words.subspan(1));
  if (!parsed.ok()) {
    put(STDERR_FILENO, parsed.message());
    return to_int(ExitStatus::kUsage);
  }
  Options& options = parsed.value();
  if (options.help) {
    put(STDOUT_FILENO, help_text());
    return to_int(ExitStatus::kSuccess);
  }

  // SIGINT and SIGTERM arrive through a descriptor, so the event loop ends normally and the
  // listener removes its socket.
  std::signal(SIGPIPE, SIG_IGN);
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  sigprocmask(SIG_BLOCK, &stop_signals, nullptr);
  int stop = ::signalfd(-1, &stop_signals, SFD_CLOEXEC | SFD_NONBLOCK);
  if (stop < 0) {
    put(STDERR_FILENO, "kiv-sim: cannot receive signals\n");
    return to_int(ExitStatus::kFailure);
  }

  std::string path = options.socket
                         ? *options.socket
                         : platform::socket_path(platform::environment("XDG_RUNTIME_DIR"));
  Result<Listener> listener = Listener::open(path);
  if (!listener.ok()) {
    put(STDERR_FILENO, "kiv-sim: " + listener.message() + "\n");
    return to_int(ExitStatus::kFailure);
  }
  raise_descriptor_limit();
  Model model(options.windows);
  put(STDERR_FILENO, "kiv-sim: listening on " + path + "\n");
  if (auto served = serve(listener.value(), stop, model, options.server); !served.ok()) {
    put(STDERR_FILENO, "kiv-sim: " + served.message() + "\n");
    return to_int(ExitStatus::kFailure);
  }
  return to_int(ExitStatus::kSuccess);
}
