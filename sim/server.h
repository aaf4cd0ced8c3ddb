// The event loop: one thread serving many clients at once on the listening socket. Each
// connection sends one request line and gets one reply line, then the connection is closed.
#pragma once

#include "base/result.h"
#include "sim/listener.h"
#include "sim/model.h"
#include "sim/record.h"
#include "sim/server_settings.h"

namespace revori::sim {

// Serves `model` on `listener` until a client's "exit" has been answered or `stop_descriptor`
// becomes readable (a signalfd or eventfd). Only clients that run as kiv-sim's own user or as
// root are served; any other gets the refusal "not allowed: ..." and the model is not touched. "exit" closes the listener (removing its socket)
// before its reply goes out. Every exchange goes into `record` unless it is null; when the
// record cannot be written, that is said once on standard error and serving goes on without it.
// Nothing a client does stops it; the failure message is for the event loop's own system calls
// failing.
Result<void> serve(Listener& listener, int stop_descriptor, Model& model,
                   const ServerSettings& settings, Record* record);

}  // namespace revori::sim
