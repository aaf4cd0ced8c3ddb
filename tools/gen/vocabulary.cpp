#include "vocabulary.h"

#include <algorithm>
#include <utility>

#include "text.h"

namespace revori::gen {

std::optional<LiveSource> live_source(const cli::Cli& cli, const cli::ArgumentDef& argument) {
  if (!argument.live_values) return std::nullopt;
  const std::string_view query = cli.subcommand(argument.live_values->query).name;
  const std::string_view member = argument.live_values->member;
  std::string id = concat({query, "_", member});
  for (char& c : id) {
    if (c == '-') c = '_';
  }
  return LiveSource{query, member, std::move(id)};
}

std::vector<LiveSource> live_sources(const cli::Cli& cli) {
  std::vector<LiveSource> sources;
  for (const cli::SubcommandDef& subcommand : cli.subcommands) {
    for (const cli::ArgumentDef& argument : subcommand.arguments) {
      std::optional<LiveSource> source = live_source(cli, argument);
      if (source && std::ranges::find(sources, *source) == sources.end()) {
        sources.push_back(std::move(*source));
      }
    }
  }
  return sources;
}

std::string live_query_comment(const cli::Cli& cli) {
  return concat({"# Runs `", cli.name, " QUERY` (the ", cli.name,
                 " typed when it is a path, else the one on PATH) and prints\n"
                 "# what it prints, or nothing when the window manager does not answer within ",
                 kLiveTimeout, " seconds.\n"});
}

std::string live_source_comment(const cli::Cli& cli, const LiveSource& source) {
  return concat({"# The ", source.member, " of each object that `", cli.name, " ", source.query,
                 "` lists, one per line.\n"});
}

// The pattern holds the whole line, `"member": "` and the string up to its closing quote and the
// comma that follows all but the last member; `s//\1/` reuses it to keep the string alone. The
// member is a plain word (the definition checks it), safe in a pattern as written.
std::string live_values_script(std::string_view member) {
  return concat(
      {R"(/^    ")", member, R"sed(": "\(.*\)",\{0,1\}$/{s//\1/;s/\\\(["\\]\)/\1/g;p;})sed"});
}

}  // namespace revori::gen
