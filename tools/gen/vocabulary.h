// The words a user can type after `revori`, as the man page and the completions present them:
// every subcommand (the declared ones, then the generated `help`) and the help flag. The values
// worth suggesting for an argument are the definition's own (ArgumentDef::suggestions).
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "cli/cli.h"

namespace revori::gen {

// The help flag that the parser adds to the top level and to every subcommand but `help`.
inline const std::string_view kHelpShort = cli::help_flag().short_name;
inline const std::string_view kHelpLong = cli::help_flag().long_name;
inline const std::string_view kHelpFlagHelp = cli::help_flag().help;

// The declared subcommands in display order, then the generated `help` subcommand.
std::vector<const cli::SubcommandDef*> all_subcommands(const cli::Cli& cli);

// Whether the subcommand takes the help flag (all but the generated `help`, which reads every
// word after it as a subcommand name).
bool takes_help_flag(const cli::SubcommandDef& subcommand);

}  // namespace revori::gen
