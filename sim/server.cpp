#include "sim/server.h"

#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <set>
#include <unordered_map>
#include <utility>

#include "platform/platform.h"
#include "sim/record.h"
#include "sim/request.h"
#include "sim/request_log.h"

namespace revori::sim {

namespace {

using Clock = std::chrono::steady_clock;

// The line sent under the garbage fault.
constexpr std::string_view kGarbageReply = "kiv-sim: this reply is not JSON\n";

enum class Stage : std::uint8_t {
  kReading,   // waiting for the request line
  kDelaying,  // the slow fault: the reply is due at the deadline
  kWriting,   // sending the reply
  kHolding,   // the silent fault: reading and dropping whatever comes, never answering
};

struct Connection {
  int descriptor = -1;
  Stage stage = Stage::kReading;
  std::string input;
  std::string output;
  std::size_t written = 0;
  Clock::time_point deadline;  // idle deadline, or when a delayed reply is due
  bool has_deadline = false;
  std::uint32_t watched = 0;  // epoll events registered, 0 when not registered
  bool stop_after = false;    // the reply answers "exit"
  Clock::time_point heard;    // when it connected or last sent something
  bool idle = false;          // in the idle order: reading or holding, waiting for the client
  std::string refusal;        // why its request is refused unread, for a client of another user
  std::size_t held = 0;       // bytes of memory its unfinished request takes, as counted
};

class EventLoop {
 public:
  EventLoop(Listener& listener, int stop_descriptor, Model& model,
            const ServerSettings& settings, Record* record)
      : listener_(listener),
        stop_(stop_descriptor),
        model_(model),
        settings_(settings),
        record_(record),
        own_user_(::geteuid()) {}
  ~EventLoop() {
    for (auto& [descriptor, connection] : connections_) ::close(descriptor);
    if (epoll_ >= 0) ::close(epoll_);
  }

  Result<void> run();

 private:
  Result<void> watch(int descriptor, std::uint32_t events, int operation);
  void accept_all();
  void on_readable(Connection& connection);
  void on_writable(Connection& connection);
  void on_deadline(Connection& connection);
  // The refusal for a client of `descriptor` that runs as neither kiv-sim's user nor root, or
  // "" for one that may be served.
  std::string refusal_for(int descriptor) const;
  void answer(Connection& connection, std::string_view request);
  // The fault this reply gets: the one configured when --fault-on selects the request's command
  // and --fault-after's count of such requests is used up, else none.
  Fault fault_for(const Reply& reply);
  void start_writing(Connection& connection, std::string reply);
  // False when the connection had to be dropped.
  bool wait_for(Connection& connection, std::uint32_t events);
  void set_deadline(Connection& connection, Clock::time_point when);
  // Puts the connection in the idle order as heard from now, or takes it out.
  void mark_idle(Connection& connection, bool idle);
  // Out of descriptors: drops the connection that has waited longest for its client, telling a
  // client that has not sent its request why. False when no connection waits for its client.
  bool drop_longest_idle();
  void drop(Connection& connection);
  // Counts `bytes` as what the connection's unfinished request now takes.
  void hold(Connection& connection, std::size_t bytes);
  // Over the budget for unfinished requests, drops the connections holding the most until they
  // fit, telling each why. False when `current` was dropped.
  bool keep_within_budget(const Connection& current);
  void log(std::string_view request, std::string_view outcome) {
    if (settings_.log) log_exchange(request, outcome);
  }
  // Appends the exchange to the record, if there is one. A line that cannot be written whole
  // is left out; standard error is told when the first one is, and when a line is written again.
  void record(std::string_view request, std::optional<std::string_view> reply, const Fault& fault);
  // Both: `logged` is what the log shows for the outcome.
  void note(std::string_view request, std::optional<std::string_view> reply, const Fault& fault,
            std::string_view logged) {
    log(request, logged);
    record(request, reply, fault);
  }

