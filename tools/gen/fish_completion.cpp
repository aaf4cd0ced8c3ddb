#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "generators.h"
#include "text.h"
#include "vocabulary.h"

namespace revori::gen {
namespace {

// A word in single quotes, as fish reads it back byte for byte.
std::string quoted(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out + "'";
}

// One line per subcommand name, offered where `condition` holds.
std::string name_lines(const cli::Cli& cli, std::string_view condition) {
  std::string out;
  for (const cli::SubcommandDef& subcommand : cli.named_subcommands()) {
    out += concat({"complete -c ", cli.name, " -n ", quoted(condition), " -a ",
                   quoted(subcommand.name), " -d ", quoted(subcommand.about), "\n"});
  }
  return out;
}

// One line per argument with values to offer. fish expands the -a text: the live values come
// from a command substitution, one value per line of its output, and take no further expansion.
std::string value_lines(const cli::Cli& cli) {
  std::string out;
  for (const cli::SubcommandDef& subcommand : cli.subcommands) {
    for (std::size_t index = 0; index < subcommand.arguments.size(); ++index) {
      const cli::ArgumentDef& argument = subcommand.arguments[index];
      const std::optional<LiveSource> live = live_source(cli, argument);
      if (argument.suggestions.empty() && !live) continue;
      std::string values = joined(argument.suggestions);
      if (live) {
        values += concat({values.empty() ? "" : " ", "(__", cli.name, "_", live->id, ")"});
      }
      const std::string condition =
          concat({"__", cli.name, "_at ", std::to_string(index), " ", subcommand.name});
      out += concat(
          {"complete -c ", cli.name, " -n ", quoted(condition), " -a ", quoted(values), "\n"});
    }
  }
  return out;
}

// The functions that ask the window manager: one that runs a query of the revori being
// completed, bounded in time and silenced, and one per live source that picks its values out of
// the query's output.
std::string live_functions(const cli::Cli& cli) {
  const std::vector<LiveSource> sources = live_sources(cli);
  if (sources.empty()) return "";
  const std::string prefix = concat({"__", cli.name});
  std::string out = concat({"\n", live_query_comment(cli), "function ", prefix,
                            R"(_query --argument-names query
    set -l command (commandline -opc)[1]
    string match -q -- '*/*' $command; or set command )",
                            cli.name, R"(
    set command (string replace -r -- '^~/' $HOME/ $command)
    timeout )",
                            kLiveTimeout, R"( $command $query </dev/null 2>/dev/null
end
)"});
  for (const LiveSource& source : sources) {
    out += concat({"\n", live_source_comment(cli, source), "function ", prefix, "_", source.id,
                   "\n    ", prefix, "_query ", source.query, " | sed -n ",
                   quoted(live_values_script(source.member)), "\nend\n"});
  }
  return out;
}

}  // namespace

// The functions read the words before the cursor the way the parser does: "--" ends the flags,
// a flag ends the parse (help is shown at once), and every word after `help` is a subcommand
// name, flags included.
std::string fish_completion(const cli::Cli& cli) {
  const std::string_view help = cli::help_subcommand().name;
  const std::string prefix = concat({"__", cli.name});
  return concat({"# fish completion for ",
                 cli.name,
                 R"(
# Generated from the command definition at build time; edits here are lost.

# Prints the number of values given to the subcommand, 1 or 0 for whether "--" was seen, and the
# subcommand when one was chosen. Fails after a flag: nothing can follow one.
function )",
                 prefix,
                 R"(_state
    set -l chosen
    set -l count 0
    set -l options_end 0
    for word in (commandline -opc)[2..-1]
        if test $options_end = 0; and test "$word" = --
            set options_end 1
        else if test $options_end = 0; and test "$chosen" != )",
                 help,
                 R"(; and string match -q -- '-?*' $word
            return 1
        else if test -z "$chosen"
            test $options_end = 1; and return 1
            set chosen $word
        else
            set count (math $count + 1)
        end
    end
    printf '%s\n' $count $options_end $chosen
end

# Whether the cursor is at value `position` (from 0) of `subcommand`, or at the subcommand's
# name when none is given.
function )",
                 prefix,
                 R"(_at --argument-names position subcommand
    set -l state ()",
                 prefix,
                 R"(_state); or return 1
    if test -z "$subcommand"
        # After "--" no word names a subcommand.
        test (count $state) = 2; and test $state[2] = 0
    else
        test "$state[3]" = "$subcommand"; and test $state[1] = $position
    end
end

function )",
                 prefix,
                 R"(_takes_flags
    set -l state ()",
                 prefix,
                 R"(_state); or return 1
    test $state[2] = 0; and test "$state[3]" != )",
                 help,
                 R"(
end
)",
                 live_functions(cli),
                 R"(
complete -c )",
                 cli.name,
                 R"( -f
complete -c )",
                 cli.name,
                 " -n ",
                 prefix,
                 "_takes_flags -s ",
                 kHelpShort.substr(1),
                 " -l ",
                 kHelpLong.substr(2),
                 " -d ",
                 quoted(kHelpFlagHelp),
                 "\n",
                 name_lines(cli, concat({prefix, "_at 0"})),
                 name_lines(cli, concat({prefix, "_at 0 ", help})),
                 value_lines(cli)});
}

}  // namespace revori::gen
