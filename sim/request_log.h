// The --log output: one line per request on standard error.
#pragma once

#include <string>
#include <string_view>

namespace revori::sim {

// Writes the request, " => " and the outcome (the reply sent, or what happened instead) as one
// line to standard error. A failed write is ignored: logging must never disturb serving.
void log_exchange(std::string_view request, std::string_view outcome);

}  // namespace revori::sim