  Listener& listener_;
  int stop_;
  Model& model_;
  const ServerSettings& settings_;
  Record* record_;
  uid_t own_user_;
  int epoll_ = -1;
  bool stopping_ = false;
  bool accepting_ = true;
  std::uint64_t selected_ = 0;  // requests the fault applied to, or would but for --fault-after
  std::unordered_map<int, Connection> connections_;
  std::set<std::pair<Clock::time_point, int>> deadlines_;
  std::set<std::pair<Clock::time_point, int>> idle_;  // by when each was last heard
  std::size_t held_total_ = 0;                        // the sum of every connection's `held`
  std::set<std::pair<std::size_t, int>> by_held_;     // the connections holding anything, by it
  std::uint64_t left_out_ = 0;  // exchanges not recorded since the last one that was
};

Result<void> EventLoop::watch(int descriptor, std::uint32_t events, int operation) {
  epoll_event event{};
  event.events = events;
  event.data.fd = descriptor;
  if (::epoll_ctl(epoll_, operation, descriptor, &event) != 0) {
    return Failure{"epoll_ctl: " + platform::error_description(errno)};
  }
  return {};
}

Result<void> EventLoop::run() {
  epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
  if (epoll_ < 0) return Failure{"epoll_create1: " + platform::error_description(errno)};
  if (auto watched = watch(listener_.descriptor(), EPOLLIN, EPOLL_CTL_ADD); !watched.ok()) {
    return watched;
  }
  if (auto watched = watch(stop_, EPOLLIN, EPOLL_CTL_ADD); !watched.ok()) return watched;

  std::array<epoll_event, 64> events;
  while (!stopping_) {
    int timeout = -1;
    if (!deadlines_.empty()) {
      auto wait = deadlines_.begin()->first - Clock::now();
      auto ms = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
      timeout = static_cast<int>(std::clamp<std::int64_t>(ms, 0, 60'000));
    }
    int count = ::epoll_wait(epoll_, events.data(), static_cast<int>(events.size()), timeout);
    if (count < 0) {
      if (errno == EINTR) continue;
      return Failure{"epoll_wait: " + platform::error_description(errno)};
    }
    for (int i = 0; i < count && !stopping_; ++i) {
      int descriptor = events[static_cast<std::size_t>(i)].data.fd;
      std::uint32_t what = events[static_cast<std::size_t>(i)].events;
      if (descriptor == stop_) {
        stopping_ = true;
      } else if (descriptor == listener_.descriptor()) {
        accept_all();
      } else if (auto found = connections_.find(descriptor); found != connections_.end()) {
        Connection& connection = found->second;
        if (connection.stage == Stage::kWriting) {
          on_writable(connection);
        } else if (what & (EPOLLIN | EPOLLHUP | EPOLLERR)) {
          on_readable(connection);
        }
      }
    }
    Clock::time_point now = Clock::now();
    while (!stopping_ && !deadlines_.empty() && deadlines_.begin()->first <= now) {
      on_deadline(connections_.at(deadlines_.begin()->second));
    }
  }
  return {};
}

void EventLoop::accept_all() {
  // A bounded batch: under a flood of connections the others and the timers still get turns,
  // and the listener, still readable, is reported again by the next wait.
  for (int batch = 0; batch < 64; ++batch) {
    int descriptor =
        ::accept4(listener_.descriptor(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (descriptor < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      // Out of descriptors, a new client must not wait behind idle ones: make room and take it.
      if ((errno == EMFILE || errno == ENFILE) && drop_longest_idle()) continue;
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        // Out of descriptors: stop listening until a connection closes, instead of spinning.
        if (watch(listener_.descriptor(), 0, EPOLL_CTL_DEL).ok()) accepting_ = false;
      }
      return;
    }
    Connection& connection = connections_[descriptor];
    connection = Connection{};
    connection.descriptor = descriptor;
    connection.refusal = refusal_for(descriptor);
    mark_idle(connection, true);
    // The request has usually arrived by now: read before paying for an epoll registration.
    on_readable(connection);
    if (stopping_ || !accepting_) return;
  }
}

void EventLoop::on_readable(Connection& connection) {
  std::array<char, 65536> buffer;
  bool received = false;
  while (true) {
    ssize_t n = ::recv(connection.descriptor, buffer.data(), buffer.size(), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (n < 0 || (n == 0 && (connection.stage != Stage::kReading || connection.input.empty()))) {
      drop(connection);  // gone, or gone before saying anything
      return;
    }
    if (n == 0) {
      // The client ended its side without a line feed: what it sent is its request.
      std::string request = std::move(connection.input);
      answer(connection, request);
      return;
    }
    received = true;
    if (connection.idle) mark_idle(connection, true);
    if (connection.stage != Stage::kReading) continue;
    std::size_t old_size = connection.input.size();
    connection.input.append(buffer.data(), static_cast<std::size_t>(n));
    std::size_t line_end = connection.input.find('\n', old_size);
    if (line_end != std::string::npos && line_end <= kMaxRequestBytes) {
      connection.input.resize(line_end);
      std::string request = std::move(connection.input);
      answer(connection, request);
      return;
    }
    if (connection.input.size() > kMaxRequestBytes) {
      std::string reply = error_reply("request too long: the limit is " +
                                      std::to_string(kMaxRequestBytes) + " bytes");
      log("(a request of more than " + std::to_string(kMaxRequestBytes) + " bytes)", reply);
      record(connection.input, reply, {});
      connection.input = std::string();
      start_writing(connection, reply + '\n');
      return;
    }
    // What the string has taken from the allocator, not only what it holds: that is the memory.
    hold(connection, connection.input.capacity());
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

void EventLoop::answer(Connection& connection, std::string_view request) {
  hold(connection, 0);  // the request is complete
  if (!connection.refusal.empty()) {
    // Another user's request: refused before it is read, so that it cannot touch the model.
    std::string reply = error_reply(connection.refusal);
    note(request, reply, {}, reply);
    start_writing(connection, reply + '\n');
    return;
  }
  Reply reply = handle_request(model_, request);
  connection.stop_after = reply.stop;
  // Stop listening before the reply is out: once a client has its answer to "exit", the socket
  // is gone and another server can start on the same path at once.
  if (reply.stop) {
    listener_.close();
    accepting_ = false;
  }
  const Fault fault = fault_for(reply);
  switch (fault.kind) {
    case FaultKind::kNone:
      note(request, reply.text, fault, reply.text);
      start_writing(connection, std::move(reply.text) + '\n');
      return;
    case FaultKind::kSilent:
      note(request, std::nullopt, fault, "(silent fault: no reply)");
      connection.stage = Stage::kHolding;
      if (connection.has_deadline) {
        deadlines_.erase({connection.deadline, connection.descriptor});
        connection.has_deadline = false;
      }
      if (connection.stop_after) stopping_ = true;
      (void)wait_for(connection, EPOLLIN);
      return;
    case FaultKind::kClose:
      note(request, std::nullopt, fault, "(close fault: closed without a reply)");
      if (connection.stop_after) stopping_ = true;
      drop(connection);
      return;
    case FaultKind::kGarbage:
      note(request, kGarbageReply.substr(0, kGarbageReply.size() - 1), fault,
           kGarbageReply.substr(0, kGarbageReply.size() - 1));
      start_writing(connection, std::string(kGarbageReply));
      return;
    case FaultKind::kSlow:
      note(request, reply.text, fault,
           reply.text + " (after " + std::to_string(fault.amount) + " ms)");
      mark_idle(connection, false);
      connection.stage = Stage::kDelaying;
      connection.output = std::move(reply.text) + '\n';
      if (!wait_for(connection, 0)) return;
      set_deadline(connection, Clock::now() + std::chrono::milliseconds(fault.amount));
      return;
    case FaultKind::kHuge: {
      std::string huge = R"({"data":")";
      huge.append(fault.amount, 'x');
      huge += R"(","success":true})";
      note(request, huge, fault, huge);
      start_writing(connection, huge + '\n');
      return;
    }
  }
}

void EventLoop::record(std::string_view request, std::optional<std::string_view> reply,
                       const Fault& fault) {
  if (record_ == nullptr) return;
  Result<void> appended = record_->append({std::chrono::system_clock::now(), request, reply, fault});
  if (!appended.ok()) {
    if (left_out_++ == 0) {
      report("kiv-sim: " + appended.message() +
             "; exchanges are left out until it can be written again");
    }
    return;
  }
  if (left_out_ > 0) {
    report("kiv-sim: record " + record_->path() + " written again, after leaving out " +
           std::to_string(left_out_) + (left_out_ == 1 ? " exchange" : " exchanges"));
    left_out_ = 0;
  }
}

Fault EventLoop::fault_for(const Reply& reply) {
  const std::vector<cli::Command>& chosen = settings_.fault_on;
  if (settings_.fault.kind == FaultKind::kNone) return {};
  if (!chosen.empty() &&
      (!reply.command || std::find(chosen.begin(), chosen.end(), *reply.command) == chosen.end())) {
    return {};
  }
  if (selected_++ < settings_.fault_after) return {};
  return settings_.fault;
}

void EventLoop::start_writing(Connection& connection, std::string reply) {
  hold(connection, 0);
  mark_idle(connection, false);
  connection.stage = Stage::kWriting;
  connection.output = std::move(reply);
  connection.written = 0;
  on_writable(connection);
}

void EventLoop::on_writable(Connection& connection) {
  while (connection.written < connection.output.size()) {
    ssize_t n = ::send(connection.descriptor, connection.output.data() + connection.written,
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
  deadlines_.erase({connection.deadline, connection.descriptor});
  connection.has_deadline = false;
  switch (connection.stage) {
    case Stage::kDelaying:
      start_writing(connection, std::move(connection.output));
      return;
    case Stage::kReading: {
      // Say why, in case the client is waiting for a reply to a line it never finished.
      std::string reply =
          error_reply("no request within " + std::to_string(settings_.idle_timeout_ms) + " ms");
      note(connection.input, reply, {}, reply);
      reply += '\n';
      (void)::send(connection.descriptor, reply.data(), reply.size(), MSG_NOSIGNAL);
      drop(connection);
      return;
    }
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
  if (!watch(connection.descriptor, events, operation).ok()) {
    drop(connection);
    return false;
  }
  connection.watched = events;
  return true;
}

void EventLoop::set_deadline(Connection& connection, Clock::time_point when) {
  if (connection.has_deadline) deadlines_.erase({connection.deadline, connection.descriptor});
  connection.deadline = when;
  connection.has_deadline = true;
  deadlines_.insert({when, connection.descriptor});
}

void EventLoop::mark_idle(Connection& connection, bool idle) {
  if (connection.idle) idle_.erase({connection.heard, connection.descriptor});
  connection.idle = idle;
  if (!idle) return;
  connection.heard = Clock::now();
  idle_.insert({connection.heard, connection.descriptor});
}

bool EventLoop::drop_longest_idle() {
  if (idle_.empty()) return false;
  Connection& connection = connections_.at(idle_.begin()->second);
  if (connection.stage == Stage::kReading) {
    std::string reply = error_reply(
        "dropped for a new client: kiv-sim has no descriptor left, and this connection had been "
        "idle longest");
    note(connection.input, reply, {}, reply);
    reply += '\n';
    (void)::send(connection.descriptor, reply.data(), reply.size(), MSG_NOSIGNAL);
  }
  drop(connection);
  return true;
}

void EventLoop::hold(Connection& connection, std::size_t bytes) {
  if (connection.held == bytes) return;
  if (connection.held > 0) by_held_.erase({connection.held, connection.descriptor});
  held_total_ = held_total_ - connection.held + bytes;
  connection.held = bytes;
  if (bytes > 0) by_held_.insert({bytes, connection.descriptor});
}

bool EventLoop::keep_within_budget(const Connection& current) {
  bool kept = true;
  while (held_total_ > kMaxUnfinishedBytes && !by_held_.empty()) {
    Connection& largest = connections_.at(by_held_.rbegin()->second);
    if (&largest == &current) kept = false;
    std::string reply = error_reply("dropped: kiv-sim holds more than " +
                                    std::to_string(kMaxUnfinishedBytes) +
                                    " bytes of unfinished requests, and this connection held the "
                                    "most");
    note(largest.input, reply, {}, reply);
    reply += '\n';
    (void)::send(largest.descriptor, reply.data(), reply.size(), MSG_NOSIGNAL);
    drop(largest);
  }
  return kept;
}

void EventLoop::drop(Connection& connection) {
  int descriptor = connection.descriptor;
  hold(connection, 0);
  mark_idle(connection, false);
  if (connection.has_deadline) deadlines_.erase({connection.deadline, descriptor});
  ::close(descriptor);
  connections_.erase(descriptor);
  if (!accepting_ && !stopping_ && listener_.descriptor() >= 0 &&
      watch(listener_.descriptor(), EPOLLIN, EPOLL_CTL_ADD).ok()) {
    accepting_ = true;
  }
}

}  // namespace

Result<void> serve(Listener& listener, int stop_descriptor, Model& model,
                   const ServerSettings& settings, Record* record) {
  EventLoop loop(listener, stop_descriptor, model, settings, record);
  return loop.run();
}

}  // namespace revori::sim
