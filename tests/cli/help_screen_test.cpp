// Help screens, whichever way they are asked for, with and without colour.
#include <gtest/gtest.h>

#include "command_line.h"

namespace revori::cli::testing {
namespace {

// The top-level screen is fixed: this is the one place that spells it out (a new subcommand adds
// its line here). The other tests compare with what the renderer makes of the table.
constexpr const char* kTopLevel = R"(Control the kiv window manager

Usage: revori <COMMAND>

Commands:
  focus              Focus window in direction
  swap               Swap with window in direction
  resize             Resize split in direction
  close              Close focused window
  workspace          Switch to workspace
  move-to-workspace  Move focused window to workspace
  toggle-floating    Toggle floating state of focused window
  equalize           Equalize split ratios
  reload             Reload configuration
  exit               Exit kiv
  get-workspaces     Get workspace information
  get-focused        Get focused window information
  get-tree           Get window tree
  focus-monitor      Focus monitor (next, prev, or name)
  move-to-monitor    Move focused window to monitor
  get-monitors       Get monitor information
  help               Print this message or the help of the given subcommand(s)

Options:
  -h, --help  Print help
)";

constexpr const char* kResize = R"(Resize split in direction

Usage: revori resize <DIRECTION> [AMOUNT]

Arguments:
  <DIRECTION>  Direction: left, right, up, down
  [AMOUNT]     Resize amount (default: 0.05) [default: 0.05]

Options:
  -h, --help  Print help
)";

constexpr const char* kHelpSubcommand = R"(Print this message or the help of the given subcommand(s)

Usage: revori help [COMMAND]...

Arguments:
  [COMMAND]...  Print help for the subcommand(s)
)";

constexpr const char* kFocus = R"(Focus window in direction

Usage: revori focus <DIRECTION>

Arguments:
  <DIRECTION>  Direction: left, right, up, down

Options:
  -h, --help  Print help
)";

constexpr const char* kMoveToWorkspace = R"(Move focused window to workspace

Usage: revori move-to-workspace <NUMBER>

Arguments:
  <NUMBER>  Workspace number (1-10)

Options:
  -h, --help  Print help
)";

constexpr const char* kFocusMonitor = R"(Focus monitor (next, prev, or name)

Usage: revori focus-monitor <TARGET>

Arguments:
  <TARGET>  Target: next, prev, left, right, or monitor name

Options:
  -h, --help  Print help
)";

constexpr const char* kToggleFloating = R"(Toggle floating state of focused window

Usage: revori toggle-floating

Options:
  -h, --help  Print help
)";

// The top-level screen as the renderer makes it of the table, without colour.
std::string top_level_screen() {
  return strip_escapes(help_screen(build_cli(), CommandRef::top_level(), "revori"));
}

TEST(HelpScreen, TopLevelScreenIsFixed) {
  EXPECT_EQ(exit_of({"--help"}), help_exit(kTopLevel));
}

struct HelpCase {
  CommandLine line;
  Exit expected;
};

TEST(HelpScreen, EveryWayOfAskingGivesTheScreenOfTheCommandReached) {
  const std::string top_level = top_level_screen();
  const HelpCase cases[] = {
      {{"-h"}, help_exit(top_level)},
      {{"--help"}, help_exit(top_level)},
      {{"help"}, help_exit(top_level)},
      {{"-hV"}, help_exit(top_level)},  // letters are read in order: help comes first
      {{"--help", "--version"}, help_exit(top_level)},
      {{"help", "--"}, help_exit(top_level)},
      {{}, error_exit(top_level)},  // nothing given: help, but as an error
      {{"--"}, error_exit(top_level)},
      {{"resize", "-h"}, help_exit(kResize)},
      {{"resize", "--help"}, help_exit(kResize)},
      {{"help", "resize"}, help_exit(kResize)},
      {{"resize", "left", "0.1", "-h"}, help_exit(kResize)},
      {{"resize", "left", "-h", "bad", "words"}, help_exit(kResize)},
      {{"focus", "-h"}, help_exit(kFocus)},  // not an error about the missing direction
      {{"help", "focus"}, help_exit(kFocus)},
      {{"move-to-workspace", "--help"}, help_exit(kMoveToWorkspace)},
      {{"focus-monitor", "-h"}, help_exit(kFocusMonitor)},
      {{"toggle-floating", "-h"}, help_exit(kToggleFloating)},
      {{"help", "help"}, help_exit(kHelpSubcommand)},
      {{"help", "--", "help"}, help_exit(kHelpSubcommand)},
  };
  for (const HelpCase& c : cases) EXPECT_EQ(exit_of(c.line), c.expected);
}

TEST(HelpScreen, ColouredSpansCarryTheirRolesSequences) {
  // A top level: its subcommands, the generated help among them, are literals.
  const SubcommandDef subcommands[] = {
      {std::nullopt, "go", "Go somewhere", "", {}},
      {std::nullopt, "stay-here", "Stay", "", {}},
  };
  EXPECT_EQ(help_screen({"tool", "A tool", subcommands}, CommandRef::top_level(), "tool"),
            "A tool\n"
            "\n"
            "\x1b[1m\x1b[4mUsage:\x1b[0m \x1b[1mtool\x1b[0m <COMMAND>\n"
            "\n"
            "\x1b[1m\x1b[4mCommands:\x1b[0m\n"
            "  \x1b[1mgo\x1b[0m         Go somewhere\n"
            "  \x1b[1mstay-here\x1b[0m  Stay\n"
            "  \x1b[1mhelp\x1b[0m       Print this message or the help of the given subcommand(s)\n"
            "\n"
            "\x1b[1m\x1b[4mOptions:\x1b[0m\n"
            "  \x1b[1m-h\x1b[0m, \x1b[1m--help\x1b[0m  Print help\n");
  // revori's own, as the parser hands it over with colour.
  EXPECT_EQ(exit_of({"--help"}, true),
            help_exit(help_screen(build_cli(), CommandRef::top_level(), "revori")));

  const std::string resize =
      "Resize split in direction\n"
      "\n"
      "\x1b[1m\x1b[4mUsage:\x1b[0m \x1b[1mrevori resize\x1b[0m <DIRECTION> [AMOUNT]\n"
      "\n"
      "\x1b[1m\x1b[4mArguments:\x1b[0m\n"
      "  <DIRECTION>  Direction: left, right, up, down\n"
      "  [AMOUNT]     Resize amount (default: 0.05) [default: 0.05]\n"
      "\n"
      "\x1b[1m\x1b[4mOptions:\x1b[0m\n"
      "  \x1b[1m-h\x1b[0m, \x1b[1m--help\x1b[0m  Print help\n";
  EXPECT_EQ(exit_of({"help", "resize"}, true), help_exit(resize));
}

