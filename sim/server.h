// The event loop: one thread serving many clients at once on the listening socket. Each
// connection sends one request line and gets one reply line, then the connection is closed.
#pragma once

#include <cstddef>
#include <memory>

#include "base/result.h"
#include "sim/journal.h"
#include "sim/listener.h"
#include "sim/model.h"
#include "sim/server_settings.h"

namespace revori::sim {

// The longest request line served, in bytes; a longer one is answered with an error and closed.
inline constexpr std::size_t kMaxRequestBytes = std::size_t{1} << 20;

// The most that the unfinished requests of all connections together may hold in memory, in
// bytes. When they grow past it, the connection holding the most is answered with an error and
// closed, until they fit again: memory stays bounded however many clients keep a request
// unfinished, and a new client is still served.
inline constexpr std::size_t kMaxUnfinishedBytes = std::size_t{64} << 20;

// How often kiv-sim looks whether its socket file is still there, in milliseconds.
inline constexpr int kSocketCheckMs = 1000;

// What ends serving besides "exit": each a descriptor that becomes readable (a signalfd, an
// eventfd, a pidfd), or -1.
struct StopWhen {
  int signals = -1;
  int process_ended = -1;  // a pidfd of `process`
  int process = 0;
};

class EventLoop;

class Server {
 public:
  // Makes what serving needs before anything is served, so that a server that opens serves: the
  // event loop's descriptors, and a spare descriptor with room for a client beside it. The
  // failure is a complete message.
  static Result<Server> open(Listener& listener, StopWhen stop, Model& model,
                             const ServerSettings& settings, Journal& journal);

  Server(Server&&) noexcept;
  Server& operator=(Server&&) noexcept;
  ~Server();

  // Serves `model` on the listener until a client's "exit" has been answered, a stop
  // descriptor becomes readable, or the socket file is removed or replaced (checked every
  // kSocketCheckMs). Only clients that run as kiv-sim's own user or as root are served; any
  // other gets the refusal "not allowed: ..." and the model is not touched. "exit" closes the
  // listener (removing its socket) before its reply goes out. Every exchange goes into the
  // journal when its reply goes out, or when it is settled that none will. Nothing a client
  // does stops it, running out of memory included (that exchange's connection is closed); the
  // failure message is for the event loop's own system calls failing.
  Result<void> run();

 private:
  explicit Server(std::unique_ptr<EventLoop> loop);
  std::unique_ptr<EventLoop> loop_;
};

}  // namespace revori::sim
