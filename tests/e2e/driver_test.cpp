// The driver's request step over the command table: every subcommand the parser accepts becomes
// the request with the subcommand's wire name and each argument's value under its id, written
// byte for byte as the compact writer writes the same request built as a document.
#include "driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace revori {
namespace {

std::string request_text_for(std::vector<const char*> words) {
  words.insert(words.begin(), "revori");
  auto parsed = cli::parse(cli::build_cli(), words);
  if (!parsed.ok()) return "(not parsed) " + parsed.error().text;
  return request_for(parsed.value());
}

TEST(RequestFor, EverySubcommandOfTheTable) {
  const struct {
    std::vector<const char*> words;
    std::string_view request;
  } cases[] = {
      {{"focus", "left"}, R"({"args":{"direction":"left"},"command":"focus"})"},
      {{"swap", "up"}, R"({"args":{"direction":"up"},"command":"swap"})"},
      {{"resize", "left"},
       R"({"args":{"amount":0.05000000074505806,"direction":"left"},"command":"resize"})"},
      {{"resize", "down", "--", "-0.1"},
       R"({"args":{"amount":-0.10000000149011612,"direction":"down"},"command":"resize"})"},
      {{"resize", "right", "nan"},
       R"({"args":{"amount":null,"direction":"right"},"command":"resize"})"},
      {{"close"}, R"({"args":{},"command":"close"})"},
      {{"workspace", "+007"}, R"({"args":{"number":7},"command":"workspace"})"},
      {{"move-to-workspace", "18446744073709551615"},
       R"({"args":{"number":18446744073709551615},"command":"move_to_workspace"})"},
      {{"toggle-floating"}, R"({"args":{},"command":"toggle_floating"})"},
      {{"focus-monitor", ""}, R"({"args":{"target":""},"command":"focus_monitor"})"},
      {{"move-to-monitor", "DP-1"}, R"({"args":{"target":"DP-1"},"command":"move_to_monitor"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(request_text_for(c.words), c.request) << c.words[0];

  // The subcommands without arguments, whichever the table holds: an empty "args".
  for (const cli::SubcommandDef& subcommand : cli::build_cli().subcommands) {
    if (!subcommand.arguments.empty()) continue;
    const std::string name(subcommand.name);
    EXPECT_EQ(request_text_for({name.c_str()}),
              R"({"args":{},"command":")" + protocol::wire_name(name) + R"("})");
  }
}

// The request as it was made before it was written directly: a document built member by member,
// which sorts each object's members, written by the compact writer.
std::string document_request(std::string_view subcommand_name,
                             std::span<const protocol::RequestArgument> arguments) {
  protocol::Builder builder;
  builder.begin_object();
  builder.key("command");
  builder.string(protocol::wire_name(subcommand_name));
  builder.key("args");
  builder.begin_object();
  for (const protocol::RequestArgument& argument : arguments) {
    builder.key(argument.id);
    if (const auto* text = std::get_if<std::string_view>(&argument.value)) {
      builder.string(*text);
    } else if (const auto* number = std::get_if<std::uint64_t>(&argument.value)) {
      builder.unsigned_integer(*number);
    } else {
      builder.number(static_cast<double>(std::get<float>(argument.value)));
    }
  }
  builder.end_object();
  builder.end_object();
  return protocol::compact_text(builder.finish().root());
}

// Values that take every way of the writers: escapes, control bytes, characters of two to four
// bytes, a string longer than the writer's piece of 4096 bytes, integers around the writer's
// steps of four and eight digits, floats at the ends of their range and of each layout.
std::vector<ArgumentValue> awkward_values(ValueType type) {
  static const std::string long_text = [] {
    std::string text;
    for (int i = 0; i < 700; ++i) text += "ab\"\x01\\\xc3\xa9/";
    return text;
  }();
  switch (type) {
    case ValueType::kText:
      return {"",
              "left",
              "a\"b\\c",
              "\b\f\n\r\t",
              "\x01\x1f\x7f",
              "/",
              "caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x98\x80 \xe2\x80\xa8",
              "HDMI-A-1 \"1\"\n",
              "exactly sixteen!",
              long_text};
    case ValueType::kUnsigned64:
      return {std::uint64_t{0},         std::uint64_t{9},
              std::uint64_t{10},        std::uint64_t{9999},
              std::uint64_t{10000},     std::uint64_t{99999999},
              std::uint64_t{100000000}, std::uint64_t{9007199254740993},
              std::uint64_t{1} << 63,   std::numeric_limits<std::uint64_t>::max()};
    case ValueType::kFloat32:
      return {0.05F,
              0.1F,
              0.5F,
              1.0F,
              -0.0F,
              0.0F,
              -0.1F,
              1e-7F,
              1e-45F,
              1.17549435e-38F,
              3.4028235e38F,
              -3.4028235e38F,
              16777216.0F,
              1e15F,
              1e16F,
              123456.7F,
              std::numeric_limits<float>::infinity(),
              -std::numeric_limits<float>::infinity(),
              std::numeric_limits<float>::quiet_NaN()};
  }
  return {};
}

TEST(RequestFor, WritesWhatTheDocumentWrote) {
  for (const cli::SubcommandDef& subcommand : cli::build_cli().subcommands) {
    // Every combination of awkward values for the subcommand's arguments, in table order and
    // reversed, since the members must come out sorted either way.
    std::vector<std::vector<protocol::RequestArgument>> combinations = {{}};
    for (const cli::ArgumentDef& argument : subcommand.arguments) {
      std::vector<std::vector<protocol::RequestArgument>> longer;
      for (const auto& combination : combinations) {
        for (const ArgumentValue& value : awkward_values(argument.type)) {
          longer.push_back(combination);
          longer.back().push_back({argument.id, value});
        }
      }
      combinations = std::move(longer);
    }
    for (auto& arguments : combinations) {
      for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(protocol::request_text(subcommand.name, arguments),
                  document_request(subcommand.name, arguments))
            << subcommand.name;
        std::reverse(arguments.begin(), arguments.end());
      }
    }
  }
}

}  // namespace
}  // namespace revori
