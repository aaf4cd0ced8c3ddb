// One renderer for every help screen: the about text, the usage line and the sections, each
// section built from the definition table by its own function.
#include <algorithm>
#include <vector>

#include "cli/cli.h"
#include "cli/styled_text.h"
#include "cli/usage.h"

namespace revori::cli {
namespace {

using detail::Role;

struct Entry {
  std::string left;  // styled
  std::string right;
};

// Help lines are never wrapped; this width only decides whether a section's right texts move
// below their entries, which needs a left column wider than 40% of it.
constexpr std::size_t kLayoutWidth = 100;
constexpr std::size_t kNextLineIndent = 10;

std::string section(std::string_view heading, const std::vector<Entry>& entries) {
  std::size_t column = 2;
  for (const Entry& entry : entries) column = std::max(column, detail::display_width(entry.left));
  const std::size_t left_column = column + 4;  // two spaces before the entry, two after
  bool next_line = false;
  if (left_column * 100 > kLayoutWidth * 40) {
    for (const Entry& entry : entries) {
      if (left_column + detail::display_width(entry.right) > kLayoutWidth) next_line = true;
    }
  }

  std::string out;
  detail::append_styled(out, Role::kHeading, std::string(heading) + ":");
  for (const Entry& entry : entries) {
    out.append("\n  ").append(entry.left);
    if (next_line) {
      out.append("\n").append(kNextLineIndent, ' ');
    } else {
      out.append(column - detail::display_width(entry.left) + 2, ' ');
    }
    out.append(entry.right);
  }
  return out;
}

std::vector<Entry> command_entries(const Cli& cli, CommandRef command) {
  std::vector<Entry> entries;
  if (!command.is_top_level() || cli.subcommands.empty()) return entries;
  for (const SubcommandDef& subcommand : cli.named_subcommands()) {
    entries.push_back(
        {detail::styled(Role::kLiteral, subcommand.name), std::string(subcommand.about)});
  }
  return entries;
}

// A default holding whitespace is shown quoted, with escapes, so that it reads as one value.
std::string shown_default(std::string_view value) {
  if (value.find_first_of(" \t\n\r\f\v") == std::string_view::npos) return std::string(value);
  std::string quoted = "\"";
  for (const char c : value) {
    switch (c) {
      case '"':
        quoted.append("\\\"");
        break;
      case '\\':
        quoted.append("\\\\");
        break;
      case '\n':
        quoted.append("\\n");
        break;
      case '\r':
        quoted.append("\\r");
        break;
      case '\t':
        quoted.append("\\t");
        break;
      default:
        quoted.push_back(c);
    }
  }
  quoted.push_back('"');
  return quoted;
}

std::vector<Entry> argument_entries(CommandRef command) {
  std::vector<Entry> entries;
  if (command.is_top_level()) return entries;
  for (const ArgumentDef& argument : command.subcommand->arguments) {
    std::string right(argument.help);
    if (argument.default_value) {
      right.append(" [default: ").append(shown_default(*argument.default_value)).append("]");
    }
    entries.push_back(
        {detail::styled(Role::kPlaceholder, detail::argument_display(argument, false)),
         std::move(right)});
  }
  return entries;
}

std::vector<Entry> option_entries(CommandRef command) {
  if (!command.takes_help_flag()) return {};
  const FlagDef& flag = help_flag();
  return {{detail::styled(Role::kLiteral, flag.short_name) + ", " +
               detail::styled(Role::kLiteral, flag.long_name),
           std::string(flag.help)}};
}

// Drops leading empty lines and trailing whitespace, then ends the screen with one line feed.
std::string cleaned(std::string screen) {
  const std::size_t first = screen.find_first_not_of('\n');
  screen.erase(0, first == std::string::npos ? screen.size() : first);
  const std::size_t last = screen.find_last_not_of(" \t\n\r\f\v");
  screen.erase(last == std::string::npos ? 0 : last + 1);
  screen.push_back('\n');
  return screen;
}

}  // namespace

std::string help_screen(const Cli& cli, CommandRef command,
                        std::optional<std::string_view> program_name) {
  std::string screen(command.is_top_level() ? cli.about : command.subcommand->about);
  screen.append("\n\n").append(usage_line(cli, command, program_name));
  const std::pair<std::string_view, std::vector<Entry>> sections[] = {
      {"Commands", command_entries(cli, command)},
      {"Arguments", argument_entries(command)},
      {"Options", option_entries(command)},
  };
  for (const auto& [heading, entries] : sections) {
    if (!entries.empty()) screen.append("\n\n").append(section(heading, entries));
  }
  return cleaned(std::move(screen));
}

}  // namespace revori::cli
