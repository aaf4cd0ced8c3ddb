// The driver: one run of revori, from the command line to the exit status.
#include <cstdlib>
#include <span>
#include <string>

#include "base/utf8.h"
#include "cli/cli.h"
#include "driver.h"
#include "platform/platform.h"
#include "protocol/protocol.h"

namespace revori {
namespace {

using platform::StandardStream;

std::string missing_argument(std::string_view id) {
  std::string message = "the following required argument was not provided: ";
  message += id;
  return message;
}

void print_or_exit(StandardStream stream, std::string_view text) {
  if (const auto error = platform::print(stream, text)) {
    platform::exit_print_failure(stream, *error);
  }
}

[[noreturn]] void exit_with_failure(std::string_view line) {
  print_or_exit(StandardStream::kStderr, line);
  std::exit(1);
}

// Gathers the indented text of the data into writes of up to kCapacity bytes: small data leaves
// with its line feed in one write, and huge data goes out block by block as the writer makes it,
// never gathered whole.
class StdoutSink final : public protocol::TextSink {
 public:
  StdoutSink() { pending_.reserve(kCapacity); }

  bool write(std::string_view block) override {
    if (pending_.size() + block.size() > kCapacity) {
      if (!flush()) return false;
      if (block.size() > kCapacity) return print(block);
    }
    pending_ += block;
    return true;
  }
  bool finish_line() {
    pending_ += '\n';
    return flush();
  }
  const std::optional<platform::StreamError>& error() const { return error_; }

 private:
  static constexpr std::size_t kCapacity = 64 * 1024;

  bool flush() {
    const bool printed = print(pending_);
    pending_.clear();
    return printed;
  }
  bool print(std::string_view text) {
    error_ = platform::print(StandardStream::kStdout, text);
    return !error_.has_value();
  }

