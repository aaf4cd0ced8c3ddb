#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "protocol/protocol.h"

namespace revori::protocol {
namespace {

std::string request_text(const ParsedCommand& command) {
  return compact_text(build_request(command).root());
}

TEST(Commands, NameEachCommandOnTheCommandLineAndOnTheWire) {
  std::string table;
  for (std::size_t i = 0; i < kCommandCount; ++i) {
    auto command = static_cast<Command>(i);
    CommandArguments arguments = arguments_of(command);
    table += std::string(subcommand_name(command)) + " " + std::string(wire_name(command)) + " " +
             (arguments.direction ? "d" : "-") + (arguments.amount ? "a" : "-") +
             (arguments.number ? "n" : "-") + (arguments.target ? "t" : "-") + "\n";
    EXPECT_EQ(command_named(subcommand_name(command)), command);
  }
  EXPECT_EQ(table,
            "focus focus d---\n"
            "swap swap d---\n"
            "resize resize da--\n"
            "close close ----\n"
            "workspace workspace --n-\n"
            "move-to-workspace move_to_workspace --n-\n"
            "toggle-floating toggle_floating ----\n"
            "equalize equalize ----\n"
            "reload reload ----\n"
            "exit exit ----\n"
            "get-workspaces get_workspaces ----\n"
            "get-focused get_focused ----\n"
            "get-tree get_tree ----\n"
            "focus-monitor focus_monitor ---t\n"
            "move-to-monitor move_to_monitor ---t\n"
            "get-monitors get_monitors ----\n");
  for (std::string_view name : {"", "Focus", "move_to_workspace", "help", "focus "}) {
    EXPECT_EQ(command_named(name), std::nullopt) << name;
  }
}

TEST(BuildRequest, WritesTheEnvelopeWithTheCommandsArguments) {
  struct Case {
    ParsedCommand command;
    const char* text;
  };
  const float infinity = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {{.command = Command::kClose}, "{\"args\":{},\"command\":\"close\"}"},
      {{.command = Command::kReload}, "{\"args\":{},\"command\":\"reload\"}"},
      {{.command = Command::kGetTree}, "{\"args\":{},\"command\":\"get_tree\"}"},
      {{.command = Command::kToggleFloating,
        .direction = "ignored",
        .amount = 2.0F,
        .number = 4,
        .target = "ignored"},
       "{\"args\":{},\"command\":\"toggle_floating\"}"},
      {{.command = Command::kFocus, .direction = "left"},
       "{\"args\":{\"direction\":\"left\"},\"command\":\"focus\"}"},
      {{.command = Command::kSwap, .direction = ""},
       "{\"args\":{\"direction\":\"\"},\"command\":\"swap\"}"},
      {{.command = Command::kFocus, .direction = "a\"b\\c\n\x01\xc3\xa9/"},
       "{\"args\":{\"direction\":\"a\\\"b\\\\c\\n\\u0001\xc3\xa9/\"},\"command\":\"focus\"}"},
      {{.command = Command::kResize, .direction = "left", .amount = 0.05F},
       "{\"args\":{\"amount\":0.05000000074505806,\"direction\":\"left\"},\"command\":\"resize\"}"},
      {{.command = Command::kResize, .direction = "up", .amount = 0.1F},
       "{\"args\":{\"amount\":0.10000000149011612,\"direction\":\"up\"},\"command\":\"resize\"}"},
      {{.command = Command::kResize, .direction = "up", .amount = 0.5F},
       "{\"args\":{\"amount\":0.5,\"direction\":\"up\"},\"command\":\"resize\"}"},
      {{.command = Command::kResize, .direction = "left", .amount = 1.0F},
       "{\"args\":{\"amount\":1.0,\"direction\":\"left\"},\"command\":\"resize\"}"},
      {{.command = Command::kResize, .direction = "left", .amount = 1e-7F},
       "{\"args\":{\"amount\":1.0000000116860974e-7,\"direction\":\"left\"},\"command\":"
       "\"resize\"}"},
      {{.command = Command::kResize, .direction = "left", .amount = -0.1F},
       "{\"args\":{\"amount\":-0.10000000149011612,\"direction\":\"left\"},\"command\":"
       "\"resize\"}"},
      {{.command = Command::kResize, .direction = "left", .amount = infinity},
       "{\"args\":{\"amount\":null,\"direction\":\"left\"},\"command\":\"resize\"}"},
      {{.command = Command::kResize, .direction = "left", .amount = -infinity},
       "{\"args\":{\"amount\":null,\"direction\":\"left\"},\"command\":\"resize\"}"},
      {{.command = Command::kResize,
        .direction = "left",
        .amount = std::numeric_limits<float>::quiet_NaN()},
       "{\"args\":{\"amount\":null,\"direction\":\"left\"},\"command\":\"resize\"}"},
      {{.command = Command::kWorkspace, .number = 3},
       "{\"args\":{\"number\":3},\"command\":\"workspace\"}"},
      {{.command = Command::kWorkspace, .number = 0},
       "{\"args\":{\"number\":0},\"command\":\"workspace\"}"},
      {{.command = Command::kMoveToWorkspace, .number = std::numeric_limits<std::uint64_t>::max()},
       "{\"args\":{\"number\":18446744073709551615},\"command\":\"move_to_workspace\"}"},
      {{.command = Command::kMoveToMonitor, .target = "next"},
       "{\"args\":{\"target\":\"next\"},\"command\":\"move_to_monitor\"}"},
      {{.command = Command::kFocusMonitor, .target = "HDMI-A-1"},
       "{\"args\":{\"target\":\"HDMI-A-1\"},\"command\":\"focus_monitor\"}"},
  };
  for (const Case& c : cases) EXPECT_EQ(request_text(c.command), c.text) << c.text;
}

}  // namespace
}  // namespace revori::protocol
