// The steps of one run of revori, as main takes them, exposed so that tests and fuzz targets can
// drive each step without the process around it (compile main.cpp with REVORI_NO_MAIN).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "cli/cli.h"
#include "protocol/protocol.h"

namespace revori {

// A value, or a complete message ready to print without its line feed.
template <class T>
class [[nodiscard]] Fallible {
 public:
  Fallible(T value) : outcome_(std::move(value)) {}
  static Fallible failure(std::string message) { return Fallible(Message{std::move(message)}); }

  bool ok() const { return std::holds_alternative<T>(outcome_); }
  T& value() { return std::get<T>(outcome_); }
  const std::string& message() const { return std::get<Message>(outcome_).text; }

 private:
  struct Message {
    std::string text;
  };
  explicit Fallible(Message message) : outcome_(std::move(message)) {}
  std::variant<T, Message> outcome_;
};

// The command and its values out of a parsed invocation. Fails with the message to report
// against the top-level command when the invocation lacks the subcommand, names an unknown one
// or lacks one of the command's values (direction, amount, number, target, checked in that
// order).
Fallible<protocol::ParsedCommand> extract_command(const cli::Invocation& invocation);

// The control socket's path for a value of XDG_RUNTIME_DIR (nullopt when unset): /tmp/kiv.sock
// when unset or not UTF-8, kiv.sock when empty, else the value joined to kiv.sock with exactly
// one "/" added unless it already ends in one.
std::string socket_path_for(std::optional<std::string_view> runtime_dir);
// socket_path_for the process's XDG_RUNTIME_DIR, read now.
std::string socket_path();

// One exchange: connects to the socket at `path`, sends the compact text of `request` and a line
// feed, reads one reply line and parses it. The connection is closed before this returns. Fails
// with "Failed to connect to kiv (is it running?): ", "Failed to send request: ", "Failed to
// read response: " or "Failed to parse response: " followed by the underlying error's text.
Fallible<protocol::Document> send_request(std::string_view path, protocol::Value request);

// What a reply means for the user: status 0 with the data to print on standard output (nothing
// when absent or null) when "success" is the boolean true; otherwise status 1 with the line for
// standard error, "Error: " and the "error" string or "Unknown error".
struct ResponseOutcome {
  int status = 0;
  std::optional<protocol::Value> data;
  std::string error_line;  // ends with its line feed; empty on success
};
ResponseOutcome response_outcome(protocol::Value reply);

// Prints the outcome of `reply`: returns when it reports success, and otherwise ends the process
// with status 1. A failed print ends the process with status 101.
void handle_response(protocol::Value reply);

}  // namespace revori