  std::string pending_;
  std::optional<platform::StreamError> error_;
};

}  // namespace

Fallible<protocol::ParsedCommand> extract_command(const cli::Invocation& invocation) {
  using Failure = Fallible<protocol::ParsedCommand>;
  const std::optional<std::string_view> name = invocation.subcommand();
  if (!name) return Failure::failure("a subcommand is required but one was not provided");
  const std::optional<protocol::Command> command = protocol::command_named(*name);
  if (!command) {
    return Failure::failure("the subcommand '" + std::string(*name) + "' wasn't recognized");
  }

  protocol::ParsedCommand parsed{};
  parsed.command = *command;
  const protocol::CommandArguments wanted = protocol::arguments_of(*command);
  if (wanted.direction) {
    const auto direction = invocation.text("direction");
    if (!direction) return Failure::failure(missing_argument("direction"));
    parsed.direction = *direction;
  }
  if (wanted.amount) {
    const auto amount = invocation.float32("amount");
    if (!amount) return Failure::failure(missing_argument("amount"));
    parsed.amount = *amount;
  }
  if (wanted.number) {
    const auto number = invocation.unsigned_integer("number");
    if (!number) return Failure::failure(missing_argument("number"));
    parsed.number = *number;
  }
  if (wanted.target) {
    const auto target = invocation.text("target");
    if (!target) return Failure::failure(missing_argument("target"));
    parsed.target = *target;
  }
  return parsed;
}

std::string socket_path_for(std::optional<std::string_view> runtime_dir) {
  if (!runtime_dir || !utf8::is_valid(*runtime_dir)) return "/tmp/kiv.sock";
  std::string path(*runtime_dir);
  if (!path.empty() && path.back() != '/') path += '/';
  path += "kiv.sock";
  return path;
}

std::string socket_path() { return socket_path_for(platform::environment("XDG_RUNTIME_DIR")); }

Fallible<protocol::Document> send_request(std::string_view path, protocol::Value request) {
  using Failure = Fallible<protocol::Document>;
  platform::Result<platform::Connection> connected = platform::connect_unix(path);
  if (!connected.ok()) {
    return Failure::failure("Failed to connect to kiv (is it running?): " +
                            connected.error().text());
  }
  platform::Connection& connection = connected.value();

  // Serialised only once connected; the text goes as soon as it is sent.
  {
    const std::string text = protocol::compact_text(request);
    std::optional<platform::StreamError> sent = platform::write_all(connection, text);
    if (!sent) sent = platform::write_all(connection, "\n");
    if (sent) return Failure::failure("Failed to send request: " + sent->text());
  }

  std::string line;
  {
    platform::LineReader reader(connection);
    platform::Result<std::size_t> read = reader.read_line(line);
    if (!read.ok()) return Failure::failure("Failed to read response: " + read.error().text());
  }

  // The line moves into the document, whose strings reuse its buffer.
  protocol::ParseResult parsed = protocol::parse(std::move(line));
  connection.close();
  if (!parsed.ok()) return Failure::failure("Failed to parse response: " + parsed.error().text());
  return std::move(parsed.document());
}

ResponseOutcome response_outcome(protocol::Value reply) {
  const std::optional<protocol::Value> success = reply.find("success");
  if (success && success->kind() == protocol::Kind::kBoolean && success->as_boolean()) {
    std::optional<protocol::Value> data = reply.find("data");
    if (data && data->is_null()) data.reset();
    return {.status = 0, .data = data, .error_line = {}};
  }
  const std::optional<protocol::Value> error = reply.find("error");
  std::string line = "Error: ";
  if (error && error->kind() == protocol::Kind::kString) {
    line += error->as_string();
  } else {
    line += "Unknown error";
  }
  line += '\n';
  return {.status = 1, .data = std::nullopt, .error_line = std::move(line)};
}

void handle_response(protocol::Value reply) {
  const ResponseOutcome outcome = response_outcome(reply);
  if (outcome.status != 0) exit_with_failure(outcome.error_line);
  if (!outcome.data) return;
  StdoutSink sink;
  if (!protocol::write_indented(*outcome.data, sink) || !sink.finish_line()) {
    platform::exit_print_failure(StandardStream::kStdout, *sink.error());
  }
}

}  // namespace revori

#ifndef REVORI_NO_MAIN
namespace revori {
namespace {

cli::Environment read_environment() {
  cli::Environment environment;
  environment.no_color = platform::environment("NO_COLOR");
  environment.clicolor_force = platform::environment("CLICOLOR_FORCE");
  environment.clicolor = platform::environment("CLICOLOR");
  environment.term = platform::environment("TERM");
  environment.ci = platform::environment("CI");
  environment.stdout_is_terminal = platform::is_terminal(1);
  environment.stderr_is_terminal = platform::is_terminal(2);
  return environment;
}

// Colour is decided only for a report the parser or the driver hands back: a run that reaches the
// window manager prints no styled text, and spares the environment lookups and terminal checks.
[[noreturn]] void emit_and_exit(const cli::ParserExit& exit) {
  cli::emit_and_exit(exit, read_environment());
}

}  // namespace
}  // namespace revori

int main(int argc, char** argv) {
  using namespace revori;
  platform::start_up();

  const cli::ParseOutcome parsed = cli::parse(cli::build_cli(), std::span(argv, argc));
  if (!parsed.ok()) emit_and_exit(parsed.exit());
  Fallible<protocol::ParsedCommand> command = extract_command(parsed.invocation());
  if (!command.ok()) emit_and_exit(cli::message_error(command.message()));

  const protocol::Document request = protocol::build_request(command.value());
  Fallible<protocol::Document> reply = send_request(socket_path(), request.root());
  if (!reply.ok()) exit_with_failure(reply.message() + "\n");

  handle_response(reply.value().root());
  // The run is over: ending without unwinding leaves the reply, the request and the parse to the
  // system, which takes the whole heap back at once instead of block by block.
  std::exit(0);
}
#endif
