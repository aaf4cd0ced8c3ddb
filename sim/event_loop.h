// Inside Server: the event loop's state, shared by its two halves. event_loop.cpp waits for
// events and decides which connection goes on, is let go or is turned away; exchange.cpp is one
// connection's exchange, from reading its request to sending its reply.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <new>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "platform/platform.h"
#include "sim/admission.h"
#include "sim/fault.h"
#include "sim/request.h"
#include "sim/server.h"

namespace revori::sim {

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

inline std::chrono::system_clock::time_point now_utc() { return std::chrono::system_clock::now(); }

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

}  // namespace revori::sim
