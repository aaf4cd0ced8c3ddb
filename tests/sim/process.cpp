/*
 * Starts programs with fork and exec, gathers what they write and how they end, and speaks to a
 * Unix socket as a plain client. run() drains a child's output through pipes until it ends, while
 * Sim leaves its child running, with standard error in a file, and probes the socket until it
 * answers. Both finish through reap(), which turns the wait status into one number and kills at
 * the deadline. Once Sim has collected its process, pid_ is -1 and only the saved status remains.
 * printed() and request_text() work out in-process what revori would print and send.
 */
#include "process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "driver.h"
#include "protocol/protocol.h"

namespace revori::sim::testing {

namespace {

using Clock = std::chrono::steady_clock;

// Never negative, because poll() takes a negative timeout as "wait forever". Fractions are cut
// off: with 0.4 ms left this gives 0, and the caller's loop polls again until the deadline passes.
int remaining_ms(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// Follows the shell's convention: a process ended by SIGTERM (15) gives 143.
int decode_status(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Waits for `pid` until `deadline`; kills it after that. -1 when killed.
int reap(pid_t pid, Clock::time_point deadline) {
  int status = 0;
  while (Clock::now() < deadline) {
    // WNOHANG returns 0 while the child still runs, so the loop can watch the clock; the short
    // sleep keeps it from spinning.
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return decode_status(status);
    std::this_thread::sleep_for(2ms);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  // The blocking wait above collects the killed child so that no zombie stays. Its status is
  // dropped: -1 marks a timeout, where a SIGKILL from elsewhere shows as 137.
  return -1;
}

// In a child about to exec: becomes `user`, or ends with 126.
void become(std::optional<uid_t> user) {
  if (!user) return;
  // The user must change last: once setuid() has given up root, the process may no longer change
  // its groups.
  if (::setgroups(0, nullptr) != 0 || ::setgid(static_cast<gid_t>(*user)) != 0 ||
      ::setuid(*user) != 0) {
    ::_exit(126);
  }
}

[[noreturn]] void exec_child(const std::string& program, const std::vector<std::string>& args,
                             const std::vector<std::string>& env) {
  // The array borrows the strings' own storage, so program and args must stay alive and unchanged
  // until execv() has copied them.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  // putenv() keeps the pointer instead of copying the text; the entries live in the caller's
  // vector, which lasts until the exec. A name already set is replaced, and the rest of the
  // environment is inherited.
  for (const std::string& entry : env) ::putenv(const_cast<char*>(entry.c_str()));
  ::execv(program.c_str(), argv.data());
  ::_exit(127);
}

int connect_to(const std::string& socket) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Leaves room for the terminating zero that the {} above put there: with Linux's 108-byte
  // sun_path, the longest path accepted is 107 bytes.
  if (socket.size() >= sizeof address.sun_path) return -1;
  std::memcpy(address.sun_path, socket.data(), socket.size());
  int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (descriptor < 0) return -1;
  if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(descriptor);
    return -1;
  }
  return descriptor;
}

}  // namespace

// Expects a well-formed reply: it must parse, hold "success", and hold "error" when that is false.
Outcome printed(const std::string& reply) {
  auto parsed = protocol::parse(reply);
  protocol::Value root = parsed.value().root();
  if (root.find("success")->as_boolean()) {
    std::optional<protocol::Value> data = root.find("data");
    // The indented text from the writer revori prints with.
    struct Gathering : protocol::TextSink {
      std::string text;
      bool write(std::string_view block) override {
        text += block;
        return true;
      }
    } sink;
    if (data) (void)protocol::write_indented(*data, sink);
    // A success without data prints nothing at all, not even the newline.
    return {data ? sink.text + "\n" : "", "", 0};
  }
  return {"", "Error: " + std::string(root.find("error")->as_string()) + "\n", 1};
}

std::string request_text(const std::vector<std::string>& args) {
  std::vector<const char*> words = {"revori"};
  for (const std::string& arg : args) words.push_back(arg.c_str());
  auto parsed = cli::parse(cli::build_cli(), words);
  // The parse error is returned as text, so it shows up in the failure message of a test that
  // compares requests.
  if (!parsed.ok()) return "(not parsed) " + parsed.error().text;
  return revori::request_for(parsed.value());
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kiv-sim-test.XXXXXX").string();
  // mkdtemp() replaces the X's in place, so pattern now holds the real path. On failure path_
  // stays empty and the destructor removes nothing.
  if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

TempDir::~TempDir() {
  // Taking an error_code makes remove_all() report failures here instead of throwing out of a
  // destructor.
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

Outcome run(const std::string& program, const std::vector<std::string>& args,
            const std::vector<std::string>& env, std::chrono::milliseconds limit,
            std::optional<uid_t> user) {
  int out[2];
  int err[2];
  // O_CLOEXEC closes these descriptors at the exec, but the copies dup2() makes on 1 and 2 lose
  // the flag and stay open.
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return {};
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, 0);
    become(user);
    exec_child(program, args, env);
  }
  ::close(out[1]);
  ::close(err[1]);
  // The parent's write ends had to be closed first: while one is open, the reads below would never
  // see end of file.
  Outcome outcome;
  Clock::time_point deadline = Clock::now() + limit;
  // Both pipes are watched together; reading one to its end first could leave the child blocked on
  // the other once that is full.
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&outcome.out, &outcome.err};
  int open_pipes = 2;
  while (open_pipes > 0 && Clock::now() < deadline) {
    if (::poll(fds, 2, remaining_ms(deadline)) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      // Tests for any event, since a closed pipe may report POLLHUP without POLLIN; the read then
      // returns 0.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[65536];
      ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        // poll() skips negative descriptors, so the other pipe keeps its index and its sink.
        fds[i].fd = -1;
        --open_pipes;
      }
    }
  }
  for (pollfd& fd : fds) {
    if (fd.fd >= 0) ::close(fd.fd);
  }
  // The same deadline covers reading and ending, so a child that closes its output but lives on is
  // still killed in time.
  outcome.status = reap(pid, deadline);
  return outcome;
}

