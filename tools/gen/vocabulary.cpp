#include "vocabulary.h"

namespace revori::gen {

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

}  // namespace revori::gen
