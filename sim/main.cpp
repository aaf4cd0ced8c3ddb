// kiv-sim: a stand-in kiv window manager serving the control socket from an in-memory model.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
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

// Nothing is left to tell when standard error fails.
void put(int descriptor, std::string_view text) {
  (void)revori::platform::write_all_to(descriptor, text);
}

// Many concurrent clients need many descriptors: take all the process may have.
void raise_descriptor_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
}

// Closes every descriptor from 3 up that the caller left open to kiv-sim: one kept by a kiv-sim
// in the background could be the end of a pipe that its caller waits on.
void close_inherited_descriptors() {
  if (::close_range(3, ~0U, 0) == 0) return;
  // Without close_range (Linux before 5.9), one at a time up to the limit.
  rlimit limit{};
  constexpr rlim_t kMost = rlim_t{1} << 20;
  const rlim_t end = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < kMost
                         ? limit.rlim_cur
                         : kMost;
  for (rlim_t descriptor = 3; descriptor < end; ++descriptor) ::close(static_cast<int>(descriptor));
}

// Where the log goes once kiv-sim listens (the line saying where, the --log lines, notices):
// the --log-file, else standard error, except that a kiv-sim in the background keeps its
// caller's standard error only when it is a terminal. -1 for nowhere.
int log_descriptor(std::optional<int> log_file, bool detach) {
  if (log_file) return *log_file;
  if (detach && !revori::platform::is_terminal(STDERR_FILENO)) return -1;
  return STDERR_FILENO;
}

// --detach, once the socket accepts connections: the parent prints the child's process id and
// ends at once without unwinding (its copy of the listener must not remove the socket), with
// status 0, or 1 when the id could not be printed (a write error: the child is then stopped). A stop signal
// that reached the parent meanwhile is passed on to the child, and then ends the parent.
//
// The child goes on in a session of its own holding none of the caller's descriptors but a
// terminal, so that whatever reads the caller's output ends with the parent: standard input and
// output on `null`, standard error on `log` (kept as it is when that is standard error itself)
// or on `null` when `log` is -1. Descriptors 3 and up were closed at start.
void detach(int null, int log, const sigset_t& stop_signals) {
  pid_t child = ::fork();
  if (child < 0) {
    put(STDERR_FILENO, "kiv-sim: cannot detach: " + revori::platform::error_description(errno) + "\n");
    ::_exit(to_int(ExitStatus::kFailure));
  }
  if (child > 0) {
    sigset_t pending;
    sigemptyset(&pending);
    ::sigpending(&pending);
    if (sigismember(&pending, SIGINT) == 1 || sigismember(&pending, SIGTERM) == 1) {
      ::kill(child, SIGTERM);
      ::sigprocmask(SIG_UNBLOCK, &stop_signals, nullptr);  // the signal ends the parent here
    }
    if (!revori::platform::write_all_to(STDOUT_FILENO, std::to_string(child) + "\n").ok()) {
      ::kill(child, SIGTERM);
      ::_exit(to_int(ExitStatus::kFailure));
    }
    ::_exit(to_int(ExitStatus::kSuccess));
  }
  ::setsid();
  ::dup2(null, STDIN_FILENO);
  ::dup2(null, STDOUT_FILENO);
  if (log != STDERR_FILENO) ::dup2(log >= 0 ? log : null, STDERR_FILENO);
  ::close(null);
  if (log > STDERR_FILENO) ::close(log);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace revori;
  using namespace revori::sim;
  // Descriptors 0 to 2 are open from here on (on /dev/null when the caller closed one), so that
  // no file or socket of kiv-sim's takes their place and gets what is meant for them; SIGPIPE
  // is ignored, a client gone before its reply being an error of that send.
  if (!platform::start_up()) std::abort();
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
  if (options.detach) close_inherited_descriptors();

  // Until the socket exists, SIGINT and SIGTERM end kiv-sim as they end any program, even while
  // it waits for a FIFO's other end or reads a huge layout: nothing needs undoing yet. They are
  // restored to that, and let through, whatever the caller set (a shell ignores SIGINT for a
  // command it starts with &).
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  sigprocmask(SIG_UNBLOCK, &stop_signals, nullptr);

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
  std::optional<int> log_file;
  if (options.log_file) {
    int descriptor =
        ::open(options.log_file->c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (descriptor < 0) {
      put(STDERR_FILENO, "kiv-sim: cannot write log " + *options.log_file + ": " +
                             platform::error_description(errno) + "\n");
      return to_int(ExitStatus::kFailure);
    }
    log_file = descriptor;
  }
  int null = -1;
  if (options.detach) {
    null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0) {
      put(STDERR_FILENO,
          "kiv-sim: cannot open /dev/null: " + platform::error_description(errno) + "\n");
      return to_int(ExitStatus::kFailure);
    }
  }

  // From here on SIGINT and SIGTERM arrive through a descriptor, so that the event loop ends
  // normally and the listener removes its socket. One sent to a detached child before the loop
  // starts waits for it there: the child inherits the mask and the descriptor.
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
  if (auto warning = shared_directory_warning(path)) put(STDERR_FILENO, "kiv-sim: " + *warning + "\n");

  const int log = log_descriptor(log_file, options.detach);
  if (log >= 0) put(log, "kiv-sim: listening on " + path + "\n");
  if (options.detach) {
    detach(null, log, stop_signals);
  } else if (log_file) {
    ::dup2(*log_file, STDERR_FILENO);
    ::close(*log_file);
  }

  if (auto served = serve(listener.value(), stop, model, options.server,
                          record ? &*record : nullptr);
      !served.ok()) {
    put(STDERR_FILENO, "kiv-sim: " + served.message() + "\n");
    return to_int(ExitStatus::kFailure);
  }
  return to_int(ExitStatus::kSuccess);
}
