// Fuzzes the command-line parser and everything it renders. The input is split on NUL bytes into
// argument words, argument zero included (an empty input gives no words at all), so words may
// hold invalid UTF-8, escape sequences and control characters.
//
// A successful parse must hand the driver what it relies on: one of the table's subcommands with a
// value of the right kind for each of its arguments, and nothing else, text values being words
// as typed. The driver's request must then carry those values under the arguments' ids: texts
// unchanged, the number as is, the amount widened (null when not finite). A
// terminating output must go to standard output with status 0 or to standard error with status
// 2, and end with exactly one line feed, with colour and without; without colour it holds no
// escape sequence or control character, and stripping it again changes nothing.
//
// The input as one text also goes through strip_escapes and the display width:
// never more than the scalar values counted, exactly those without control characters, and
// the same whatever style wraps the text.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <variant>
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

// strip_escapes keeps a subsequence of its input, drops every control character it must drop,
// and leaves its own output alone.
void check_stripping(std::string_view text) {
  const std::string stripped = cli::strip_escapes(text);
  std::size_t at = 0;
  for (const char c : stripped) {
    require(!cli::is_removed_control(c), "a control character survives", stripped);
    at = text.find(c, at);
    require(at != std::string_view::npos, "stripping added or reordered bytes", stripped);
    ++at;
  }
  require(cli::strip_escapes(stripped) == stripped, "stripping twice changes the text", stripped);
}

void check_exit(const cli::ParserExit& exit) {
  const bool legal =
      (exit.stream == revori::Stream::kStdout && exit.status == revori::ExitStatus::kSuccess) ||
      (exit.stream == revori::Stream::kStderr && exit.status == revori::ExitStatus::kUsage);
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

// The invocation holds exactly one value per argument of its subcommand, each of the
// argument's kind; text values are words as typed.
void check_invocation(const cli::Invocation& invocation, const std::vector<std::string>& words) {
  const cli::SubcommandDef& subcommand = invocation.subcommand();
  require(subcommand.command.has_value(), "a parse of the help subcommand", subcommand.name);
  const auto values = invocation.values();
  require(values.size() == subcommand.arguments.size(), "a value present or missing wrongly",
          subcommand.name);
  for (std::size_t i = 0; i < values.size(); ++i) {
    require(revori::type_of(values[i]) == subcommand.arguments[i].type, "a value of the wrong kind",
            subcommand.arguments[i].id);
    if (const auto* text = std::get_if<std::string_view>(&values[i])) {
      require(is_word(*text, words), "a text value is not a word as typed", *text);
      require(revori::utf8::is_valid(*text), "a text value is not UTF-8", *text);
    }
  }
}

// The request is JSON text that carries the wire name and every value under its argument's id:
// texts unchanged, the number as is, the amount widened (null when not finite), and nothing else.
// Without an amount it is the writer's compact form of what it reads back as; an amount may read
// back one step from the double it was written from (doc/testing.md), though never as another
// float.
void check_request(const cli::Invocation& invocation) {
  const cli::SubcommandDef& subcommand = invocation.subcommand();
  const std::string text = revori::request_for(invocation);
  auto reread = protocol::parse(text);
  require(reread.ok(), "the request is not JSON", text);
  const protocol::Value root = reread.value().root();
  const auto values = invocation.values();
  const bool has_amount =
      std::any_of(values.begin(), values.end(),
                  [](const revori::ArgumentValue& v) { return std::holds_alternative<float>(v); });
  require(has_amount || protocol::compact_text(root) == text,
          "the request is not in the writer's compact form", text);
  const auto command = root.find("command");
  const auto args = root.find("args");
  require(root.size() == 2 && command && command->kind() == protocol::Kind::kString &&
              command->as_string() == protocol::wire_name(subcommand.name) && args &&
              args->kind() == protocol::Kind::kObject,
          "a malformed envelope", text);
  require(args->size() == subcommand.arguments.size(), "the wrong number of arguments", text);

  for (std::size_t i = 0; i < values.size(); ++i) {
    const auto member = args->find(subcommand.arguments[i].id);
    bool sent_right = member.has_value();
    if (const auto* text = std::get_if<std::string_view>(&values[i])) {
      sent_right =
          sent_right && member->kind() == protocol::Kind::kString && member->as_string() == *text;
    } else if (const auto* number = std::get_if<std::uint64_t>(&values[i])) {
      sent_right = sent_right && member->kind() == protocol::Kind::kUnsigned &&
                   member->as_unsigned() == *number;
    } else {
      const float typed = std::get<float>(values[i]);
      sent_right =
          sent_right &&
          (std::isfinite(typed)
               ? member->kind() == protocol::Kind::kDouble &&
                     std::bit_cast<std::uint32_t>(static_cast<float>(member->as_double())) ==
                         std::bit_cast<std::uint32_t>(typed)
               : member->is_null());
    }
    require(sent_right, "a value changed on its way into the request", text);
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
    check_invocation(outcome.value(), words);
    check_request(outcome.value());
  } else {
    check_exit(outcome.error());
  }

  check_stripping(input);
  if (revori::utf8::is_valid(input)) {
    check_width(input);
    check_width(cli::strip_escapes(input));
  }
  return 0;
}
