// The command line through the real binary: help, an empty command line and a bad value reach
// the user with the right stream and status, and nothing is sent anywhere. The screens' details
// are the command-line library's tests' business; these prove the wiring.
#include <gtest/gtest.h>

#include <string>

#include "cli/cli.h"
#include "revori_launch.h"

namespace revori::e2e {
namespace {

// The top-level help as the command-line library renders it (its own tests hold the text).
std::string top_level_help() {
  return cli::strip_escapes(
      cli::help_screen(cli::build_cli(), cli::CommandRef::top_level(), "revori"));
}

constexpr std::string_view kResizeHelpAsGc =
    "Resize split in direction\n"
    "\n"
    "Usage: gc resize <DIRECTION> [AMOUNT]\n"
    "\n"
    "Arguments:\n"
    "  <DIRECTION>  Direction: left, right, up, down\n"
    "  [AMOUNT]     Resize amount (default: 0.05) [default: 0.05]\n"
    "\n"
    "Options:\n"
    "  -h, --help  Print help\n";

TEST(CommandLine, ReportsReachTheUserBeforeAnyConnection) {
  // A runtime directory without a socket: any attempt to connect would show in the outcome.
  TempDir dir;
  const std::string top_level = top_level_help();
  const struct {
    std::vector<std::string> argv;
    Outcome expected;
  } cases[] = {
      {{"revori", "--help"}, {.out = top_level, .err = "", .status = 0}},
      {{"revori", "help"}, {.out = top_level, .err = "", .status = 0}},
      {{"revori"}, {.out = "", .err = top_level, .status = 2}},
      {{}, {.out = "", .err = top_level, .status = 2}},  // not even argument zero
      {{"/usr/local/bin/gc", "resize", "--help"},
       {.out = std::string(kResizeHelpAsGc), .err = "", .status = 0}},
      {{"revori", "workspace", "abc"},
       {.out = "",
        .err = "error: invalid value 'abc' for '<NUMBER>': invalid digit found in string\n"
               "\n"
               "For more information, try '--help'.\n",
        .status = 2}},
      {{"revori", "focus"},
       {.out = "",
        .err = "error: the following required arguments were not provided:\n"
               "  <DIRECTION>\n"
               "\n"
               "Usage: revori focus <DIRECTION>\n"
               "\n"
               "For more information, try '--help'.\n",
        .status = 2}},
  };
  for (const auto& c : cases) {
    testing::Launch launch = revori(c.argv);
    launch.env = {dir.runtime_dir_env()};
    EXPECT_EQ(run(launch), c.expected) << (c.argv.empty() ? "(no words)" : c.argv.back());
  }
}

TEST(CommandLine, ColourIsForcedIntoPipesByTheEnvironment) {
  TempDir dir;
  testing::Launch launch = revori({"revori", "workspace", "abc"});
  launch.env = {dir.runtime_dir_env(), "CLICOLOR_FORCE=1"};
  EXPECT_EQ(run(launch),
            (Outcome{.out = "",
                     .err = "\x1b[1m\x1b[31merror:\x1b[0m invalid value '\x1b[33mabc\x1b[0m' for "
                            "'\x1b[1m<NUMBER>\x1b[0m': invalid digit found in string\n\n"
                            "For more information, try '\x1b[1m--help\x1b[0m'.\n",
                     .status = 2}));
  testing::Launch help = revori({"revori", "--help"});
  help.env = {dir.runtime_dir_env(), "CLICOLOR_FORCE=1", "NO_COLOR=1"};
  EXPECT_EQ(run(help), (Outcome{.out = top_level_help(), .err = "", .status = 0}));
}

}  // namespace
}  // namespace revori::e2e
