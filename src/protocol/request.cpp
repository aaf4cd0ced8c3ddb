#include <array>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string_view>

#include "protocol/protocol.h"

namespace revori::protocol {

namespace {

struct CommandInfo {
  std::string_view subcommand;
  std::string_view wire;
  CommandArguments arguments;
};

constexpr CommandArguments kNone{false, false, false, false};
constexpr CommandArguments kDirection{true, false, false, false};
constexpr CommandArguments kResize{true, true, false, false};
constexpr CommandArguments kNumber{false, false, true, false};
constexpr CommandArguments kTarget{false, false, false, true};

// In the order of Command.
constexpr std::array<CommandInfo, kCommandCount> kCommands{{
    {"focus", "focus", kDirection},
    {"swap", "swap", kDirection},
    {"resize", "resize", kResize},
    {"close", "close", kNone},
    {"workspace", "workspace", kNumber},
    {"move-to-workspace", "move_to_workspace", kNumber},
    {"toggle-floating", "toggle_floating", kNone},
    {"equalize", "equalize", kNone},
    {"reload", "reload", kNone},
    {"exit", "exit", kNone},
    {"get-workspaces", "get_workspaces", kNone},
    {"get-focused", "get_focused", kNone},
    {"get-tree", "get_tree", kNone},
    {"focus-monitor", "focus_monitor", kTarget},
    {"move-to-monitor", "move_to_monitor", kTarget},
    {"get-monitors", "get_monitors", kNone},
}};

const CommandInfo& info(Command command) { return kCommands[static_cast<std::size_t>(command)]; }

}  // namespace

std::optional<Command> command_named(std::string_view name) {
  for (std::size_t i = 0; i < kCommands.size(); ++i) {
    if (kCommands[i].subcommand == name) return static_cast<Command>(i);
  }
  return std::nullopt;
}

std::string_view subcommand_name(Command command) { return info(command).subcommand; }
std::string_view wire_name(Command command) { return info(command).wire; }
CommandArguments arguments_of(Command command) { return info(command).arguments; }

Document build_request(const ParsedCommand& command) {
  CommandArguments arguments = arguments_of(command.command);
  Builder builder;
  builder.begin_object();
  builder.key("command");
  builder.string(wire_name(command.command));
  builder.key("args");
  builder.begin_object();
  if (arguments.direction) {
    builder.key("direction");
    builder.string(command.direction);
  }
  if (arguments.amount) {
    builder.key("amount");
    // Widening a float to a double is exact; number() turns infinity and NaN into null.
    builder.number(static_cast<double>(command.amount));
  }
  if (arguments.number) {
    builder.key("number");
    builder.unsigned_integer(command.number);
  }
  if (arguments.target) {
    builder.key("target");
    builder.string(command.target);
  }
  builder.end_object();
  builder.end_object();
  return builder.finish();
}

}  // namespace revori::protocol
