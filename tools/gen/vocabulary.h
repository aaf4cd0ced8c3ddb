// The words a user can type after `revori`, as the man page and the completions present them:
// every subcommand (the declared ones, then the generated `help`) and the help flag. The values
// worth suggesting for an argument are the definition's own (ArgumentDef::suggestions), and
// those the running window manager lists (ArgumentDef::live_values), asked as below.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli.h"

namespace revori::gen {

// The help flag that the parser adds to the top level and to every subcommand but `help`.
inline const std::string_view kHelpShort = cli::help_flag().short_name;
inline const std::string_view kHelpLong = cli::help_flag().long_name;
inline const std::string_view kHelpFlagHelp = cli::help_flag().help;

// Where the completions find an argument's live values: the output of `<program> <query>`, in
// which a sed script picks out the member's strings. The shells define one function per source
// that prints its values, one per line, named after `id`.
struct LiveSource {
  std::string_view query;   // the query's subcommand name: "get-monitors"
  std::string_view member;  // "name"
  std::string id;           // the query and the member, joined by "_" as a shell name allows:
                            // "get_monitors_name"
  bool operator==(const LiveSource&) const = default;
};

// The argument's live source, or nullopt when it has no live values.
std::optional<LiveSource> live_source(const cli::Cli& cli, const cli::ArgumentDef& argument);

// The distinct live sources of the declared subcommands' arguments, in the order of first use.
std::vector<LiveSource> live_sources(const cli::Cli& cli);

// How long a completion waits for the query's output, as timeout(1) reads it: long enough for a
// window manager that answers at all, short enough not to be felt at a Tab.
inline constexpr std::string_view kLiveTimeout = "0.2";

// The comments above the shells' functions, the same in the three: the one that runs a query,
// and the one that prints a source's values. Each is whole lines, ending with a line feed.
std::string live_query_comment(const cli::Cli& cli);
std::string live_source_comment(const cli::Cli& cli, const LiveSource& source);

// A script for `sed -n` that prints the member's string of each object of the array that the
// query prints, one per line. revori prints its answers indented by two spaces per level, one
// member per line, so the members of the array's objects are the lines indented by four spaces
// (those of nested objects are deeper). Of the escapes in the strings, \" and \\ are decoded; the
// others stand for control characters, which no name worth typing holds, and stay as written.
std::string live_values_script(std::string_view member);

}  // namespace revori::gen
