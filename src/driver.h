// The driver: one run of revori, from the argument words to the exit status. Each step hands
// back what it found; whatever ends the run is an Ending, and `finish` alone prints it and ends
// the process. The steps are declared here so that the tests and the fuzz targets drive each
// one without ending the process.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/exit_status.h"
#include "base/result.h"
#include "base/stream.h"
#include "cli/cli.h"
#include "protocol/protocol.h"

namespace revori {

// What a text that cannot be printed does to the run.
enum class IfUnprinted : std::uint8_t {
  kInternalFailure,  // data or a report is lost: the run ends as an internal failure
  kKeepStatus,       // a command-line screen, or the internal failure's own report
};

// How a run ends: the data of a successful reply or a text, the stream they go to, and the
// status.
struct Ending {
  ExitStatus status = ExitStatus::kSuccess;
  Stream stream = Stream::kStdout;
  // Printed as it is, line feeds included (a message has its line feed added when it becomes
  // an Ending); may be empty. Unused when there is data.
  std::string text = {};
  // The data of a successful reply, printed on standard output (`stream`) in the indented form
  // with a line feed after it, block by block as it is written. It views `reply`, which the
  // Ending keeps.
  std::optional<protocol::Value> data = std::nullopt;
  protocol::Document reply = {};
  IfUnprinted if_unprinted = IfUnprinted::kInternalFailure;
};

// The request text for a parsed invocation: the subcommand's wire name, and each argument's
// value under its id (protocol::request_text).
std::string request_for(const cli::Invocation& invocation);

// One exchange: connects to the socket at `path`, writes the request text for `invocation` and
// then a line feed, reads one reply line and parses it. The request text is made once
// connected; the connection is closed before this returns. Fails with "Failed to connect to kiv
// (is it running?): ", "Failed to send request: ", "Failed to read response: " or "Failed to
// parse response: " followed by the underlying error's text; a reply line or document that does
// not fit in memory fails reading or parsing with "Cannot allocate memory (os error 12)".
Result<protocol::Document> send_request(std::string_view path, const cli::Invocation& invocation);

// What a reply means for the user. When "success" is the boolean true: kSuccess, with the "data"
// member to print unless it is absent or null. Otherwise kFailure, with the text "Error: " and
// the "error" string or "Unknown error", and a line feed, for standard error; when that text
// does not fit in memory, the internal failure of printing to stderr (see finish).
Ending handle_response(protocol::Document reply);

// The whole run over the process's argument words (words[0] is the program's path): parse the
// command line, exchange the request, read the reply. Prints nothing itself; what the run
// prints is in the Ending.
Ending run(std::span<const char* const> words);

// Prints the ending's data or its text, and ends the process with its status. A print that
// fails, where the ending asks for it, ends the run instead with kInternal and a report on
// standard error: "revori: internal failure in thread 'main' while printing to stdout:",
// "failed printing to stdout: " and the error's text, and a line on getting a backtrace (stderr
// likewise), whose own failure is ignored. No memory for the data's indented text is such a
// failure, with "Cannot allocate memory (os error 12)".
[[noreturn]] void finish(const Ending& ending);

}  // namespace revori
