// The driver's request step over the command table: every subcommand the parser accepts becomes
// the request with the subcommand's wire name and each argument's value under its id.
#include "driver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace revori {
namespace {

std::string request_text_for(std::vector<const char*> words) {
  words.insert(words.begin(), "revori");
  auto parsed = cli::parse(cli::build_cli(), words);
  if (!parsed.ok()) return "(not parsed) " + parsed.error().text;
  return protocol::compact_text(request_for(parsed.value()).root());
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

}  // namespace
}  // namespace revori
