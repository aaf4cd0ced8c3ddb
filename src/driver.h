// The driver: one run of revori, from the argument words to the exit status. Its steps are
// declared here so that the tests and the fuzz targets drive each one without the process.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/exit_status.h"
#include "base/result.h"
#include "cli/cli.h"
#include "protocol/protocol.h"

namespace revori {

// The request for a parsed invocation: the subcommand's wire name, and each argument's value
// under its id.
protocol::Document request_for(const cli::Invocation& invocation);

// One exchange: connects to the socket at `path`, sends the compact text of `request` and a line
// feed, reads one reply line and parses it. The connection is closed before this returns. Fails
// with "Failed to connect to kiv (is it running?): ", "Failed to send request: ", "Failed to
// read response: " or "Failed to parse response: " followed by the underlying error's text.
Result<protocol::Document> send_request(std::string_view path, protocol::Value request);

// What a reply means for the user: kSuccess with the data to print on standard output (nothing
// when absent or null) when "success" is the boolean true; otherwise kFailure with the line for
// standard error, "Error: " and the "error" string or "Unknown error".
struct ResponseOutcome {
  ExitStatus status = ExitStatus::kSuccess;
  std::optional<protocol::Value> data;
  std::string error_line;  // ends with its line feed; empty on success
};
ResponseOutcome response_outcome(protocol::Value reply);

// Prints the outcome of `reply` and returns the run's exit status. A failed print, or no memory
// for the printed text, ends the process with kInternal.
ExitStatus handle_response(protocol::Value reply);

// The whole run over the process's argument words (words[0] is the program's path): parse,
// build the request, exchange it, print the outcome. Ends the process with the exit status.
[[noreturn]] void run(std::span<const char* const> words);

}  // namespace revori
