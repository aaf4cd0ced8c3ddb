// The files generated from the command definition at build time: the man page and the three
// shell completion scripts. Each renderer is pure: from the definition to the file's bytes.
#pragma once

#include <string>
#include <string_view>

#include "cli/cli.h"

namespace revori::gen {

// revori(1) in roff with the man macros, for revori `version`.
std::string man_page(const cli::Cli& cli, std::string_view version);

// The script bash-completion loads for `revori`.
std::string bash_completion(const cli::Cli& cli);

// The `_revori` function file for zsh's completion system (fpath, compinit).
std::string zsh_completion(const cli::Cli& cli);

// The `revori.fish` file for fish's completion directories.
std::string fish_completion(const cli::Cli& cli);

}  // namespace revori::gen
