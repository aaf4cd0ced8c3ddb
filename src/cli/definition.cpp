// The one table of revori's subcommands. Everything that parses, renders, completes, sends or
// serves a command reads it through build_cli() and help_subcommand(): a new subcommand is one
// row here (and its Command), plus kiv-sim's handler and the documents.
#include <algorithm>

#include "cli/cli.h"

namespace revori::cli {
namespace {

constexpr std::string_view kDefaultAmount = "0.05";

// The words the window manager understands, offered by the completions. The help texts say the
// same for the user.
constexpr std::string_view kDirections[] = {"left", "right", "up", "down"};
constexpr std::string_view kTargets[] = {"next", "prev", "left", "right"};
constexpr std::string_view kWorkspaces[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};

constexpr ArgumentDef kDirection = {.id = "direction",
                                    .value_name = "DIRECTION",
                                    .required = true,
                                    .type = ValueType::kText,
                                    .default_value = std::nullopt,
                                    .help = "Direction: left, right, up, down",
                                    .suggestions = kDirections};
constexpr ArgumentDef kAmount = {.id = "amount",
                                 .value_name = "AMOUNT",
                                 .required = false,
                                 .type = ValueType::kFloat32,
                                 .default_value = kDefaultAmount,
                                 .help = "Resize amount (default: 0.05)"};
constexpr ArgumentDef kNumber = {.id = "number",
                                 .value_name = "NUMBER",
                                 .required = true,
                                 .type = ValueType::kUnsigned64,
                                 .default_value = std::nullopt,
                                 .help = "Workspace number (1-10)",
                                 .suggestions = kWorkspaces};
constexpr ArgumentDef kTarget = {.id = "target",
                                 .value_name = "TARGET",
                                 .required = true,
                                 .type = ValueType::kText,
                                 .default_value = std::nullopt,
                                 .help = "Target: next, prev, left, right, or monitor name",
                                 .suggestions = kTargets,
                                 .live_values = LiveValues{Command::kGetMonitors, "name"}};

constexpr ArgumentDef kDirectionOnly[] = {kDirection};
constexpr ArgumentDef kDirectionAndAmount[] = {kDirection, kAmount};
constexpr ArgumentDef kNumberOnly[] = {kNumber};
constexpr ArgumentDef kTargetOnly[] = {kTarget};

using enum Command;

constexpr SubcommandDef kSubcommands[] = {
    {kFocus, "focus", "Focus window in direction", "Focus", kDirectionOnly},
    {kSwap, "swap", "Swap with window in direction", "Swap", kDirectionOnly},
    {kResize, "resize", "Resize split in direction", "Resize", kDirectionAndAmount},
    {kClose, "close", "Close focused window", "", {}},
    {kWorkspace, "workspace", "Switch to workspace", "Workspace", kNumberOnly},
    {kMoveToWorkspace, "move-to-workspace", "Move focused window to workspace", "MoveToWorkspace",
     kNumberOnly},
    {kToggleFloating, "toggle-floating", "Toggle floating state of focused window", "", {}},
    {kEqualize, "equalize", "Equalize split ratios", "", {}},
    {kReload, "reload", "Reload configuration", "", {}},
    {kExit, "exit", "Exit kiv", "", {}},
    {kGetWorkspaces, "get-workspaces", "Get workspace information", "", {}},
    {kGetFocused, "get-focused", "Get focused window information", "", {}},
    {kGetTree, "get-tree", "Get window tree", "", {}},
    {kFocusMonitor, "focus-monitor", "Focus monitor (next, prev, or name)", "FocusMonitor",
     kTargetOnly},
    {kMoveToMonitor, "move-to-monitor", "Move focused window to monitor", "MoveToMonitor",
     kTargetOnly},
    {kGetMonitors, "get-monitors", "Get monitor information", "", {}},
};

// What the rest of the program takes for granted about the table, checked where it is written.
constexpr bool one_row_per_command_in_order() {
  if (std::size(kSubcommands) != kCommandCount) return false;
  for (std::size_t i = 0; i < std::size(kSubcommands); ++i) {
    if (kSubcommands[i].command != static_cast<Command>(i)) return false;
  }
  return true;
}
static_assert(one_row_per_command_in_order(), "one row per Command, in the order of Command");

constexpr bool invocation_holds_every_argument() {
  return std::ranges::all_of(kSubcommands, [](const SubcommandDef& row) {
    return row.arguments.size() <= kMaxArguments &&
           std::ranges::all_of(row.arguments, [](const ArgumentDef& argument) {
             return !argument.takes_many &&
                    static_cast<std::size_t>(argument.type) < std::variant_size_v<ArgumentValue>;
           });
  });
}
static_assert(invocation_holds_every_argument(),
              "a subcommand has more arguments, or a kind of argument, than an Invocation holds");

// The completions run a live query as `revori QUERY` and pick the member's lines out of its
// output with a pattern that holds the member's name as written.
constexpr bool live_values_can_be_asked() {
  return std::ranges::all_of(kSubcommands, [](const SubcommandDef& row) {
    return std::ranges::all_of(row.arguments, [](const ArgumentDef& argument) {
      if (!argument.live_values) return true;
      const LiveValues& live = *argument.live_values;
      const bool plain_member =
          !live.member.empty() && std::ranges::all_of(live.member, [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                   c == '_' || c == '-';
          });
      return plain_member && kSubcommands[static_cast<std::size_t>(live.query)].arguments.empty();
    });
  });
}
static_assert(live_values_can_be_asked(),
              "a live query takes arguments, or its member is not a plain word");

constexpr ArgumentDef kHelpArguments[] = {
    {.id = "subcommand",
     .value_name = "COMMAND",
     .required = false,
     .type = ValueType::kText,
     .default_value = std::nullopt,
     .help = "Print help for the subcommand(s)",
     .takes_many = true},
};

constexpr SubcommandDef kHelp = {std::nullopt, "help",
                                 "Print this message or the help of the given subcommand(s)", "",
                                 kHelpArguments};

}  // namespace

Cli build_cli() { return {"revori", "Control the kiv window manager", kSubcommands}; }

const SubcommandDef& help_subcommand() { return kHelp; }

const FlagDef& help_flag() {
  static constexpr FlagDef kHelpFlag{"-h", "--help", "Print help"};
  return kHelpFlag;
}

}  // namespace revori::cli
