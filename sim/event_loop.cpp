// The event loop behind Server: epoll over the listener, the stop descriptors and every
// connection, with a deadline per connection.
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>

#include "sim/event_loop.h"

namespace revori::sim {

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
