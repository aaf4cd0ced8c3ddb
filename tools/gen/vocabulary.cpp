#include "vocabulary.h"

#include <array>

namespace revori::gen {
namespace {

// The help texts of these arguments describe the words the window manager understands; the
// definition leaves them as prose, so the completions keep them here, keyed by value name.
constexpr std::array<std::string_view, 4> kDirections = {"left", "right", "up", "down"};
constexpr std::array<std::string_view, 4> kTargets = {"next", "prev", "left", "right"};
constexpr std::array<std::string_view, 10> kWorkspaces = {"1", "2", "3", "4", "5",
                                                          "6", "7", "8", "9", "10"};

struct Suggestion {
  std::string_view value_name;
  std::span<const std::string_view> values;
};

constexpr std::array<Suggestion, 3> kSuggestions = {{
    {"DIRECTION", kDirections},
    {"TARGET", kTargets},
    {"NUMBER", kWorkspaces},
}};

}  // namespace

std::vector<const cli::SubcommandDef*> all_subcommands(const cli::Cli& cli) {
  std::vector<const cli::SubcommandDef*> result;
  result.reserve(cli.subcommands.size() + 1);
  for (const cli::SubcommandDef& subcommand : cli.subcommands) result.push_back(&subcommand);
  result.push_back(&cli::help_subcommand());
  return result;
}

bool takes_help_flag(const cli::SubcommandDef& subcommand) {
  return &subcommand != &cli::help_subcommand();
}

std::span<const std::string_view> suggested_values(std::string_view value_name) {
  for (const Suggestion& suggestion : kSuggestions) {
    if (suggestion.value_name == value_name) return suggestion.values;
  }
  return {};
}

}  // namespace revori::gen
