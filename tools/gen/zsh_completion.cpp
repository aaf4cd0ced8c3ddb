#include <string>
#include <string_view>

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
  for (const cli::SubcommandDef* subcommand : all_subcommands(cli)) {
    out +=
        concat({"    ", quoted(concat({field(subcommand->name), ":", subcommand->about})), "\n"});
  }
  return out;
}

// The _arguments word for a positional argument: the help text as the message, the suggested
// values as the action, or a lone space (show the message, offer nothing).
std::string argument_word(const cli::ArgumentDef& argument) {
  auto values = argument.suggestions;
  const std::string action = values.empty() ? " " : concat({"(", joined(values), ")"});
  return quoted(concat({argument.required ? ":" : "::", field(argument.help), ":", action}));
}

std::string subcommand_cases(const cli::Cli& cli) {
  std::string out;
  for (const cli::SubcommandDef& subcommand : cli.subcommands) {
    out += concat({"      (", subcommand.name, ")\n        _arguments -S ", help_flag_specs()});
    for (const cli::ArgumentDef& argument : subcommand.arguments) {
      out += concat({" \\\n          ", argument_word(argument)});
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

_)",
                 cli.name, " \"$@\"\n"});
}

}  // namespace revori::gen
