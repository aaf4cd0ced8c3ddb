// The one table of revori's subcommands. Everything that parses, renders or completes the
// command line reads it through build_cli() and help_subcommand().
#include "cli/cli.h"

namespace revori::cli {
namespace {

constexpr std::string_view kDefaultAmount = "0.05";

constexpr ArgumentDef kDirection[] = {
    {"direction", "DIRECTION", true, ValueType::kText, std::nullopt,
     "Direction: left, right, up, down"},
};

constexpr ArgumentDef kResize[] = {
    kDirection[0],
    {"amount", "AMOUNT", false, ValueType::kFloat32, kDefaultAmount,
     "Resize amount (default: 0.05)"},
};

constexpr ArgumentDef kNumber[] = {
    {"number", "NUMBER", true, ValueType::kUnsigned64, std::nullopt, "Workspace number (1-10)"},
};

constexpr ArgumentDef kTarget[] = {
    {"target", "TARGET", true, ValueType::kText, std::nullopt,
     "Target: next, prev, left, right, or monitor name"},
};

constexpr SubcommandDef kSubcommands[] = {
    {"focus", "Focus window in direction", "Focus", kDirection},
    {"swap", "Swap with window in direction", "Swap", kDirection},
    {"resize", "Resize split in direction", "Resize", kResize},
    {"close", "Close focused window", "", {}},
    {"workspace", "Switch to workspace", "Workspace", kNumber},
    {"move-to-workspace", "Move focused window to workspace", "MoveToWorkspace", kNumber},
    {"toggle-floating", "Toggle floating state of focused window", "", {}},
    {"equalize", "Equalize split ratios", "", {}},
    {"reload", "Reload configuration", "", {}},
    {"exit", "Exit kiv", "", {}},
    {"get-workspaces", "Get workspace information", "", {}},
    {"get-focused", "Get focused window information", "", {}},
    {"get-tree", "Get window tree", "", {}},
    {"focus-monitor", "Focus monitor (next, prev, or name)", "FocusMonitor", kTarget},
    {"move-to-monitor", "Move focused window to monitor", "MoveToMonitor", kTarget},
    {"get-monitors", "Get monitor information", "", {}},
};

constexpr ArgumentDef kHelpArguments[] = {
    {"subcommand", "COMMAND", false, ValueType::kText, std::nullopt,
     "Print help for the subcommand(s)", true},
};

constexpr SubcommandDef kHelp = {
    "help", "Print this message or the help of the given subcommand(s)", "", kHelpArguments};

}  // namespace

Cli build_cli() { return {"revori", "Control the kiv window manager", kSubcommands}; }

const SubcommandDef& help_subcommand() { return kHelp; }

const FlagDef& help_flag() {
  static constexpr FlagDef kHelpFlag{"-h", "--help", "Print help"};
  return kHelpFlag;
}

}  // namespace revori::cli
