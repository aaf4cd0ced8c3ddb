// What the command table promises that the compiler does not check (cli/command_table.h checks
// the rest where the table is written).
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "cli/cli.h"
#include "cli/conversion.h"

namespace revori::cli {
namespace {

// A default stands for a typed word, and a suggested value is offered to be typed: each must
// convert to its argument's type, or the parser would refuse what the table itself supplies.
TEST(CommandTable, EveryDefaultAndSuggestedValueConvertsToItsArgumentsType) {
  for (const SubcommandDef& subcommand : build_cli().named_subcommands()) {
    for (const ArgumentDef& argument : subcommand.arguments) {
      std::vector<std::string_view> words(argument.suggestions.begin(),
                                          argument.suggestions.end());
      if (argument.default_value) words.push_back(*argument.default_value);
      for (const std::string_view word : words) {
        SCOPED_TRACE(std::string(subcommand.name) + " " + std::string(argument.value_name) +
                     " '" + std::string(word) + "'");
        const detail::Conversion converted = detail::convert(word, argument.type);
        EXPECT_EQ(converted.error, detail::ConversionError::kNone)
            << "does not convert: " << detail::reason_text(converted.error);
        EXPECT_EQ(type_of(converted.value), argument.type);
      }
    }
  }
}

}  // namespace
}  // namespace revori::cli
