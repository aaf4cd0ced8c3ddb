// The one table of revori's subcommands: one row per Command (cli.h), in its order. Everything
// that parses, renders, completes, sends or serves a command reads it, through build_cli(); it
// is a header, which cli.h brings along, so that the compiler sees it where a check needs it:
// kiv-sim fails to build when a row has no handler (sim/request.cpp). A new subcommand is its
// Command and its row here, plus kiv-sim's handler and the documents.
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string_view>
#include <variant>

#include "cli/cli.h"

namespace revori::cli {
namespace table {

inline constexpr std::string_view kDefaultAmount = "0.05";

// The words the window manager understands, offered by the completions. The help texts say the
// same for the user.
inline constexpr std::string_view kDirections[] = {"left", "right", "up", "down"};
inline constexpr std::string_view kTargets[] = {"next", "prev", "left", "right"};
inline constexpr std::string_view kWorkspaces[] = {"1", "2", "3", "4", "5",
                                                   "6", "7", "8", "9", "10"};

inline constexpr ArgumentDef kDirection = {.id = "direction",
                                           .value_name = "DIRECTION",
                                           .required = true,
                                           .type = ValueType::kText,
                                           .default_value = std::nullopt,
                                           .help = "Direction: left, right, up, down",
                                           .suggestions = kDirections};
inline constexpr ArgumentDef kAmount = {.id = "amount",
                                        .value_name = "AMOUNT",
                                        .required = false,
                                        .type = ValueType::kFloat32,
                                        .default_value = kDefaultAmount,
                                        .help = "Resize amount (default: 0.05)"};
inline constexpr ArgumentDef kNumber = {.id = "number",
                                        .value_name = "NUMBER",
                                        .required = true,
                                        .type = ValueType::kUnsigned64,
                                        .default_value = std::nullopt,
                                        .help = "Workspace number (1-10)",
                                        .suggestions = kWorkspaces};
inline constexpr ArgumentDef kTarget = {.id = "target",
                                        .value_name = "TARGET",
                                        .required = true,
                                        .type = ValueType::kText,
                                        .default_value = std::nullopt,
                                        .help = "Target: next, prev, left, right, or monitor name",
                                        .suggestions = kTargets,
                                        .live_values = LiveValues{Command::kGetMonitors, "name"}};

inline constexpr ArgumentDef kDirectionOnly[] = {kDirection};
inline constexpr ArgumentDef kDirectionAndAmount[] = {kDirection, kAmount};
inline constexpr ArgumentDef kNumberOnly[] = {kNumber};
inline constexpr ArgumentDef kTargetOnly[] = {kTarget};

using enum Command;
using enum SubcommandKind;

// The rows: Command, name, about text, argument group, arguments, and kQuery for a subcommand
// that answers with data.
inline constexpr SubcommandDef kSubcommands[] = {
    {kFocus, "focus", "Focus window in direction", "Focus", kDirectionOnly},
    {kSwap, "swap", "Swap with window in direction", "Swap", kDirectionOnly},
    {kResize, "resize", "Resize split in direction", "Resize", kDirectionAndAmount},
    {kClose, "close", "Close focused window", "", {}},
    {kWorkspace, "workspace", "Switch to workspace", "Workspace", kNumberOnly},
    {kMoveToWorkspace, "move-to-workspace", "Move focused window to workspace",
     "MoveToWorkspace", kNumberOnly},
    {kToggleFloating, "toggle-floating", "Toggle floating state of focused window", "", {}},
    {kEqualize, "equalize", "Equalize split ratios", "", {}},
    {kReload, "reload", "Reload configuration", "", {}},
    {kExit, "exit", "Exit kiv", "", {}},
    {kGetWorkspaces, "get-workspaces", "Get workspace information", "", {}, kQuery},
    {kGetFocused, "get-focused", "Get focused window information", "", {}, kQuery},
    {kGetTree, "get-tree", "Get window tree", "", {}, kQuery},
    {kFocusMonitor, "focus-monitor", "Focus monitor (next, prev, or name)", "FocusMonitor",
     kTargetOnly},
    {kMoveToMonitor, "move-to-monitor", "Move focused window to monitor", "MoveToMonitor",
     kTargetOnly},
    {kGetMonitors, "get-monitors", "Get monitor information", "", {}, kQuery},
};

// ---------------------------------------------------------------------------------------------
// What the rest of the program takes for granted about the table, checked where it is written.

constexpr bool one_row_per_command_in_order() {
  for (std::size_t i = 0; i < std::size(kSubcommands); ++i) {
    if (kSubcommands[i].command != static_cast<Command>(i)) return false;
  }
  return true;
}
static_assert(one_row_per_command_in_order(),
              "the rows of kSubcommands name each Command once, in the order of Command");

// Whether `kValue` is one of Command's enumerators. The language cannot count an enumeration's
// enumerators, but g++ and clang, the compilers we build with, spell a template argument in
// __PRETTY_FUNCTION__ by its enumerator's name ("kValue = revori::cli::Command::kFocus") and a
// value that names none as a cast ("kValue = (revori::cli::Command)16").
template <Command kValue>
constexpr bool names_an_enumerator() {
  constexpr std::string_view kArgument = "kValue = ";
  const std::string_view signature = __PRETTY_FUNCTION__;
  const std::size_t at = signature.find(kArgument);
  return at != std::string_view::npos && at + kArgument.size() < signature.size() &&
         signature[at + kArgument.size()] != '(';
}
static_assert(names_an_enumerator<Command::kFocus>(),
              "this compiler spells template arguments in a way names_an_enumerator cannot read");
// Enumerators take the values 0, 1, 2, ... in order, and the check above gives each of the
// first std::size(kSubcommands) its row; one more, wherever it is added, takes this value.
static_assert(!names_an_enumerator<static_cast<Command>(std::size(kSubcommands))>(),
              "Command has more enumerators than kSubcommands has rows: give the new command "
              "its row in kSubcommands");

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

constexpr bool queries_take_no_arguments() {
  return std::ranges::all_of(kSubcommands, [](const SubcommandDef& row) {
    return row.kind != kQuery || row.arguments.empty();
  });
}
static_assert(queries_take_no_arguments(), "a query takes arguments");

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
      return plain_member && kSubcommands[static_cast<std::size_t>(live.query)].kind == kQuery;
    });
  });
}
static_assert(live_values_can_be_asked(),
              "a live query is not a query, or its member is not a plain word");

// The generated `help` subcommand and the help flag, which the parser adds (cli.h).
inline constexpr ArgumentDef kHelpArguments[] = {
    {.id = "subcommand",
     .value_name = "COMMAND",
     .required = false,
     .type = ValueType::kText,
     .default_value = std::nullopt,
     .help = "Print help for the subcommand(s)",
     .takes_many = true},
};
inline constexpr SubcommandDef kHelp = {std::nullopt, "help",
                                        "Print this message or the help of the given subcommand(s)",
                                        "", kHelpArguments};
inline constexpr FlagDef kHelpFlag = {"-h", "--help", "Print help"};

inline constexpr Cli kCli = {"revori", "Control the kiv window manager", kSubcommands};

}  // namespace table

// The number of commands: the number of rows.
inline constexpr std::size_t kCommandCount = std::size(table::kSubcommands);

}  // namespace revori::cli
