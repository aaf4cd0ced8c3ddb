// kiv-sim: a stand-in kiv window manager serving the control socket from an in-memory model.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "sim/layout.h"
#include "sim/listener.h"
#include "sim/model.h"
#include "sim/options.h"
#include "sim/record.h"
#include "sim/server.h"

namespace {

using revori::ExitStatus;

void put(int descriptor, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(descriptor, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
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

// Whether standard error is the very pipe or socket standard output is, as in
// `pid=$(kiv-sim --detach 2>&1)`.
bool stderr_shares_stdout_pipe() {
  struct stat out {};
  struct stat err {};
  if (::fstat(STDOUT_FILENO, &out) != 0 || ::fstat(STDERR_FILENO, &err) != 0) return false;
  bool pipe = S_ISFIFO(out.st_mode) || S_ISSOCK(out.st_mode);
  return pipe && out.st_dev == err.st_dev && out.st_ino == err.st_ino;
}

// --detach, once the socket accepts connections: the parent prints the child's process id and
// ends at once without unwinding (its copy of the listener must not remove the socket), with
// status 0, or 1 when the id could not be printed (the child is then stopped). The child goes
// on in a session of its own with standard input and output on /dev/null, so that a $(...)
// capture of the parent's output ends with the parent; standard error stays for the log and
// warnings, unless it is the captured pipe itself.
void detach() {
  pid_t child = ::fork();
  if (child < 0) {
    put(STDERR_FILENO, std::string("kiv-sim: cannot detach: ") + std::strerror(errno) + "\n");
    ::_exit(to_int(ExitStatus::kFailure));
  }
  if (child > 0) {
    std::string line = std::to_string(child) + "\n";
    if (::write(STDOUT_FILENO, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
      ::kill(child, SIGTERM);
      ::_exit(to_int(ExitStatus::kFailure));
    }
    ::_exit(to_int(ExitStatus::kSuccess));
  }
  ::setsid();
  int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null < 0) return;
  if (stderr_shares_stdout_pipe()) ::dup2(null, STDERR_FILENO);
  ::dup2(null, STDIN_FILENO);
  ::dup2(null, STDOUT_FILENO);
  ::close(null);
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
  // listener removes its socket. They are blocked from here on, so that one sent to a detached
  // child before its descriptor exists waits for it.
  std::signal(SIGPIPE, SIG_IGN);
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  sigprocmask(SIG_BLOCK, &stop_signals, nullptr);

  // A bad layout file is a mistake in what kiv-sim was asked to do, like a bad option.
  Result<Model> made =
      options.layout ? load_layout(*options.layout) : Result<Model>(Model(options.windows));
  if (!made.ok()) {
    put(STDERR_FILENO, "kiv-sim: " + made.message() + "\n");
    return to_int(ExitStatus::kUsage);
  }
  Model& model = made.value();

  std::optional<Record> record;
  if (options.record) {
    Result<Record> opened = Record::open(*options.record);
    if (!opened.ok()) {
      put(STDERR_FILENO, "kiv-sim: " + opened.message() + "\n");
      return to_int(ExitStatus::kFailure);
    }
    record.emplace(std::move(opened).value());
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
  if (auto warning = shared_directory_warning(path)) put(STDERR_FILENO, "kiv-sim: " + *warning + "\n");
  put(STDERR_FILENO, "kiv-sim: listening on " + path + "\n");
  if (options.detach) detach();

  int stop = ::signalfd(-1, &stop_signals, SFD_CLOEXEC | SFD_NONBLOCK);
  if (stop < 0) {
    put(STDERR_FILENO, "kiv-sim: cannot receive signals\n");
    return to_int(ExitStatus::kFailure);
  }
  if (auto served = serve(listener.value(), stop, model, options.server,
                          record ? &*record : nullptr);
      !served.ok()) {
    put(STDERR_FILENO, "kiv-sim: " + served.message() + "\n");
    return to_int(ExitStatus::kFailure);
  }
  return to_int(ExitStatus::kSuccess);
}
