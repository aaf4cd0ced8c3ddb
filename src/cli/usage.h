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

}  // namespace revori::cli::detail