// The usage lines show the last component of the path the program was run under, or the
// fixed names when there is no usable one.
TEST(HelpScreen, ProgramNameComesFromArgumentZero) {
  struct NameCase {
    std::string argument_zero;
    std::string top_level_usage;
    std::string subcommand_usage;
  };
  const NameCase cases[] = {
      {"/usr/bin/revori", "Usage: revori <COMMAND>", "Usage: revori workspace <NUMBER>"},
      {"gc", "Usage: gc <COMMAND>", "Usage: gc workspace <NUMBER>"},
      {"./bin/gc/", "Usage: gc <COMMAND>", "Usage: gc workspace <NUMBER>"},
      {"bin/gc/.", "Usage: gc <COMMAND>", "Usage: gc workspace <NUMBER>"},
      {"", "Usage: revori <COMMAND>", "Usage: workspace <NUMBER>"},
      {"/", "Usage: revori <COMMAND>", "Usage: workspace <NUMBER>"},
      {"/usr/..", "Usage: revori <COMMAND>", "Usage: workspace <NUMBER>"},
      {"/usr/bin/rev\xffori", "Usage: revori <COMMAND>", "Usage: workspace <NUMBER>"},
  };
  const std::string hint = "\n\nFor more information, try '--help'.\n";
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.argument_zero);
    EXPECT_EQ(exit_of(CommandLine({"xyz"}, c.argument_zero)),
              error_exit("error: unrecognized subcommand 'xyz'\n\n" + c.top_level_usage + hint));
    EXPECT_EQ(exit_of(CommandLine({"workspace"}, c.argument_zero)),
              error_exit("error: the following required arguments were not provided:\n"
                         "  <NUMBER>\n\n" +
                         c.subcommand_usage + hint));
  }

  // Without argument zero there are no words either: the top-level screen, with its own name.
  const auto no_words = parse(build_cli(), {});
  ASSERT_FALSE(no_words.ok());
  EXPECT_EQ(strip_escapes(no_words.error().text), top_level_screen());
  EXPECT_EQ(strip_escapes(
                usage_line(build_cli(), CommandRef::of(help_subcommand()), program_name(nullptr))),
            "Usage: help [COMMAND]...");
}

// The renderer follows its layout rules for any definition, not only revori's own.
TEST(HelpScreen, LayoutRulesForOtherDefinitions) {
  constexpr std::string_view kLongName = "A_VALUE_NAME_SO_LONG_IT_FILLS_THE_LEFT_COLUMN";
  const std::string long_help(60, 'x');
  const ArgumentDef wide[] = {
      {"first", kLongName, true, ValueType::kText, std::nullopt, long_help},
      {"mode", "MODE", false, ValueType::kText, "two words", "Mode"},
  };
  const ArgumentDef wide_but_short_help[] = {
      {"first", kLongName, true, ValueType::kText, std::nullopt, "Short"},
  };
  const SubcommandDef subcommands[] = {
      {std::nullopt, "wide", "Wide", "Wide", wide},
      {std::nullopt, "fits", "Fits", "Fits", wide_but_short_help},
  };
  const Cli cli{"tool", "A tool", subcommands};

  // A left column over 40 of the 100 columns, and a right text that no longer fits beside it:
  // every right text of the section moves below its entry.
  EXPECT_EQ(strip_escapes(help_screen(cli, CommandRef::of(subcommands[0]), "tool")),
            "Wide\n\nUsage: tool wide <A_VALUE_NAME_SO_LONG_IT_FILLS_THE_LEFT_COLUMN> [MODE]\n\n"
            "Arguments:\n"
            "  <A_VALUE_NAME_SO_LONG_IT_FILLS_THE_LEFT_COLUMN>\n"
            "          " +
                long_help +
                "\n"
                "  [MODE]\n"
                "          Mode [default: \"two words\"]\n\n"
                "Options:\n  -h, --help  Print help\n");
  EXPECT_EQ(strip_escapes(help_screen(cli, CommandRef::of(subcommands[1]), std::nullopt)),
            "Fits\n\nUsage: fits <A_VALUE_NAME_SO_LONG_IT_FILLS_THE_LEFT_COLUMN>\n\n"
            "Arguments:\n"
            "  <A_VALUE_NAME_SO_LONG_IT_FILLS_THE_LEFT_COLUMN>  Short\n\n"
            "Options:\n  -h, --help  Print help\n");

  // Without subcommands of its own the top level lists no commands, not even help.
  const Cli bare{"bare", "Bare", {}};
  EXPECT_EQ(strip_escapes(help_screen(bare, CommandRef::top_level(), std::nullopt)),
            "Bare\n\nUsage: bare <COMMAND>\n\nOptions:\n  -h, --help  Print help\n");
}

}  // namespace
}  // namespace revori::cli::testing
