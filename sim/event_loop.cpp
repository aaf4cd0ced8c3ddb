// The event loop behind Server: epoll over the listener, the stop descriptors and every
// connection, with a deadline per connection.
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <new>
#include <set>
#include <unordered_map>
#include <utility>

#include "platform/platform.h"
#include "sim/admission.h"
#include "sim/fault_plan.h"
#include "sim/request.h"
#include "sim/server.h"

namespace revori::sim {

namespace {

using Clock = std::chrono::steady_clock;

enum class Stage : std::uint8_t {
  kReading,   // waiting for the request line
  kDelaying,  // the slow fault: the reply is due at the deadline
  kWriting,   // sending the reply
  kHolding,   // the silent fault: reading and dropping whatever comes, never answering
};

struct Connection {
  platform::Descriptor socket;
  Stage stage = Stage::kReading;
  std::string input;    // the request line so far
  std::string request;  // the whole request, kept until its exchange is in the journal
  Fault fault;          // the fault its reply gets
  std::string output;   // the reply line, line feed included
  std::size_t written = 0;
  Clock::time_point deadline;  // idle deadline, or when a delayed reply is due
  bool has_deadline = false;
  std::uint32_t watched = 0;  // epoll events registered, 0 when not registered
  bool stop_after = false;    // the reply answers "exit"
  bool world_change = false;  // the request is one of kiv-sim's world changes
  std::string refusal;        // why its request is refused unread, for a client of another user
};

std::chrono::system_clock::time_point now_utc() { return std::chrono::system_clock::now(); }

}  // namespace

class EventLoop {
 public:
  EventLoop(Listener& listener, StopWhen stop, Model& model, const ServerSettings& settings,
            Journal& journal, platform::Descriptor epoll, SpareDescriptor spare)
      : listener_(listener),
        stop_(stop),
        model_(model),
        settings_(settings),
        journal_(journal),
        own_user_(::geteuid()),
        epoll_(std::move(epoll)),
        spare_(std::move(spare)) {}

  Result<void> watch(int descriptor, std::uint32_t events, int operation);
  Result<void> run();

 private:
  // Handles what epoll reported for `descriptor`.
  void dispatch(int descriptor, std::uint32_t events);
  // Runs one step of the connection on `descriptor`: running out of memory in it closes that
  // connection, telling the journal, and serving goes on.
  template <class Step>
  void step(int descriptor, Step step) {
    try {
      step();
    } catch (const std::bad_alloc&) {
      on_out_of_memory(descriptor);
    }
  }
  void on_out_of_memory(int descriptor);
  void accept_all();
  // Out of descriptors with no connection to let go: accepts one client with the spare
  // descriptor, tells it why it cannot be served, and closes it. False when none was waiting.
  bool turn_away_one();
  void on_readable(Connection& connection);
  void on_writable(Connection& connection);
  void on_deadline(Connection& connection);
  // The refusal for a client of `descriptor` that runs as neither kiv-sim's user nor root, or
  // "" for one that may be served.
  std::string refusal_for(int descriptor) const;
  void answer(Connection& connection);
  // The fault this reply gets: the one configured when --fault-on selects the request's command
  // and --fault-after's count of such requests is used up, else none; never for a world change,
  // which --fault-after does not count either.
  Fault fault_for(const Reply& reply);
  // Journals the exchange as answered with `line` (its line feed included) and sends it.
  void send_reply(Connection& connection, std::string line, std::string_view log_suffix = {});
  // Journals the exchange as closed without a reply, told in the log as `unsent`.
  void settle_unsent(Connection& connection, std::string_view unsent);
  // Answers with `reason` as an error, as far as the client takes it at once, then closes.
  void turn_down(Connection& connection, std::string_view reason);
  // False when the connection had to be dropped.
  bool wait_for(Connection& connection, std::uint32_t events);
  void set_deadline(Connection& connection, Clock::time_point when);
  // Out of descriptors: drops the connection that has waited longest for its client, telling a
  // client that has not sent its request why. False when no connection waits for its client.
  bool drop_longest_waiting();
  // Over the budget for unfinished requests, drops the connections holding the most until they
  // fit, telling each why. False when `current` was dropped.
  bool keep_within_budget(const Connection& current);
  void drop(Connection& connection);
  // The checks of the socket file, at most every kSocketCheckMs: false once it is gone.
  bool socket_still_there(Clock::time_point now);
  void journal(const Connection& connection, std::optional<std::string_view> reply,
               std::string_view outcome, std::string_view suffix = {}) {
    journal_.exchange(
        {now_utc(), connection.request, reply, connection.fault, connection.world_change}, outcome,
        suffix);
  }

