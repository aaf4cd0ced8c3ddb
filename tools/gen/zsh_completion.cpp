#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "generators.h"
#include "text.h"
#include "vocabulary.h"

namespace revori::gen {
namespace {

// A word in single quotes, as zsh reads it back byte for byte.
std::string quoted(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// Text inside a field of an _arguments word or a _describe entry, where a colon separates
// fields and brackets enclose an option's description.
std::string field(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == ':' || c == '\\' || c == '[' || c == ']') out += '\\';
    out += c;
  }
  return out;
}

std::string help_flag_specs() {
  const std::string description = concat({"[", field(kHelpFlagHelp), "]"});
  return concat({quoted(concat({"(- : *)", kHelpShort, description})), " ",
                 quoted(concat({"(- : *)", kHelpLong, description}))});
}

std::string describe_entries(const cli::Cli& cli) {
  std::string out;
  for (const cli::SubcommandDef& subcommand : cli.named_subcommands()) {
    out += concat({"    ", quoted(concat({field(subcommand.name), ":", subcommand.about})), "\n"});
  }
  return out;
}

// The _arguments word for a positional argument: the help text as the message, and as the
// action the suggested values, or a lone space (show the message, offer nothing). With live
// values the action is code that adds both, under the description _arguments made ($expl).
std::string argument_word(const cli::Cli& cli, const cli::ArgumentDef& argument) {
  auto values = argument.suggestions;
  std::string action = values.empty() ? " " : concat({"(", joined(values), ")"});
  if (std::optional<LiveSource> live = live_source(cli, argument)) {
    action = concat({"{compadd \"$expl[@]\" - ", joined(values), values.empty() ? "" : " ",
                     "${(f)\"$(_", cli.name, "_", live->id, ")\"}}"});
  }
  return quoted(concat({argument.required ? ":" : "::", field(argument.help), ":", action}));
}

// The functions that ask the window manager: one that runs a query of the revori being
// completed, bounded in time and silenced, and one per live source that picks its values out of
// the query's output.
std::string live_functions(const cli::Cli& cli) {
  const std::vector<LiveSource> sources = live_sources(cli);
  if (sources.empty()) return "";
  std::string out = concat({live_query_comment(cli), "_", cli.name, R"(_query() {
  local command=$typed_command
  [[ $command == */* ]] || command=)",
                            cli.name, R"(
  [[ $command == '~/'* ]] && command=$HOME/${command#'~/'}
  timeout )",
                            kLiveTimeout, R"( $command $1 </dev/null 2>/dev/null
}
)"});
  for (const LiveSource& source : sources) {
    out += concat({"\n", live_source_comment(cli, source), "_", cli.name, "_", source.id,
                   "() {\n  _", cli.name, "_query ", source.query, " | sed -n ",
                   quoted(live_values_script(source.member)), "\n}\n"});
  }
  return out + "\n";
}

std::string subcommand_cases(const cli::Cli& cli) {
  std::string out;
  for (const cli::SubcommandDef& subcommand : cli.subcommands) {
    out += concat({"      (", subcommand.name, ")\n        _arguments -S ", help_flag_specs()});
    for (const cli::ArgumentDef& argument : subcommand.arguments) {
      out += concat({" \\\n          ", argument_word(cli, argument)});
    }
    out += " && ret=0\n        ;;\n";
  }
  // Every word after `help` names a subcommand; only one level exists, so only the first.
  out +=
      concat({"      (", cli::help_subcommand().name,
              ")\n        ((CURRENT == 2)) && _describe -t commands 'command' commands && ret=0\n"
              "        ;;\n"});
  return out;
}

}  // namespace

std::string zsh_completion(const cli::Cli& cli) {
  return concat({"#compdef ", cli.name, "\n# zsh completion for ", cli.name, R"(
# Generated from the command definition at build time; edits here are lost.

_)",
                 cli.name, R"(() {
  local curcontext=$curcontext state state_descr line ret=1
  typeset -A opt_args
  # The command as typed, for the queries of live values: _arguments takes it out of $words.
  local typed_command=${(Q)words[1]}
  local -a commands=(
)",
                 describe_entries(cli), R"(  )
  _arguments -C -S )",
                 help_flag_specs(), R"( \
    ': :->command' \
    '*:: :->argument' && ret=0
  case $state in
    (command)
      _describe -t commands 'command' commands && ret=0
      ;;
    (argument)
      curcontext=${curcontext%:*:*}:)",
                 cli.name, R"(-$words[1]:
      case $words[1] in
)",
                 subcommand_cases(cli), R"(      esac
      ;;
  esac
  return ret
}

)",
                 live_functions(cli), "_", cli.name, " \"$@\"\n"});
}

}  // namespace revori::gen
