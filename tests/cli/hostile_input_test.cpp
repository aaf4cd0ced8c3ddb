// Words no one types on purpose: huge, many, empty or not text at all. Each still gets exactly
// one report or parse, built in time linear in the input.
#include <gtest/gtest.h>

#include "command_line.h"

namespace revori::cli::testing {
namespace {

// One binary megabyte, 1,048,576 bytes. It is the length of the oversized words below, long enough
// for work that grows with the square of the input to show up as a very slow test.
constexpr std::size_t kMegabyte = std::size_t{1} << 20;
// Begins with two newlines, the first ending the line before it and the second leaving a blank
// line, so the expected texts below must not end in a newline of their own.
const std::string kBlankLineAndHint = "\n\nFor more information, try '--help'.\n";

// Puts "revori" first because these vectors are handed to CommandLine whole, unlike the braced
// lists elsewhere, which start at the subcommand. For example, ({"focus"}, 10000, "left") gives
// 10,002 words.
std::vector<std::string> words_with_program(std::initializer_list<std::string> head,
                                            std::size_t repeats, const std::string& repeated) {
  std::vector<std::string> words = {"revori"};
  words.insert(words.end(), head);
  words.insert(words.end(), repeats, repeated);
  return words;
}

TEST(HostileInput, AMegabyteWord) {
  const std::string letters(kMegabyte, 'f');
  const std::string digits(kMegabyte, '9');
  const std::string invalid(kMegabyte, '\xff');
  std::string replacements;
  // The byte 0xff cannot occur in UTF-8, so each one is expected as its own U+FFFD, three bytes
  // long. The megabyte of input therefore becomes three megabytes in the report.
  for (std::size_t i = 0; i < kMegabyte; ++i) replacements.append("\xef\xbf\xbd");

  struct Case {
    CommandLine line;
    Exit expected;
  };
  // The whole text is compared, so a word that is cut short or echoed twice fails. Invalid bytes
  // are treated by position: as a subcommand they are echoed with replacements, as a value for
  // focus they are reported without being shown.
  const Case cases[] = {
      {{letters},
       error_exit("error: unrecognized subcommand '" + letters + "'\n\nUsage: revori <COMMAND>" +
                  kBlankLineAndHint)},
      {{invalid},
       error_exit("error: unrecognized subcommand '" + replacements +
                  "'\n\nUsage: revori <COMMAND>" + kBlankLineAndHint)},
      {{"--" + letters},
       error_exit("error: unexpected argument '--" + letters +
                  "' found\n\nUsage: revori <COMMAND>" + kBlankLineAndHint)},
      {{"close", letters},
       error_exit("error: unexpected argument '" + letters + "' found\n\nUsage: revori close" +
                  kBlankLineAndHint)},
      {{"workspace", digits},
       error_exit("error: invalid value '" + digits +
                  "' for '<NUMBER>': number too large to fit in target type" + kBlankLineAndHint)},
      {{"focus", invalid},
       error_exit("error: invalid UTF-8 was detected in one or more arguments\n\n"
                  "Usage: revori focus <DIRECTION>" +
                  kBlankLineAndHint)},
  };
  for (const Case& c : cases) EXPECT_EQ(exit_of(c.line), c.expected);

  const CommandLine direction({"focus", letters});
  const auto parsed = direction.parse();
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(value_of<std::string_view>(parsed.value(), "direction"), letters);

  // A megabyte of digits still rounds correctly: far too large, or far too small.
  const CommandLine large({"resize", "left", "1" + std::string(kMegabyte, '0')});
  // The value is 10 to the power -1,048,577, far below the smallest subnormal float, so it rounds
  // to zero. The large word is 10 to the power 1,048,576 and rounds to infinity. Both count as
  // parsed, not as errors.
  const CommandLine small({"resize", "left", "0." + std::string(kMegabyte, '0') + "1"});
  ASSERT_TRUE(large.parse().ok());
  ASSERT_TRUE(small.parse().ok());
  EXPECT_EQ(value_of<float>(large.parse().value(), "amount"),
            std::numeric_limits<float>::infinity());
  // This comparison accepts either sign of zero, since 0.0f equals -0.0f; the tables that compare
  // bits check the sign.
  EXPECT_EQ(value_of<float>(small.parse().value(), "amount"), 0.0f);
}

TEST(HostileInput, TenThousandWords) {
  struct Case {
    std::vector<std::string> words;
    Exit expected;
  };
  // In the first two rows the first repeated word fills the open argument and the second is the
  // one reported. After "help", the first "focus" selects the subcommand and the second is looked
  // up beneath it, hence the usage line of focus. For get-tree the expected result is one help
  // text, not ten thousand.
  const Case cases[] = {
      {words_with_program({"focus"}, 10000, "left"),
       error_exit("error: unexpected argument 'left' found\n\nUsage: revori focus <DIRECTION>" +
                  std::string(kBlankLineAndHint))},
      {words_with_program({"resize", "left", "--"}, 10000, "-0.5"),
       error_exit("error: unexpected argument '-0.5' found\n\n"
                  "Usage: revori resize <DIRECTION> [AMOUNT]" +
                  std::string(kBlankLineAndHint))},
      {words_with_program({"help"}, 10000, "focus"),
       error_exit("error: unrecognized subcommand 'focus'\n\nUsage: revori focus <DIRECTION>" +
                  std::string(kBlankLineAndHint))},
      {words_with_program({}, 10000, "--"),
       error_exit("error: unrecognized subcommand '--'\n\n"
                  "  tip: some similar subcommands exist: 'move-to-workspace', "
                  "'move-to-monitor'\n\n"
                  "Usage: revori <COMMAND>" +
                  std::string(kBlankLineAndHint))},
      {words_with_program({}, 10000, ""),
       error_exit("error: unrecognized subcommand ''\n\nUsage: revori <COMMAND>" +
                  std::string(kBlankLineAndHint))},
      {words_with_program({"get-tree"}, 10000, "-h"),
       help_exit(
           "Get window tree\n\nUsage: revori get-tree\n\nOptions:\n  -h, --help  Print help\n")},
  };
  for (const Case& c : cases) EXPECT_EQ(exit_of(CommandLine(c.words)), c.expected);
}

}  // namespace
}  // namespace revori::cli::testing