  Listener& listener_;
  StopWhen stop_;
  Model& model_;
  const ServerSettings& settings_;
  Journal& journal_;
  uid_t own_user_;
  platform::Descriptor epoll_;
  SpareDescriptor spare_;
  Admission admission_{kMaxUnfinishedBytes};
  bool stopping_ = false;
  bool accepting_ = true;
  std::uint64_t selected_ = 0;  // requests the fault applied to, or would but for --fault-after
  std::unordered_map<int, Connection> connections_;
  std::set<std::pair<Clock::time_point, int>> deadlines_;
  Clock::time_point next_socket_check_ = Clock::now() + std::chrono::milliseconds(kSocketCheckMs);
};

Result<void> EventLoop::watch(int descriptor, std::uint32_t events, int operation) {
  epoll_event event{};
  event.events = events;
  event.data.fd = descriptor;
  if (::epoll_ctl(epoll_.get(), operation, descriptor, &event) != 0) {
    return Failure{"epoll_ctl: " + platform::error_description(errno)};
  }
  return {};
}

Result<void> EventLoop::run() {
  // Registered here, in the process that serves: a signalfd wakes an epoll only for signals of
  // the process that registered it, and a detached kiv-sim serves in a child.
  for (int descriptor : {listener_.descriptor(), stop_.signals, stop_.process_ended}) {
    if (descriptor < 0) continue;
    if (auto watched = watch(descriptor, EPOLLIN, EPOLL_CTL_ADD); !watched.ok()) return watched;
  }
  std::array<epoll_event, 64> events;
  while (!stopping_) {
    Clock::time_point due = next_socket_check_;
    if (!deadlines_.empty()) due = std::min(due, deadlines_.begin()->first);
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now()).count();
    const int timeout = static_cast<int>(std::clamp<std::int64_t>(ms, 0, kSocketCheckMs));
    int count = ::epoll_wait(epoll_.get(), events.data(), static_cast<int>(events.size()), timeout);
    if (count < 0) {
      if (errno == EINTR) continue;
      return Failure{"epoll_wait: " + platform::error_description(errno)};
    }
    for (int i = 0; i < count && !stopping_; ++i) {
      const epoll_event& event = events[static_cast<std::size_t>(i)];
      dispatch(event.data.fd, event.events);
    }
    Clock::time_point now = Clock::now();
    while (!stopping_ && !deadlines_.empty() && deadlines_.begin()->first <= now) {
      const int descriptor = deadlines_.begin()->second;
      step(descriptor, [&] { on_deadline(connections_.at(descriptor)); });
    }
    if (!stopping_ && !socket_still_there(now)) {
      journal_.notice("kiv-sim: the socket " + listener_.path() +
                      " was removed or replaced; stopping");
      stopping_ = true;
    }
  }
  // A delayed reply that was never sent is told as such, not as the reply it would have been.
  for (auto& [descriptor, connection] : connections_) {
    if (connection.stage == Stage::kDelaying) {
      settle_unsent(connection, "(slow fault: kiv-sim stopped before the reply was due)");
    }
  }
  return {};
}

void EventLoop::dispatch(int descriptor, std::uint32_t events) {
  if (descriptor == stop_.signals || descriptor == stop_.process_ended) {
    if (descriptor == stop_.process_ended) {
      journal_.notice("kiv-sim: process " + std::to_string(stop_.process) + " ended; stopping");
    }
    stopping_ = true;
    return;
  }
  if (descriptor == listener_.descriptor()) {
    try {
      accept_all();
    } catch (const std::bad_alloc&) {
      // No room for a new connection's state: the socket it was accepted on is closed again,
      // and the client sees its connection end.
    }
    return;
  }
  auto found = connections_.find(descriptor);
  if (found == connections_.end()) return;
  Connection& connection = found->second;
  step(descriptor, [&] {
    if (connection.stage == Stage::kWriting) {
      on_writable(connection);
    } else if (events & (EPOLLIN | EPOLLHUP | EPOLLERR)) {
      on_readable(connection);
    }
  });
}

