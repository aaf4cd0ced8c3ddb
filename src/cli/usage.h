// Pieces shared by usage lines, help screens and error reports.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cli/cli.h"

namespace revori::cli::detail {

// "<NAME>" for a required argument or one presented as given, "[NAME]..." for one taking any
// number of words, else "[NAME]".
std::string argument_display(const ArgumentDef& argument, bool as_given);

// Every command but the generated help subcommand has the help option.
bool has_help_option(CommandRef command);

}  // namespace revori::cli::detail
