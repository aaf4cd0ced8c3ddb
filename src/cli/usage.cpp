/*
 * Builds the usage line shown in help screens and error reports. The program's name is taken from
 * its first argument word when that yields a usable one, and otherwise from the definition. Each
 * positional is then drawn in angle or square brackets, depending on the definition and on a mask
 * of those to be shown as given.
 */
#include "cli/usage.h"

#include "base/utf8.h"
#include "cli/styled_text.h"

namespace revori::cli {
namespace detail {

// An optional argument FILE that takes many is "[FILE]..." in general but "<FILE>" when shown as
// given.
std::string argument_display(const ArgumentDef& argument, bool as_given) {
  std::string display;
  if (argument.required || as_given) {
    display.append("<").append(argument.value_name).append(">");
  } else {
    display.append("[").append(argument.value_name).append("]");
    if (argument.takes_many) display.append("...");
  }
  return display;
}

}  // namespace detail

// The result points into `argument_zero`, which must outlive it.
std::optional<std::string_view> program_name(const char* argument_zero) {
  if (argument_zero == nullptr) return std::nullopt;
  // The last component, ignoring empty and "." components the way a path is normalised.
  std::string_view path(argument_zero);
  while (!path.empty()) {
    const std::size_t slash = path.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (!last.empty() && last != ".") {
      if (last == ".." || !utf8::is_valid(last)) return std::nullopt;
      return last;
    }
    // Cuts off the component just rejected: "bin/tool/." becomes "bin/tool" and then yields
    // "tool". For "/" nothing is left and there is no name.
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash);
  }
  return std::nullopt;
}

std::string usage_line(const Cli& cli, CommandRef command,
                       std::optional<std::string_view> program_name, UsedArguments used) {
  std::string path;
  if (command.is_top_level()) {
    path = program_name.value_or(cli.name);
  } else if (program_name) {
    path.append(*program_name).append(" ").append(command.subcommand->name);
  } else {
    path = command.subcommand->name;
  }

  std::string line;
  detail::append_styled(line, detail::Role::kHeading, "Usage:");
  line.append(" ");
  detail::append_styled(line, detail::Role::kLiteral, path);
  if (used.help_option) {
    line.append(" ");
    detail::append_styled(line, detail::Role::kLiteral, help_flag().long_name);
  }
  if (command.is_top_level()) {
    line.append(" ");
    detail::append_styled(line, detail::Role::kPlaceholder, "<COMMAND>");
    return line;
  }
  const auto arguments = command.subcommand->arguments;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    // The mask has 32 bits, so later arguments are drawn by their definition alone, and the bound
    // keeps the shift defined.
    const bool as_given = i < 32 && (used.positionals >> i & 1U) != 0;
    line.append(" ");
    detail::append_styled(line, detail::Role::kPlaceholder,
                          detail::argument_display(arguments[i], as_given));
  }
  return line;
}

}  // namespace revori::cli