void EventLoop::on_out_of_memory(int descriptor) {
  auto found = connections_.find(descriptor);
  if (found == connections_.end()) return;
  Connection& connection = found->second;
  // Whatever can be freed first is: the journal line needs memory of its own.
  connection.input = std::string();
  connection.output = std::string();
  try {
    settle_unsent(connection, "(out of memory: closed without a reply)");
  } catch (const std::bad_alloc&) {
    // Not even the journal line fits: the exchange goes untold, and serving goes on.
  }
  connection.stage = Stage::kHolding;  // settled: dropping it must not tell it again
  if (connection.stop_after) stopping_ = true;
  drop(connection);
}

void EventLoop::accept_all() {
  // A bounded batch: under a flood of connections the others and the timers still get turns,
  // and the listener, still readable, is reported again by the next wait.
  for (int batch = 0; batch < 64; ++batch) {
    int descriptor =
        ::accept4(listener_.descriptor(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (descriptor < 0) {
      const int error = errno;
      if (error == EINTR || error == ECONNABORTED) continue;
      if (error == EMFILE || error == ENFILE) {
        // Out of descriptors, a new client must not wait behind idle ones: make room and take it;
        // with none to let go, tell the new client so rather than leave it waiting.
        if (drop_longest_waiting() || turn_away_one()) continue;
      }
      if (error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM) {
        // Stop listening until a connection closes, instead of spinning.
        if (watch(listener_.descriptor(), 0, EPOLL_CTL_DEL).ok()) accepting_ = false;
      }
      return;
    }
    platform::Descriptor socket(descriptor);  // closed again if there is no room for it
    Connection& connection = connections_.try_emplace(descriptor).first->second;
    connection.socket = std::move(socket);
    connection.refusal = refusal_for(descriptor);
    admission_.waiting(descriptor, Clock::now());
    // The request has usually arrived by now: read before paying for an epoll registration.
    step(descriptor, [&] { on_readable(connection); });
    if (stopping_ || !accepting_) return;
  }
}

bool EventLoop::turn_away_one() {
  bool turned_away = false;
  spare_.lend([&] {
    platform::Descriptor client(
        ::accept4(listener_.descriptor(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!client.is_open()) return;
    turned_away = true;
    const std::string reply =
        error_reply("kiv-sim has no descriptor left for a new client, and every connection is "
                    "busy") +
        '\n';
    (void)::send(client.get(), reply.data(), reply.size(), MSG_NOSIGNAL);
    journal_.exchange({now_utc(), "", reply.substr(0, reply.size() - 1), {}},
                      reply.substr(0, reply.size() - 1));
  });
  return turned_away;
}

void EventLoop::on_readable(Connection& connection) {
  std::array<char, 65536> buffer;
  const int descriptor = connection.socket.get();
  bool received = false;
  while (true) {
    ssize_t n = ::recv(descriptor, buffer.data(), buffer.size(), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (n < 0 || (n == 0 && (connection.stage != Stage::kReading || connection.input.empty()))) {
      drop(connection);  // gone, or gone before saying anything
      return;
    }
    if (n == 0) {
      // The client ended its side without a line feed: what it sent is its request.
      connection.request = std::move(connection.input);
      answer(connection);
      return;
    }
    received = true;
    if (connection.stage == Stage::kReading || connection.stage == Stage::kHolding) {
      admission_.waiting(descriptor, Clock::now());
    }
    if (connection.stage != Stage::kReading) continue;
    std::size_t old_size = connection.input.size();
    connection.input.append(buffer.data(), static_cast<std::size_t>(n));
    std::size_t line_end = connection.input.find('\n', old_size);
    if (line_end != std::string::npos && line_end <= kMaxRequestBytes) {
      connection.input.resize(line_end);
      connection.request = std::move(connection.input);
      answer(connection);
      return;
    }
    if (connection.input.size() > kMaxRequestBytes) {
      std::string reply = error_reply("request too long: the limit is " +
                                      std::to_string(kMaxRequestBytes) + " bytes");
      connection.request = std::move(connection.input);
      admission_.hold(descriptor, 0);
      // The log shows that it was long, not the start of it.
      journal_.exchange({now_utc(), connection.request, reply, {}}, reply, {},
                        "(a request of more than " + std::to_string(kMaxRequestBytes) + " bytes)");
      connection.input = std::string();
      connection.request = std::string();
      connection.stage = Stage::kWriting;
      connection.output = reply + '\n';
      connection.written = 0;
      admission_.not_waiting(descriptor);
      on_writable(connection);
      return;
    }
    // What the string has taken from the allocator, not only what it holds: that is the memory.
    admission_.hold(descriptor, connection.input.capacity());
    if (!keep_within_budget(connection)) return;
  }
  if (received || !connection.has_deadline) {
    if (connection.stage == Stage::kReading) {
      set_deadline(connection, Clock::now() + std::chrono::milliseconds(settings_.idle_timeout_ms));
    }
  }
  (void)wait_for(connection, EPOLLIN);
}

std::string EventLoop::refusal_for(int descriptor) const {
  ucred peer{};
  socklen_t size = sizeof peer;
  if (::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) {
    return "not allowed: kiv-sim could not tell which user the client runs as";
  }
  if (peer.uid == own_user_ || peer.uid == 0) return "";
  return "not allowed: kiv-sim serves its own user (uid " + std::to_string(own_user_) +
         ") and root only, not uid " + std::to_string(peer.uid);
}

void EventLoop::answer(Connection& connection) {
  admission_.hold(connection.socket.get(), 0);  // the request is complete
  if (!connection.refusal.empty()) {
    // Another user's request: refused before it is read, so that it cannot touch the model.
    send_reply(connection, error_reply(connection.refusal) + '\n');
    return;
  }
  Reply reply = handle_request(model_, connection.request);
  connection.stop_after = reply.stop;
  connection.world_change = reply.world_change;
  // Stop listening before the reply is out: once a client has its answer to "exit", the socket
  // is gone and another server can start on the same path at once.
  if (reply.stop) {
    listener_.close();
    accepting_ = false;
  }
  connection.fault = fault_for(reply);
  ReplyPlan plan = plan_reply(connection.fault, std::move(reply.text));
  switch (plan.action) {
    case ReplyAction::kSend:
      send_reply(connection, std::move(plan.line));
      return;
    case ReplyAction::kHold:
      settle_unsent(connection, plan.unsent);
      connection.stage = Stage::kHolding;
      if (connection.has_deadline) {
        deadlines_.erase({connection.deadline, connection.socket.get()});
        connection.has_deadline = false;
      }
      if (connection.stop_after) stopping_ = true;
      (void)wait_for(connection, EPOLLIN);
      return;
    case ReplyAction::kClose:
      settle_unsent(connection, plan.unsent);
      if (connection.stop_after) stopping_ = true;
      drop(connection);
      return;
    case ReplyAction::kDelay:
      admission_.not_waiting(connection.socket.get());
      connection.stage = Stage::kDelaying;
      connection.output = std::move(plan.line);
      if (!wait_for(connection, 0)) return;
      set_deadline(connection, Clock::now() + plan.delay);
      return;
  }
}

Fault EventLoop::fault_for(const Reply& reply) {
  const std::vector<cli::Command>& chosen = settings_.fault_on;
  // A world change is the test's own doing, not a client's: it is never misbehaved on.
  if (settings_.fault.kind == FaultKind::kNone || reply.world_change) return {};
  if (!chosen.empty() &&
      (!reply.command || std::find(chosen.begin(), chosen.end(), *reply.command) == chosen.end())) {
    return {};
  }
  if (selected_++ < settings_.fault_after) return {};
  return settings_.fault;
}

void EventLoop::send_reply(Connection& connection, std::string line, std::string_view log_suffix) {
  admission_.forget(connection.socket.get());
  connection.stage = Stage::kWriting;
  connection.output = std::move(line);
  connection.written = 0;
  // Journaled before the first byte goes, so that a client that has its reply finds the
  // exchange in the record.
  const std::string_view sent(connection.output.data(), connection.output.size() - 1);
  journal(connection, sent, sent, log_suffix);
  connection.request = std::string();
  on_writable(connection);
}

void EventLoop::settle_unsent(Connection& connection, std::string_view unsent) {
  journal(connection, std::nullopt, unsent);
  connection.request = std::string();
}

void EventLoop::turn_down(Connection& connection, std::string_view reason) {
  std::string reply = error_reply(reason);
  journal_.exchange({now_utc(), connection.input, reply, {}}, reply);
  reply += '\n';
  (void)::send(connection.socket.get(), reply.data(), reply.size(), MSG_NOSIGNAL);
  drop(connection);
}

void EventLoop::on_writable(Connection& connection) {
  while (connection.written < connection.output.size()) {
    ssize_t n = ::send(connection.socket.get(), connection.output.data() + connection.written,
                       connection.output.size() - connection.written, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!wait_for(connection, EPOLLOUT)) return;
      set_deadline(connection, Clock::now() + std::chrono::milliseconds(settings_.idle_timeout_ms));
      return;
    }
    if (n <= 0) break;  // the client has gone: nothing more to do for it
    connection.written += static_cast<std::size_t>(n);
  }
  if (connection.stop_after) stopping_ = true;
  drop(connection);
}

void EventLoop::on_deadline(Connection& connection) {
  deadlines_.erase({connection.deadline, connection.socket.get()});
  connection.has_deadline = false;
  switch (connection.stage) {
    case Stage::kDelaying: {
      const std::string suffix =
          " (after " + std::to_string(connection.fault.amount) + " ms)";
      send_reply(connection, std::move(connection.output), suffix);
      return;
    }
    case Stage::kReading:
      // Say why, in case the client is waiting for a reply to a line it never finished.
      turn_down(connection,
                "no request within " + std::to_string(settings_.idle_timeout_ms) + " ms");
      return;
    case Stage::kWriting:
    case Stage::kHolding:
      drop(connection);
      return;
  }
}

bool EventLoop::wait_for(Connection& connection, std::uint32_t events) {
  if (connection.watched == events) return true;
  int operation = connection.watched == 0 ? EPOLL_CTL_ADD : EPOLL_CTL_MOD;
  if (events == 0) operation = EPOLL_CTL_DEL;
  if (!watch(connection.socket.get(), events, operation).ok()) {
    drop(connection);
    return false;
  }
  connection.watched = events;
  return true;
}

void EventLoop::set_deadline(Connection& connection, Clock::time_point when) {
  if (connection.has_deadline) deadlines_.erase({connection.deadline, connection.socket.get()});
  connection.deadline = when;
  connection.has_deadline = true;
  deadlines_.insert({when, connection.socket.get()});
}

bool EventLoop::drop_longest_waiting() {
  const std::optional<int> longest = admission_.longest_waiting();
  if (!longest) return false;
  Connection& connection = connections_.at(*longest);
  if (connection.stage == Stage::kReading) {
    turn_down(connection,
              "dropped for a new client: kiv-sim has no descriptor left, and this connection had "
              "been idle longest");
  } else {
    drop(connection);
  }
  return true;
}

bool EventLoop::keep_within_budget(const Connection& current) {
  bool kept = true;
  while (const std::optional<int> largest = admission_.over_budget()) {
    Connection& connection = connections_.at(*largest);
    if (&connection == &current) kept = false;
    turn_down(connection, "dropped: kiv-sim holds more than " +
                              std::to_string(kMaxUnfinishedBytes) +
                              " bytes of unfinished requests, and this connection held the most");
  }
  return kept;
}

void EventLoop::drop(Connection& connection) {
  const int descriptor = connection.socket.get();
  if (connection.stage == Stage::kDelaying) {
    settle_unsent(connection, "(slow fault: closed before the reply was due)");
  }
  admission_.forget(descriptor);
  if (connection.has_deadline) deadlines_.erase({connection.deadline, descriptor});
  connections_.erase(descriptor);  // closes the socket
  if (!accepting_ && !stopping_ && listener_.descriptor() >= 0 &&
      watch(listener_.descriptor(), EPOLLIN, EPOLL_CTL_ADD).ok()) {
    accepting_ = true;
  }
}

bool EventLoop::socket_still_there(Clock::time_point now) {
  if (now < next_socket_check_) return true;
  next_socket_check_ = now + std::chrono::milliseconds(kSocketCheckMs);
  // Once "exit" has closed the listener, its file is gone on purpose.
  return listener_.descriptor() < 0 || listener_.still_at_path();
}

Result<Server> Server::open(Listener& listener, StopWhen stop, Model& model,
                            const ServerSettings& settings, Journal& journal) {
  platform::Descriptor epoll(::epoll_create1(EPOLL_CLOEXEC));
  if (!epoll.is_open()) return Failure{"epoll_create1: " + platform::error_description(errno)};
  Result<SpareDescriptor> spare = SpareDescriptor::take();
  if (!spare.ok()) return Failure{spare.message()};
  return Server(std::make_unique<EventLoop>(listener, stop, model, settings, journal,
                                            std::move(epoll), std::move(spare).value()));
}

Server::Server(std::unique_ptr<EventLoop> loop) : loop_(std::move(loop)) {}
Server::Server(Server&&) noexcept = default;
Server& Server::operator=(Server&&) noexcept = default;
Server::~Server() = default;

Result<void> Server::run() { return loop_->run(); }

}  // namespace revori::sim
