// One connection's exchange: reading its request line, answering it from the model under the
// fault its command gets, and sending the reply, each step journaled as it is settled.
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "sim/event_loop.h"
#include "sim/fault_plan.h"

namespace revori::sim {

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

}  // namespace revori::sim
