#include "driver.h"

#include <array>
#include <new>
#include <variant>

#include "platform/platform.h"

namespace revori {
namespace {

// A message on standard error ends the run with `status`; the message comes without its line
// feed, as every message does.
Ending report(std::string message, ExitStatus status) {
  message += '\n';
  return {.status = status, .stream = Stream::kStderr, .text = std::move(message)};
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
// manager prints no styled text, and spares the environment lookups and terminal checks. A
// reader that went away or a full disk does not change the status of a screen.
Ending screen(const cli::ParserExit& exit) {
  return {.status = exit.status,
          .stream = exit.stream,
          .text = cli::text_for_stream(exit, read_environment()),
          .if_unprinted = IfUnprinted::kKeepStatus};
}

// A print that failed is an internal failure. Nothing is left to tell if its report cannot be
// printed either.
Ending print_failure(Stream stream, const platform::StreamError& error) {
  const std::string_view name = stream == Stream::kStdout ? "stdout" : "stderr";
  std::string text = "revori: internal failure in thread 'main' while printing to ";
  text += name;
  text += ":\nfailed printing to ";
  text += name;
  text += ": ";
  text += error.text();
  text +=
      "\nnote: for a backtrace, run it under gdb with a breakpoint on _exit: "
      "gdb -ex 'break _exit' -ex run -ex bt --args revori ...\n";
  return {.status = ExitStatus::kInternal,
          .stream = Stream::kStderr,
          .text = std::move(text),
          .if_unprinted = IfUnprinted::kKeepStatus};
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
    const auto printed = platform::print(Stream::kStdout, text);
    if (!printed.ok()) error_ = printed.error();
    return printed.ok();
  }

  std::string pending_;
  std::optional<platform::StreamError> error_;
};

platform::StreamResult<void> print_data(protocol::Value data) {
  StdoutSink sink;
  switch (protocol::write_indented(data, sink)) {
    case protocol::WriteOutcome::kWritten:
      break;
    case protocol::WriteOutcome::kRefused:
      return sink.error();
    case protocol::WriteOutcome::kOutOfMemory:
      // Running out of memory for the text is a failure to print it, like a failed write.
      return platform::StreamError::out_of_memory();
  }
  if (!sink.finish_line()) return sink.error();
  return {};
}

}  // namespace

std::string request_for(const cli::Invocation& invocation) {
  const cli::SubcommandDef& subcommand = invocation.subcommand();
  const std::span<const ArgumentValue> values = invocation.values();
  std::array<protocol::RequestArgument, cli::kMaxArguments> arguments;
  for (std::size_t i = 0; i < values.size(); ++i) {
    arguments[i] = {subcommand.arguments[i].id, values[i]};
  }
  return protocol::request_text(subcommand.name, std::span(arguments.data(), values.size()));
}

Result<protocol::Document> send_request(std::string_view path, const cli::Invocation& invocation) {
  auto connected = platform::connect_unix(path);
  if (!connected.ok()) {
    return Failure{"Failed to connect to kiv (is it running?): " + connected.error().text()};
  }
  platform::Connection& connection = connected.value();

  // Made only once connected; the text goes as soon as it is sent.
  {
    const std::string text = request_for(invocation);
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

Ending handle_response(protocol::Document reply) {
  const protocol::Value root = reply.root();
  const std::optional<protocol::Value> success = root.find("success");
  if (success && success->kind() == protocol::Kind::kBoolean && success->as_boolean()) {
    std::optional<protocol::Value> data = root.find("data");
    if (data && data->is_null()) data.reset();
    return {.status = ExitStatus::kSuccess, .data = data, .reply = std::move(reply)};
  }
  const std::optional<protocol::Value> error = root.find("error");
  // A refusal's text is copied into its report, and a huge one may not fit in memory twice:
  // that is a failure to print the report, as running out for the data's text is.
  try {
    std::string message = "Error: ";
    if (error && error->kind() == protocol::Kind::kString) {
      message += error->as_string();
    } else {
      message += "Unknown error";
    }
    return report(std::move(message), ExitStatus::kFailure);
  } catch (const std::bad_alloc&) {
    return print_failure(Stream::kStderr, platform::StreamError::out_of_memory());
  }
}

Ending run(std::span<const char* const> words) {
  auto parsed = cli::parse(cli::build_cli(), words);
  if (!parsed.ok()) return screen(parsed.error());
  auto reply =
      send_request(platform::socket_path(platform::environment("XDG_RUNTIME_DIR")), parsed.value());
  if (!reply.ok()) return report(reply.message(), ExitStatus::kFailure);
  return handle_response(std::move(reply).value());
}

// Ends the process from here, so that the ending and the reply it holds are never destroyed:
// they go back to the system with the process. Returning the status to main instead costs 300
// more instructions per run, 23,792 -> 24,097 (+1.3 %) with XDG_RUNTIME_DIR alone and +0.7 % in
// an environment of 38 variables (`revori focus left`, callgrind, bench/startup/run.sh).
void finish(const Ending& ending) {
  const platform::StreamResult<void> printed =
      ending.data ? print_data(*ending.data) : platform::print(ending.stream, ending.text);
  if (!printed.ok() && ending.if_unprinted == IfUnprinted::kInternalFailure) {
    finish(print_failure(ending.stream, printed.error()));
  }
  platform::exit_process(ending.status);
}

}  // namespace revori
