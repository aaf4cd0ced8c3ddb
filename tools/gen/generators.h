// The files generated at build time: revori's man page, its three shell completion scripts and
// the fuzz dictionary's words from the command definition, and kiv-sim's man page from its
// option and fault tables. Each renderer is pure: from the tables to the file's bytes.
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

// The words a user types after `revori` (every subcommand name, the help flag), one libFuzzer
// dictionary entry a line.
std::string fuzz_dictionary(const cli::Cli& cli);

// kiv-sim(1) in roff with the man macros, for version `version`; the commands kiv-sim serves
// are those of `cli`.
std::string kiv_sim_man_page(const cli::Cli& cli, std::string_view version);

// What doc/protocol.md and README.md repeat from the command table and the fault table, for
// the test that holds them to it: lines of a kind ("request", "query", "fault", "fault-usage"),
// a tab, and the fact as the documents write it ("resize DIRECTION [AMOUNT] | resize |
// amount,direction"; "get_tree"; "slow=MS"; "--fault silent|close|..."). Queries are sorted by
// name; requests and faults are in their tables' order.
std::string document_tables(const cli::Cli& cli);

// The FILES section of both pages: where the documents and the example scripts are installed.
std::string documents_section();

}  // namespace revori::gen
