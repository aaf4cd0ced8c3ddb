// kiv-sim: a stand-in kiv window manager serving the control socket from an in-memory model.
// Reads as a script: every step that can fail ends the run with one message and one status,
// which main alone prints and returns.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "sim/journal.h"
#include "sim/layout.h"
#include "sim/line_file.h"
#include "sim/listener.h"
#include "sim/model.h"
#include "sim/options.h"
#include "sim/record.h"
#include "sim/send.h"
#include "sim/server.h"

namespace {

using revori::ExitStatus;
using revori::platform::Descriptor;

// How a run ends: what goes to standard output and standard error, and the status. A detached
// parent also names the child, whose id is its output and which is stopped if that cannot be
// printed.
struct Ending {
  ExitStatus status = ExitStatus::kSuccess;
  std::string out;
  std::string err;
  pid_t detached_child = 0;
};

Ending failed(ExitStatus status, std::string message) {
  return {status, "", "kiv-sim: " + message + "\n", 0};
}

// The one way kiv-sim writes to standard output or error. Nothing is left to tell when
// standard error fails.
void put(int descriptor, std::string_view text) {
  if (!text.empty()) (void)revori::platform::write_all_to(descriptor, text);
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

// A descriptor that becomes readable when process `pid` ends.
std::optional<Descriptor> watch_process(int pid) {
  Descriptor watched(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  if (!watched.is_open()) return std::nullopt;
  return watched;
}

// Where the log goes once kiv-sim listens (the line saying where, the --log lines, notices):
// the --log-file, else standard error, except that a kiv-sim in the background keeps its
// caller's standard error only when it is a terminal; nowhere then.
revori::sim::LineFile log_file(std::optional<revori::sim::LineFile> named, bool detach) {
  if (named) return std::move(*named);
  if (detach && !revori::platform::is_terminal(STDERR_FILENO)) return {};
  return revori::sim::LineFile::standard_error();
}

// Opens a --record or --log-file FILE as kiv-sim's own; `what` names it in the failure.
template <class Opened, class Open>
std::optional<Ending> open_own(const std::optional<std::string>& path, std::optional<Opened>& into,
                               Open open) {
  if (!path) return std::nullopt;
  bool refused = false;
  revori::Result<Opened> opened = open(*path, refused);
  if (!opened.ok()) {
    return failed(refused ? ExitStatus::kUsage : ExitStatus::kFailure, opened.message());
  }
  into.emplace(std::move(opened).value());
  return std::nullopt;
}

// --detach, once the socket accepts connections: the parent gives the socket up to the child
// and ends, naming the child. A stop signal that reached the parent meanwhile is passed on to the
// child, and then ends the parent.
//
// The child goes on in a session of its own holding none of the caller's descriptors but a
// terminal, so that whatever reads the caller's output ends with the parent: standard input and
// output on `null`, standard error on the log's descriptor (kept as it is when the log is
// standard error itself) or on `null` when there is no log. Descriptors 3 and up were closed
// at start.
std::optional<Ending> detach(const Descriptor& null, const revori::sim::LineFile& log,
                             bool log_is_standard_error, revori::sim::Listener& listener,
                             const sigset_t& stop_signals) {
  pid_t child = ::fork();
  if (child < 0) {
    return failed(ExitStatus::kFailure,
                  "cannot detach: " + revori::platform::error_description(errno));
  }
  if (child > 0) {
    listener.abandon();
    sigset_t pending;
    sigemptyset(&pending);
    ::sigpending(&pending);
    if (sigismember(&pending, SIGINT) == 1 || sigismember(&pending, SIGTERM) == 1) {
      ::kill(child, SIGTERM);
      ::sigprocmask(SIG_UNBLOCK, &stop_signals, nullptr);  // the signal ends the parent here
    }
    return Ending{ExitStatus::kSuccess, std::to_string(child) + "\n", "", child};
  }
  ::setsid();
  ::dup2(null.get(), STDIN_FILENO);
  ::dup2(null.get(), STDOUT_FILENO);
  if (!log_is_standard_error) {
    ::dup2(log.descriptor() >= 0 ? log.descriptor() : null.get(), STDERR_FILENO);
  }
  return std::nullopt;
}

Ending run(std::span<const char* const> words) {
  using namespace revori;
  using namespace revori::sim;
  Result<Options> parsed = parse_options(words.empty() ? words : words.subspan(1));
  if (!parsed.ok()) return {ExitStatus::kUsage, "", parsed.message(), 0};
  Options& options = parsed.value();
  if (options.help) return {ExitStatus::kSuccess, help_text(), "", 0};
  if (options.send) {
    Result<std::string> printed = send_to_kiv_sim(
        options.socket ? *options.socket
                       : platform::socket_path(platform::environment("XDG_RUNTIME_DIR")),
        *options.send);
    if (!printed.ok()) return failed(ExitStatus::kFailure, printed.message());
    return {ExitStatus::kSuccess, std::move(printed).value(), "", 0};
  }
  if (options.detach) close_inherited_descriptors();

  // Until the socket exists, SIGINT and SIGTERM end kiv-sim as they end any program, even while
  // it reads a huge layout: nothing needs undoing yet. They are restored to that, and let
  // through, whatever the caller set (a shell ignores SIGINT for a command it starts with &).
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  sigprocmask(SIG_UNBLOCK, &stop_signals, nullptr);

  std::optional<Descriptor> process_ended;
  if (options.exit_with) {
    process_ended = watch_process(*options.exit_with);
    if (!process_ended) {
      return failed(ExitStatus::kUsage, "cannot exit with process " +
                                            std::to_string(*options.exit_with) + ": " +
                                            platform::error_description(errno));
    }
  }

  // A bad layout file is a mistake in what kiv-sim was asked to do, like a bad option.
  Result<Model> made =
      options.layout ? load_layout(*options.layout) : Result<Model>(Model(options.windows));
  if (!made.ok()) return failed(ExitStatus::kUsage, made.message());
  Model& model = made.value();

  std::optional<Record> record;
  if (auto ending = open_own(options.record, record, Record::open)) return *ending;
  std::optional<LineFile> named_log;
  if (auto ending = open_own(options.log_file, named_log,
                             [](const std::string& path, bool& refused) -> Result<LineFile> {
                               Result<LineFile> opened = LineFile::open(path, refused);
                               if (opened.ok()) return opened;
                               return Failure{"cannot write log " + path + ": " + opened.message()};
                             })) {
    return *ending;
  }
  Descriptor null;
  if (options.detach) {
    null = Descriptor(::open("/dev/null", O_RDWR | O_CLOEXEC));
    if (!null.is_open()) {
      return failed(ExitStatus::kFailure,
                    "cannot open /dev/null: " + platform::error_description(errno));
    }
  }

  // From here on SIGINT and SIGTERM arrive through a descriptor, so that the event loop ends
  // normally and the listener removes its socket. One sent to a detached child before the loop
  // starts waits for it there: the child inherits the mask and the descriptor.
  sigprocmask(SIG_BLOCK, &stop_signals, nullptr);
  Descriptor stop(::signalfd(-1, &stop_signals, SFD_CLOEXEC | SFD_NONBLOCK));
  if (!stop.is_open()) return failed(ExitStatus::kFailure, "cannot receive signals");

  std::string path = options.socket
                         ? *options.socket
                         : platform::socket_path(platform::environment("XDG_RUNTIME_DIR"));
  Result<Listener> listener = Listener::open(path);
  if (!listener.ok()) return failed(ExitStatus::kFailure, listener.message());
  raise_descriptor_limit();

  const bool log_named = named_log.has_value();
  Journal journal(log_file(std::move(named_log), options.detach), options.server.log,
                  std::move(record));
  StopWhen stop_when{stop.get(), process_ended ? process_ended->get() : -1,
                     options.exit_with.value_or(0)};
  Result<Server> server =
      Server::open(listener.value(), stop_when, model, options.server, journal);
  if (!server.ok()) return failed(ExitStatus::kFailure, server.message());
  if (auto warning = shared_directory_warning(path)) put(STDERR_FILENO, "kiv-sim: " + *warning + "\n");

  journal.notice("kiv-sim: listening on " + path);
  if (options.detach) {
    const bool log_is_standard_error = !log_named && journal.log().descriptor() >= 0;
    if (auto parent = detach(null, journal.log(), log_is_standard_error, listener.value(),
                             stop_signals)) {
      return *parent;
    }
  } else if (log_named) {
    // What else reaches standard error, such as a failure of the event loop, goes to the log.
    ::dup2(journal.log().descriptor(), STDERR_FILENO);
  }
  null.close();

  if (auto served = server.value().run(); !served.ok()) {
    return failed(ExitStatus::kFailure, served.message());
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  // Descriptors 0 to 2 are open from here on (on /dev/null when the caller closed one), so that
  // no file or socket of kiv-sim's takes their place and gets what is meant for them; SIGPIPE
  // is ignored, a client gone before its reply being an error of that send. Past a file-size
  // limit a write fails with EFBIG instead of ending the process: the record and the log leave
  // the line out.
  if (!revori::platform::start_up()) return to_int(ExitStatus::kFailure);
  std::signal(SIGXFSZ, SIG_IGN);
  Ending ending = run(std::span<const char* const>(argv, static_cast<std::size_t>(argc)));
  if (ending.detached_child != 0) {
    // The caller learns the child's id or that it failed, never neither.
    if (auto printed = revori::platform::write_all_to(STDOUT_FILENO, ending.out); !printed.ok()) {
      ::kill(ending.detached_child, SIGTERM);
      ending = {ExitStatus::kFailure, "",
                "kiv-sim: cannot print the process id of the kiv-sim in the background: " +
                    (printed.error().is_os()
                         ? revori::platform::error_description(printed.error().os_error())
                         : printed.error().text()) +
                    "; it was stopped\n",
                0};
    }
  } else {
    put(STDOUT_FILENO, ending.out);
  }
  put(STDERR_FILENO, ending.err);
  return to_int(ending.status);
}
