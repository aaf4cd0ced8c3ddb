// The definition as the rest of revori reads it: views of the table in cli/command_table.h.
#include "cli/cli.h"

namespace revori::cli {

Cli build_cli() { return table::kCli; }

const SubcommandDef& help_subcommand() { return table::kHelp; }

const FlagDef& help_flag() { return table::kHelpFlag; }

}  // namespace revori::cli