Sim::Sim(const std::string& runtime_dir, const std::string& socket,
         const std::vector<std::string>& args, const Launch& launch)
    : err_file_(runtime_dir + "/kiv-sim.err") {
  pid_ = ::fork();
  if (pid_ == 0) {
    // Set before the exec, which keeps limits. Soft and hard limit are equal, so an unprivileged
    // program cannot raise its own again.
    if (launch.descriptor_limit > 0) {
      auto most = static_cast<rlim_t>(launch.descriptor_limit);
      rlimit limit{most, most};
      ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    // Opened before become(), so the target user needs no write access to the directory. A later
    // Sim on the same directory empties the file.
    int err = ::open(err_file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(err, 2);
    become(launch.user);
    exec_child(launch.program, args, {"XDG_RUNTIME_DIR=" + runtime_dir});
  }
  // Up to 3000 tries with 10 ms between them, about 30 s. After that ready_ stays false and the
  // process is left running for the destructor.
  for (int attempt = 0; launch.until_listening && attempt < 3000 && !ready_; ++attempt) {
    // A successful probe is a real connection, closed without sending, so kiv-sim meets one silent
    // client before the test's own.
    int descriptor = connect_to(socket);
    if (descriptor >= 0) {
      ::close(descriptor);
      ready_ = true;
    } else {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;  // it gave up, for example on a bad option
        early_status_ = decode_status(status);
        return;
      }
      std::this_thread::sleep_for(10ms);
    }
  }
}

Sim::~Sim() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    // Uses the default limit, so a process that ignores SIGTERM is killed after 30 s.
    wait();
  }
}

int Sim::wait(std::chrono::milliseconds limit) {
  // Calling this again is fine: later calls return the status saved by the first, or by the
  // constructor when the process ended early.
  if (pid_ <= 0) return early_status_;
  early_status_ = reap(pid_, Clock::now() + limit);
  // The system may now give the number to another process, so it must not be signalled again.
  pid_ = -1;
  return early_status_;
}

void Sim::signal(int number) {
  // The guard matters: kill() with -1 would signal every process the test may reach.
  if (pid_ > 0) ::kill(pid_, number);
}

std::string Sim::err() const {
  std::ifstream file(err_file_, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

Client::Client(const std::string& socket) : descriptor_(connect_to(socket)) {}

Client::~Client() { close(); }

void Client::close() {
  if (descriptor_ >= 0) ::close(descriptor_);
  // Makes a second call harmless, as when the destructor follows an explicit close().
  descriptor_ = -1;
}

void Client::shut_down_sending() { ::shutdown(descriptor_, SHUT_WR); }

bool Client::send(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // MSG_NOSIGNAL turns a peer that has hung up into a false result instead of a SIGPIPE that
    // ends the test program. One call may take only part of the bytes, hence the loop.
    ssize_t n = ::send(descriptor_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::optional<std::string> Client::read_all(std::chrono::milliseconds limit) {
  std::string received;
  Clock::time_point deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    pollfd fd{descriptor_, POLLIN, 0};
    if (::poll(&fd, 1, remaining_ms(deadline)) <= 0) continue;
    char buffer[65536];
    ssize_t n = ::recv(descriptor_, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    // An error such as a reset ends the reply just as an orderly close does, keeping what came
    // before.
    if (n <= 0) return received;
    received.append(buffer, static_cast<std::size_t>(n));
  }
  return std::nullopt;
}

std::optional<std::string> round_trip(const std::string& socket, const std::string& bytes,
                                      bool shut_down_sending, std::chrono::milliseconds limit) {
  Client client(socket);
  // Nothing means no connection or a failed send; a peer that closes without answering gives an
  // empty string instead.
  if (!client.connected() || !client.send(bytes)) return std::nullopt;
  if (shut_down_sending) client.shut_down_sending();
  return client.read_all(limit);
}

std::optional<std::string> round_trip_as(uid_t user, const std::string& socket,
                                         const std::string& bytes) {
  // The child writes "+" and the reply, or "-" when there was none.
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(out[0]);
    // Must come before the connect, since on Linux a Unix socket reports the credentials its peer
    // held at that moment.
    become(user);
    std::optional<std::string> reply = round_trip(socket, bytes);
    // The mark tells an empty reply, "+", from none, "-". If become() fails the child writes
    // nothing, which the parent also takes as none.
    std::string message = reply ? "+" + *reply : "-";
    std::size_t done = 0;
    while (done < message.size()) {
      ssize_t n = ::write(out[1], message.data() + done, message.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(out[1]);
  std::string received;
  Clock::time_point deadline = Clock::now() + 10s;
  pollfd fd{out[0], POLLIN, 0};
  while (Clock::now() < deadline) {
    if (::poll(&fd, 1, remaining_ms(deadline)) <= 0) continue;
    char buffer[65536];
    ssize_t n = ::read(out[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    received.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  // Ends a child that is still inside its own 30 s round trip after the parent has stopped
  // reading.
  reap(pid, Clock::now() + 1s);
  if (received.empty() || received[0] != '+') return std::nullopt;
  return received.substr(1);
}

}  // namespace revori::sim::testing
