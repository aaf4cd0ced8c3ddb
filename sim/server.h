// The event loop: one thread serving many clients at once on the listening socket. Each
// connection sends one request line and gets one reply line, then the connection is closed.
#pragma once

#include <cstddef>

#include "base/result.h"
#include "sim/listener.h"
#include "sim/model.h"
#include "sim/record.h"
#include "sim/server_settings.h"

namespace revori::sim {

// The longest request line served, in bytes; a longer one is answered with an error and closed.
inline constexpr std::size_t kMaxRequestBytes = std::size_t{1} << 20;

// The most that the unfinished requests of all connections together may hold in memory, in
// bytes. When they grow past it, the connection holding the most is answered with an error and
// closed, until they fit again: memory stays bounded however many clients keep a request
// unfinished, and a new client is still served.
inline constexpr std::size_t kMaxUnfinishedBytes = std::size_t{64} << 20;

// Serves `model` on `listener` until a client's "exit" has been answered or `stop_descriptor`
// becomes readable (a signalfd or eventfd). Only clients that run as kiv-sim's own user or as
// root are served; any other gets the refusal "not allowed: ..." and the model is not touched.
// "exit" closes the listener (removing its socket) before its reply goes out. Every exchange goes
// into `record` unless it is null; when a line cannot be written whole, it is left out, standard
// error is told once, and recording goes on with the next line that can be written (standard
// error is told that too). Nothing a client does stops it; the failure message is for the event
// loop's own system calls failing.
Result<void> serve(Listener& listener, int stop_descriptor, Model& model,
                   const ServerSettings& settings, Record* record);

}  // namespace revori::sim
