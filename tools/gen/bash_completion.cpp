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
  for (const cli::SubcommandDef* subcommand : all_subcommands(cli))
    names.push_back(subcommand->name);
  return joined(names);
}

// One case label per argument position that has something to offer: "<subcommand>:<index>",
// counted from 0, with an empty subcommand for the first word. Names and suggested values are
// plain words, safe inside single quotes.
std::string value_cases(const cli::Cli& cli) {
  const std::string names = subcommand_names(cli);
  std::string out = concat({"        :0) words='", names, "' ;;\n"});
  out += concat({"        ", cli::help_subcommand().name, ":0) words='", names, "' ;;\n"});
  for (const cli::SubcommandDef& subcommand : cli.subcommands) {
    for (std::size_t index = 0; index < subcommand.arguments.size(); ++index) {
      auto values = subcommand.arguments[index].suggestions;
      if (values.empty()) continue;
      out += concat({"        ", subcommand.name, ":", std::to_string(index), ") words='",
                     joined(values), "' ;;\n"});
    }
  }
  return out;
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
    local words=''
    case $subcommand:$position in
)",
                 value_cases(cli), R"(    esac
    [[ -n $words ]] && mapfile -t COMPREPLY < <(compgen -W "$words" -- "$cur")
    return 0
}

complete -F _)",
                 cli.name, " ", cli.name, "\n"});
}

}  // namespace revori::gen
