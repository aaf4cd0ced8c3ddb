// Fuzzes the command-line parser and everything it renders. The input is split on NUL bytes into
// argument words, argument zero included (an empty input gives no words at all), so words may
// hold invalid UTF-8, escape sequences and control characters.
//
// A successful parse must hand the driver what it relies on: one of the 16 subcommands with every
// value that subcommand carries, and nothing else, text values being words as typed. The driver
// must then extract the command without complaint, and its request must carry those values:
// texts unchanged, the number as is, the amount widened (null when not finite). A
// terminating output must go to standard output with status 0 or to standard error with status
// 2, and end with exactly one line feed, with colour and without; without colour it holds no
// escape sequence or control character, and stripping it again changes nothing.
//
// The input as one text also goes through strip_escapes, message_error and the display width:
// never more than the scalar values counted, exactly those without control characters, and
// the same whatever style wraps the text.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.h"
#include "cli/cli.h"
#include "cli/styled_text.h"
#include "driver.h"
#include "property.h"
#include "protocol/protocol.h"

namespace {

namespace cli = revori::cli;
namespace protocol = revori::protocol;

bool is_removed_control(unsigned char c) {
  return (c < 0x20 && c != '\t' && c != '\n' && c != '\f' && c != '\r') || c == 0x7F;
}

// strip_escapes keeps a subsequence of its input, drops every control character it must drop,
// and leaves its own output alone.
void check_stripping(std::string_view text) {
  const std::string stripped = cli::strip_escapes(text);
  std::size_t at = 0;
  for (const char c : stripped) {
    require(!is_removed_control(static_cast<unsigned char>(c)), "a control character survives",
            stripped);
    at = text.find(c, at);
    require(at != std::string_view::npos, "stripping added or reordered bytes", stripped);
    ++at;
  }
  require(cli::strip_escapes(stripped) == stripped, "stripping twice changes the text", stripped);
}

void check_exit(const cli::ParserExit& exit) {
  const bool legal = (exit.stream == cli::Stream::kStdout && exit.status == 0) ||
                     (exit.stream == cli::Stream::kStderr && exit.status == 2);
  require(legal, "an illegal stream and status", exit.text);
  const std::string plain = cli::strip_escapes(exit.text);
  for (const std::string_view text : {std::string_view(exit.text), std::string_view(plain)}) {
    require(text.ends_with("\n") && !text.ends_with("\n\n"), "not one final line feed", text);
    require(revori::utf8::is_valid(text), "the output is not UTF-8", text);
  }
  check_stripping(exit.text);
}

bool has_control(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  }
  return false;
}

void check_width(std::string_view text) {
  namespace detail = revori::cli::detail;
  const std::size_t width = detail::display_width(text);
  const std::size_t scalars = revori::utf8::scalar_count(text);
  require(width <= scalars, "wider than its scalar values", text);
  if (has_control(text)) return;
  require(width == scalars, "a plain text is not as wide as its scalar values", text);
  for (const auto role :
       {detail::Role::kHeading, detail::Role::kErrorLabel, detail::Role::kLiteral,
        detail::Role::kPlaceholder, detail::Role::kAccepted, detail::Role::kOffending}) {
    require(detail::display_width(detail::styled(role, text)) == width, "a style changes the width",
            text);
  }
}

bool is_word(std::string_view value, const std::vector<std::string>& words) {
  for (const auto& word : words) {
    if (word == value) return true;
  }
  return false;
}

void check_invocation(const cli::Invocation& invocation, const std::vector<std::string>& words) {
  const auto name = invocation.subcommand();
  require(name.has_value(), "a parse without a subcommand", "");
  const auto command = protocol::command_named(*name);
  require(command.has_value(), "a parse with an unknown subcommand", *name);
  const auto carried = protocol::arguments_of(*command);

  for (const auto id : {"direction", "target"}) {
    const auto value = invocation.text(id);
    const bool expected = std::string_view(id) == "direction" ? carried.direction : carried.target;
    require(value.has_value() == expected, "a text value present or missing wrongly", *name);
    if (value) {
      require(is_word(*value, words), "a text value is not a word as typed", *value);
      require(revori::utf8::is_valid(*value), "a text value is not UTF-8", *value);
    }
  }
  require(invocation.unsigned_integer("number").has_value() == carried.number,
          "number present or missing wrongly", *name);
  require(invocation.float32("amount").has_value() == carried.amount,
          "amount present or missing wrongly", *name);
}

// The member `key` of the request's "args" holds the expected text.
void require_text(protocol::Value args, const char* key, std::string_view expected) {
  const auto member = args.find(key);
  require(member && member->kind() == protocol::Kind::kString && member->as_string() == expected,
          "a text value changed on its way into the request", expected);
}

void check_request(const cli::Invocation& invocation) {
  auto extracted = revori::extract_command(invocation);
  require(extracted.ok(), "the driver rejects a parsed invocation",
          extracted.ok() ? "" : extracted.message());
  const protocol::ParsedCommand parsed = extracted.value();
  const protocol::Document request = protocol::build_request(parsed);
  const protocol::Value root = request.root();
  const auto command = root.find("command");
  const auto args = root.find("args");
  require(root.size() == 2 && command && command->kind() == protocol::Kind::kString &&
              command->as_string() == protocol::wire_name(parsed.command) && args &&
              args->kind() == protocol::Kind::kObject,
          "a malformed envelope", protocol::compact_text(root));

  const auto carried = protocol::arguments_of(parsed.command);
  const std::size_t carried_count = std::size_t{carried.direction} + std::size_t{carried.amount} +
                                    std::size_t{carried.number} + std::size_t{carried.target};
  require(args->size() == carried_count, "the wrong number of arguments",
          protocol::compact_text(root));
  if (carried.direction) require_text(*args, "direction", *invocation.text("direction"));
  if (carried.target) require_text(*args, "target", *invocation.text("target"));
  if (carried.number) {
    const auto number = args->find("number");
    require(number && number->kind() == protocol::Kind::kUnsigned &&
                number->as_unsigned() == *invocation.unsigned_integer("number"),
            "the number changed on its way into the request", protocol::compact_text(root));
  }
  if (carried.amount) {
    const float typed = *invocation.float32("amount");
    const auto amount = args->find("amount");
    const bool sent_right =
        amount &&
        (std::isfinite(typed) ? amount->kind() == protocol::Kind::kDouble &&
                                    std::bit_cast<std::uint64_t>(amount->as_double()) ==
                                        std::bit_cast<std::uint64_t>(static_cast<double>(typed))
                              : amount->is_null());
    require(sent_right, "the amount changed on its way into the request",
            protocol::compact_text(root));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> words;
  if (!input.empty()) {
    std::size_t begin = 0;
    while (true) {
      const std::size_t end = input.find('\0', begin);
      words.emplace_back(input.substr(begin, end - begin));
      if (end == std::string_view::npos) break;
      begin = end + 1;
    }
  }
  std::vector<const char*> argv;
  for (const auto& word : words) argv.push_back(word.c_str());

  const auto outcome = cli::parse(cli::build_cli(), std::span<const char* const>(argv));
  if (outcome.ok()) {
    check_invocation(outcome.invocation(), words);
    check_request(outcome.invocation());
  } else {
    check_exit(outcome.exit());
  }

  check_stripping(input);
  if (revori::utf8::is_valid(input)) {
    check_width(input);
    check_width(cli::strip_escapes(input));
    const auto report = cli::message_error(input);
    require(report.stream == cli::Stream::kStderr && report.status == 2,
            "message_error is not an error", report.text);
    check_exit(report);
  }
  return 0;
}
