// kiv-sim --send: a one-line client of a running kiv-sim, for a shell or a test harness that has
// nothing else to talk to a Unix socket with.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace revori::sim {

// Sends `request` (one JSON line, without its line feed) to the kiv-sim at `path` over one
// connection, as revori sends its requests, and reads the reply line. Hands back what to print
// on standard output: the reply's "data" in revori's indented form with a line feed, or nothing
// when it has none. Fails with the reply's "error" text when it is refused, or with "cannot
// reach kiv-sim at PATH (is it running?): ", "cannot send the request: ", "cannot read the
// reply: " and the reason.
Result<std::string> send_to_kiv_sim(std::string_view path, std::string_view request);

}  // namespace revori::sim
