#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "generators.h"
#include "text.h"
#include "vocabulary.h"

namespace revori::gen {
namespace {

std::string subcommand_names(const cli::Cli& cli) {
  std::vector<std::string_view> names;
  for (const cli::SubcommandDef& subcommand : cli.named_subcommands())
    names.push_back(subcommand.name);
  return joined(names);
}

// One case label per argument position that has something to offer: "<subcommand>:<index>",
// counted from 0, with an empty subcommand for the first word. Names and suggested values are
// plain words, safe inside single quotes; `live` names the function that prints the live values.
std::string value_cases(const cli::Cli& cli) {
  const std::string names = subcommand_names(cli);
  std::string out = concat({"        :0) words='", names, "' ;;\n"});
  out += concat({"        ", cli::help_subcommand().name, ":0) words='", names, "' ;;\n"});
  for (const cli::SubcommandDef& subcommand : cli.subcommands) {
    for (std::size_t index = 0; index < subcommand.arguments.size(); ++index) {
      const cli::ArgumentDef& argument = subcommand.arguments[index];
      const std::optional<LiveSource> live = live_source(cli, argument);
      if (argument.suggestions.empty() && !live) continue;
      out += concat({"        ", subcommand.name, ":", std::to_string(index), ") words='",
                     joined(argument.suggestions), "'"});
      if (live) out += concat({" live=_", cli.name, "_", live->id});
      out += " ;;\n";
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
  std::string out = concat({live_query_comment(cli), "_", cli.name, R"(_query() {
    local command=${COMP_WORDS[0]}
    [[ $command == */* ]] || command=)",
                            cli.name, R"(
    [[ $command == \~/* ]] && command=$HOME/${command:2}
    timeout )",
                            kLiveTimeout, R"( "$command" "$1" </dev/null 2>/dev/null
}
)"});
  for (const LiveSource& source : sources) {
    out += concat({"\n", live_source_comment(cli, source), "_", cli.name, "_", source.id,
                   "() {\n    _", cli.name, "_query ", source.query, " | sed -n '",
                   live_values_script(source.member), "'\n}\n"});
  }
  return out + "\n";
}

}  // namespace

// The script follows the parser's reading of the words: "--" ends the flags, a flag before the
// cursor ends the parse (help is shown at once), and every word after `help` is a subcommand
// name, flags included.
std::string bash_completion(const cli::Cli& cli) {
  const std::string_view help = cli::help_subcommand().name;
  const std::string flags = concat({kHelpShort, " ", kHelpLong});
  return concat({"# bash completion for ", cli.name, R"(
# Generated from the command definition at build time; edits here are lost.

_)",
                 cli.name, R"(() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local subcommand='' position=0 options_end=0 word i
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if ((!options_end)) && [[ $word == -- ]]; then
            options_end=1
        elif ((!options_end)) && [[ $word == -?* && $subcommand != )",
                 help, R"( ]]; then
            return 0
        elif [[ -z $subcommand ]]; then
            ((options_end)) && return 0
            subcommand=$word
        else
            ((position++))
        fi
    done
    COMPREPLY=()
    # After "--" no word names a subcommand.
    [[ -z $subcommand ]] && ((options_end)) && return 0
    if ((!options_end)) && [[ $cur == -* && $subcommand != )",
                 help, R"( ]]; then
        mapfile -t COMPREPLY < <(compgen -W ')",
                 flags, R"(' -- "$cur")
        return 0
    fi
    local words='' live=''
    case $subcommand:$position in
)",
                 value_cases(cli), R"(    esac
    [[ -n $words ]] && mapfile -t COMPREPLY < <(compgen -W "$words" -- "$cur")
    # A live value may hold any character: it is offered quoted as bash reads it back, when
    # that form starts with the word typed so far.
    if [[ -n $live ]]; then
        local value
        while IFS= read -r value; do
            [[ -n $value ]] || continue
            printf -v value %q "$value"
            [[ $value == "$cur"* ]] && COMPREPLY+=("$value")
        done < <("$live")
    fi
    return 0
}

)",
                 live_functions(cli), "complete -F _", cli.name, " ", cli.name, "\n"});
}

}  // namespace revori::gen
