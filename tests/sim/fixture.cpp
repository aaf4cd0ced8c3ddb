/*
 * Starts kiv-sim as a background process, exchanges raw bytes with its Unix socket, and computes
 * the requests and output that tests compare against. A `Sim` probes the socket until a connection
 * succeeds; each `Client` then owns one connection, on which `send` comes first and `read_all`
 * collects the reply up to end of stream. The round-trip helpers wrap that sequence, one of them
 * in a forked child that passes the reply back through a pipe. Waits count down to a steady-clock
 * deadline.
 */
#include "fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <thread>

#include "driver.h"
#include "protocol/protocol.h"

namespace revori::sim::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0 because `poll` takes a negative timeout as no limit at all.
int remaining_ms(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// A plain connection, without revori's check of who listens: kiv-sim may run as another user.
platform::Descriptor connect_to(const std::string& socket) {
  const auto address = platform::unix_address(socket);
  if (!address.ok()) return {};
  platform::Descriptor descriptor(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (descriptor.is_open() &&
      ::connect(descriptor.get(), reinterpret_cast<const sockaddr*>(&address.value().address),
                address.value().length) != 0) {
    // A closed descriptor is how callers learn of the failure, through `is_open()`.
    descriptor.close();
  }
  return descriptor;
}

revori::testing::Launch kiv_sim_launch(const std::string& runtime_dir,
                                       const std::vector<std::string>& args, const SimStart& start,
                                       const std::string& err_file) {
  revori::testing::Launch launch =
      revori::testing::command(start.program, args, {"XDG_RUNTIME_DIR=" + runtime_dir});
  launch.user = start.user;
  launch.descriptor_limit = start.descriptor_limit;
  launch.stdout_mode = revori::testing::Output::kDiscarded;
  launch.stderr_mode = revori::testing::Output::kFile;
  launch.stderr_file = err_file;
  return launch;
}

}  // namespace

// The reply must parse and hold `success`, plus `error` when that is false, since they are used
// unchecked. `{"success":true}` gives empty output and status 0; `{"success":false,"error":"x"}`
// gives "Error: x" on standard error and status 1.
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
    return {data ? sink.text + "\n" : "", "", 0};
  }
  return {"", "Error: " + std::string(root.find("error")->as_string()) + "\n", 1};
}

// A parse failure comes back as marked text, so a test comparing requests fails with the reason in
// view.
std::string request_text(const std::vector<std::string>& args) {
  std::vector<const char*> words = {"revori"};
  for (const std::string& arg : args) words.push_back(arg.c_str());
  auto parsed = cli::parse(cli::build_cli(), words);
  if (!parsed.ok()) return "(not parsed) " + parsed.error().text;
  return revori::request_for(parsed.value());
}

// `err_file_` is declared before `process_` and so is set first; the launch reads it.
Sim::Sim(const std::string& runtime_dir, const std::string& socket,
         const std::vector<std::string>& args, const SimStart& start)
    : err_file_(runtime_dir + "/kiv-sim.err"),
      process_(kiv_sim_launch(runtime_dir, args, start, err_file_)) {
  // Up to 30 s: a busy machine may take seconds to start it.
  for (int attempt = 0; start.until_listening && attempt < 3000 && !ready_; ++attempt) {
    // Each probe is a real connection, closed at once without sending anything.
    if (connect_to(socket).is_open()) {
      ready_ = true;
    } else if (process_.ended()) {
      return;  // it gave up, for example on a bad option
    } else {
      std::this_thread::sleep_for(10ms);
    }
  }
}

Sim::~Sim() {
  // After a test has waited for the process, the pid is -1 and nothing is left to signal.
  if (process_.pid() > 0) {
    process_.signal(SIGTERM);
    process_.wait(30s);
  }
}

std::string Sim::err() const {
  std::ifstream file(err_file_, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

Client::Client(const std::string& socket) : descriptor_(connect_to(socket)) {}

void Client::shut_down_sending() { ::shutdown(descriptor_.get(), SHUT_WR); }

bool Client::send(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // Without MSG_NOSIGNAL, a peer that has already closed would end the test process with
    // SIGPIPE; this way `send` returns false.
    ssize_t n =
        ::send(descriptor_.get(), bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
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
    pollfd fd{descriptor_.get(), POLLIN, 0};
    // A timeout or an interrupted poll goes back to the clock check, which alone decides when to
    // give up.
    if (::poll(&fd, 1, remaining_ms(deadline)) <= 0) continue;
    char buffer[65536];
    ssize_t n = ::recv(descriptor_.get(), buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    // An error such as a reset counts as the end too, and keeps what had arrived.
    if (n <= 0) return received;
    received.append(buffer, static_cast<std::size_t>(n));
  }
  return std::nullopt;
}

std::optional<std::string> round_trip(const std::string& socket, const std::string& bytes,
                                      bool shut_down_sending, std::chrono::milliseconds limit) {
  Client client(socket);
  if (!client.connected() || !client.send(bytes)) return std::nullopt;
  if (shut_down_sending) client.shut_down_sending();
  return client.read_all(limit);
}

std::optional<std::string> round_trip_as(uid_t user, const std::string& socket,
                                         const std::string& bytes) {
  // The child writes "+" and the reply, or "-" when there was none.
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
  platform::Descriptor reading(out[0]);
  platform::Descriptor writing(out[1]);
  pid_t pid = ::fork();
  if (pid == 0) {
    reading.close();
    // Leaving without writing gives the parent an empty pipe, which it reports as no reply.
    if (!revori::testing::become_user(user)) ::_exit(126);
    std::optional<std::string> reply = round_trip(socket, bytes);
    // The mark tells an empty reply, "+", from none, "-".
    std::string message = reply ? "+" + *reply : "-";
    std::size_t done = 0;
    while (done < message.size()) {
      ssize_t n = ::write(writing.get(), message.data() + done, message.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  // While the parent held its own writing end, the read below would never see end of stream.
  writing.close();
  std::string received;
  Clock::time_point deadline = Clock::now() + 10s;
  pollfd fd{reading.get(), POLLIN, 0};
  while (Clock::now() < deadline) {
    if (::poll(&fd, 1, remaining_ms(deadline)) <= 0) continue;
    char buffer[65536];
    ssize_t n = ::read(reading.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    received.append(buffer, static_cast<std::size_t>(n));
  }
  // Closed before the wait, so that a child still writing fails instead of blocking on a full
  // pipe.
  reading.close();
  revori::testing::wait_for(pid, 1s);
  if (received.empty() || received[0] != '+') return std::nullopt;
  return received.substr(1);
}

}  // namespace revori::sim::testing
