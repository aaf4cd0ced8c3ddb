// How the event loop serves: what the command line chooses for it, apart from the server itself,
// so that reading the options needs nothing of the server.
#pragma once

#include <cstdint>
#include <vector>

#include "cli/cli.h"
#include "sim/fault.h"

namespace revori::sim {

struct ServerSettings {
  Fault fault;
  // The commands the fault applies to; every request when empty. A request that names none of
  // the commands (or none at all) never gets the fault.
  std::vector<cli::Command> fault_on;
  // How many of the requests the fault applies to are answered normally first.
  std::uint64_t fault_after = 0;
  std::uint64_t idle_timeout_ms = 5000;  // a client silent this long is answered and dropped
  bool log = false;  // one line per request on standard error: the request and the reply
};

}  // namespace revori::sim
