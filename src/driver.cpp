#include "driver.h"

#include <new>
#include <variant>

#include "platform/platform.h"

namespace revori {
namespace {

using platform::StandardStream;

// Prints a report of the run's end on standard error and ends the process with `status`; a
// report that cannot be printed ends it as an internal failure instead.
[[noreturn]] void exit_with_report(std::string_view line, ExitStatus status) {
  if (const auto printed = platform::print(StandardStream::kStderr, line); !printed.ok()) {
    platform::exit_print_failure(StandardStream::kStderr, printed.error());
  }
  platform::exit_process(status);
}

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

// Colour is decided only for a screen the parser hands back: a run that reaches the window
// manager prints no styled text, and spares the environment lookups and terminal checks. The
// screen is written once; a reader that went away or a full disk does not change the status.
[[noreturn]] void exit_with_screen(const cli::ParserExit& exit) {
  const std::string text = cli::text_for_stream(exit, read_environment());
  (void)platform::print(
      exit.stream == Stream::kStdout ? StandardStream::kStdout : StandardStream::kStderr, text);
  platform::exit_process(exit.status);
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
  const platform::StreamError& error() const { return *error_; }

 private:
  static constexpr std::size_t kCapacity = 64 * 1024;

  bool flush() {
    const bool printed = print(pending_);
    pending_.clear();
    return printed;
  }
  bool print(std::string_view text) {
    const auto printed = platform::print(StandardStream::kStdout, text);
    if (!printed.ok()) error_ = printed.error();
    return printed.ok();
  }

  std::string pending_;
  std::optional<platform::StreamError> error_;
};

}  // namespace

protocol::Document request_for(const cli::Invocation& invocation) {
  const cli::SubcommandDef& subcommand = invocation.subcommand();
  const std::span<const ArgumentValue> values = invocation.values();
  std::array<protocol::RequestArgument, cli::kMaxArguments> arguments;
  for (std::size_t i = 0; i < values.size(); ++i) {
    arguments[i] = {subcommand.arguments[i].id, values[i]};
  }
  return protocol::build_request(subcommand.name, std::span(arguments.data(), values.size()));
}

Result<protocol::Document> send_request(std::string_view path, protocol::Value request) {
  auto connected = platform::connect_unix(path);
  if (!connected.ok()) {
    return Failure{"Failed to connect to kiv (is it running?): " + connected.error().text()};
  }
  platform::Connection& connection = connected.value();

  // Serialised only once connected; the text goes as soon as it is sent.
  {
    const std::string text = protocol::compact_text(request);
    auto sent = platform::write_all(connection, text);
    if (sent.ok()) sent = platform::write_all(connection, "\n");
    if (!sent.ok()) return Failure{"Failed to send request: " + sent.error().text()};
  }

  std::string line;
  {
    platform::LineReader reader(connection);
    const auto read = reader.read_line(line);
    if (!read.ok()) return Failure{"Failed to read response: " + read.error().text()};
  }

  // The line moves into the document, whose strings reuse its buffer.
  auto parsed = protocol::parse(std::move(line));
  connection.close();
  if (!parsed.ok()) {
    const auto* read_error = std::get_if<protocol::ReadError>(&parsed.error());
    return Failure{"Failed to parse response: " +
                   (read_error != nullptr ? read_error->text()
                                          : platform::StreamError::out_of_memory().text())};
  }
  return std::move(parsed).value();
}

ResponseOutcome response_outcome(protocol::Value reply) {
  const std::optional<protocol::Value> success = reply.find("success");
  if (success && success->kind() == protocol::Kind::kBoolean && success->as_boolean()) {
    std::optional<protocol::Value> data = reply.find("data");
    if (data && data->is_null()) data.reset();
    return {.status = ExitStatus::kSuccess, .data = data, .error_line = {}};
  }
  const std::optional<protocol::Value> error = reply.find("error");
  std::string line = "Error: ";
  if (error && error->kind() == protocol::Kind::kString) {
    line += error->as_string();
  } else {
    line += "Unknown error";
  }
  line += '\n';
  return {.status = ExitStatus::kFailure, .data = std::nullopt, .error_line = std::move(line)};
}

ExitStatus handle_response(protocol::Value reply) {
  // A refusal's text is copied into its report, and a huge one may not fit in memory twice:
  // that is a failure to print the report, as running out for the data's text is below.
  ResponseOutcome outcome;
  try {
    outcome = response_outcome(reply);
  } catch (const std::bad_alloc&) {
    platform::exit_print_failure(StandardStream::kStderr, platform::StreamError::out_of_memory());
  }
  if (outcome.status != ExitStatus::kSuccess) exit_with_report(outcome.error_line, outcome.status);
  if (outcome.data) {
    StdoutSink sink;
    const protocol::WriteOutcome written = protocol::write_indented(*outcome.data, sink);
    // Running out of memory for the text is a failure to print it, like a failed write.
    if (written == protocol::WriteOutcome::kOutOfMemory) {
      platform::exit_print_failure(StandardStream::kStdout, platform::StreamError::out_of_memory());
    }
    if (written == protocol::WriteOutcome::kRefused || !sink.finish_line()) {
      platform::exit_print_failure(StandardStream::kStdout, sink.error());
    }
  }
  return outcome.status;
}

void run(std::span<const char* const> words) {
  auto parsed = cli::parse(cli::build_cli(), words);
  if (!parsed.ok()) exit_with_screen(parsed.error());

  const protocol::Document request = request_for(parsed.value());
  auto reply =
      send_request(platform::socket_path(platform::environment("XDG_RUNTIME_DIR")), request.root());
  if (!reply.ok()) exit_with_report(reply.message() + "\n", ExitStatus::kFailure);

  // The run ends here, without unwinding: the reply, the request and the parse go back to the
  // system with the whole heap at once instead of block by block.
  platform::exit_process(handle_response(reply.value().root()));
}

}  // namespace revori
