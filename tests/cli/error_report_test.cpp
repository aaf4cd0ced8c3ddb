// The report each wrong command line gets: the error line, suggestions, tips, usage and hint.
#include <gtest/gtest.h>

#include "command_line.h"

namespace revori::cli::testing {
namespace {

// Opens with a newline, so after text that already ends in one it leaves the blank line that sets
// the hint apart. It goes straight after the usage line, or after the error line in reports that
// have no usage.
constexpr const char* kHint = "\nFor more information, try '--help'.\n";
// The usage shown while no subcommand has been reached. The name is the last component of
// CommandLine's default program path, "/usr/bin/revori", so changing that default changes the
// expected text here. Reports that suggest or quote --help at this level spell out their own line,
// since the option then appears before <COMMAND>.
constexpr const char* kTopUsage = "Usage: revori <COMMAND>\n";

// One wrong command line and its complete report. CommandLine keeps pointers into its own strings,
// and a copy would still point into the strings of the original, so cases are built in place in
// their arrays and only viewed from there.
struct Case {
  // The words after the program's path, which the constructor puts in front by default.
  CommandLine line;
  // The whole text, compared exactly, blank lines and final newline included. It holds the escape
  // sequences only in cases run with colour.
  std::string expected;
};

// Checks text, stream and status in one comparison: error_exit fixes the stream to stderr and the
// status to the usage error. A line that unexpectedly parses fails too, because exit_of then
// returns "(parsed)" on stdout. With `coloured` false, exit_of strips the escapes from the report
// before comparing. EXPECT_EQ lets the remaining cases run after a failure.
void expect_reports(std::span<const Case> cases, bool coloured) {
  for (const Case& c : cases) EXPECT_EQ(exit_of(c.line, coloured), error_exit(c.expected));
}

// Names match by exact case: "Resize" is unknown although "resize" exists, and "HELP" does not
// even get a suggestion. The order of suggestions is checked and is not the table's: "focsu" lists
// get-focused before focus-monitor, "Focus" the other way round, with 'focus' last in both. A "--"
// before an unknown name does not stop suggestions, but a preceding "help" does, and "help" also
// takes "-h" as a command name rather than an option.
TEST(ErrorReport, UnknownSubcommands) {
  // The first literal is wrapped in std::string because two character pointers cannot be added.
  // The "help help xyz" case needs no wrapping: it is a single literal without kHint, as the help
  // subcommand has no --help option to point to.
  const Case cases[] = {
      {{"resiz"},
       std::string("error: unrecognized subcommand 'resiz'\n\n"
                   "  tip: a similar subcommand exists: 'resize'\n\n") +
           kTopUsage + kHint},
      {{"focsu", "left"},
       std::string("error: unrecognized subcommand 'focsu'\n\n"
                   "  tip: some similar subcommands exist: 'get-focused', 'focus-monitor', "
                   "'focus'\n\n") +
           kTopUsage + kHint},
      {{"Resize"},
       std::string("error: unrecognized subcommand 'Resize'\n\n"
                   "  tip: some similar subcommands exist: 'equalize', 'resize'\n\n") +
           kTopUsage + kHint},
      {{"foo"},
       std::string("error: unrecognized subcommand 'foo'\n\n"
                   "  tip: a similar subcommand exists: 'focus-monitor'\n\n") +
           kTopUsage + kHint},
      {{"xyz"}, std::string("error: unrecognized subcommand 'xyz'\n\n") + kTopUsage + kHint},
      {{"HELP"}, std::string("error: unrecognized subcommand 'HELP'\n\n") + kTopUsage + kHint},
      {{"Focus", "left"},
       std::string("error: unrecognized subcommand 'Focus'\n\n"
                   "  tip: some similar subcommands exist: 'focus-monitor', 'get-focused', "
                   "'focus'\n\n") +
           kTopUsage + kHint},
      {{""}, std::string("error: unrecognized subcommand ''\n\n") + kTopUsage + kHint},
      {{"-"},  // a lone hyphen is a plain word; it shares its hyphen with get-tree
       std::string("error: unrecognized subcommand '-'\n\n"
                   "  tip: a similar subcommand exists: 'get-tree'\n\n") +
           kTopUsage + kHint},
      {{"--", "xyz"}, std::string("error: unrecognized subcommand 'xyz'\n\n") + kTopUsage + kHint},
      {{"--", "resiz"},
       std::string("error: unrecognized subcommand 'resiz'\n\n"
                   "  tip: a similar subcommand exists: 'resize'\n\n") +
           kTopUsage + kHint},
      // After "help" there are no suggestions, and the usage is that of the command reached.
      {{"help", "xyz"},
       std::string("error: unrecognized subcommand 'xyz'\n\n") + kTopUsage + kHint},
      {{"help", "resiz"},
       std::string("error: unrecognized subcommand 'resiz'\n\n") + kTopUsage + kHint},
      {{"help", "-h"}, std::string("error: unrecognized subcommand '-h'\n\n") + kTopUsage + kHint},
      {{"help", "focus", "left"},
       std::string("error: unrecognized subcommand 'left'\n\nUsage: revori focus <DIRECTION>\n") +
           kHint},
      {{"help", "help", "xyz"},
       "error: unrecognized subcommand 'xyz'\n\nUsage: revori help [COMMAND]...\n"},
  };
  expect_reports(cases, false);
}

// An option is quoted only as far as it was read: "--foo=bar" gives '--foo', "-xh" stops at '-x',
// and "-0.1" gives '-0', in the tip as well. The tip about passing a value appears when the
// command reached takes arguments, so "focus --now" has it and "close --now" does not; it stays
// even when both arguments of resize are already filled. After one "--", a second one is an
// ordinary word. An exact subcommand name after "--" is an unexpected argument with its own tip,
// while a misspelt one is an unknown subcommand.
TEST(ErrorReport, UnexpectedArguments) {
  // The usage depends on what was given before the bad word: "resize left -0.1" still shows
  // [AMOUNT], but once 0.1 has been accepted the same argument is shown as <AMOUNT>.
  const Case cases[] = {
      {{"--hepl"},
       std::string("error: unexpected argument '--hepl' found\n\n"
                   "  tip: a similar argument exists: '--help'\n\n"
                   "Usage: revori --help <COMMAND>\n") +
           kHint},
      {{"--version"},
       std::string("error: unexpected argument '--version' found\n\n") + kTopUsage + kHint},
      {{"-V"}, std::string("error: unexpected argument '-V' found\n\n") + kTopUsage + kHint},
      {{"--foo=bar"},
       std::string("error: unexpected argument '--foo' found\n\n") + kTopUsage + kHint},
      {{"-xh"}, std::string("error: unexpected argument '-x' found\n\n") + kTopUsage + kHint},
      {{"workspace", "-1"},
       std::string("error: unexpected argument '-1' found\n\n"
                   "  tip: to pass '-1' as a value, use '-- -1'\n\n"
                   "Usage: revori workspace <NUMBER>\n") +
           kHint},
      {{"resize", "left", "-0.1"},
       std::string("error: unexpected argument '-0' found\n\n"
                   "  tip: to pass '-0' as a value, use '-- -0'\n\n"
                   "Usage: revori resize <DIRECTION> [AMOUNT]\n") +
           kHint},
      {{"focus", "--now"},
       std::string("error: unexpected argument '--now' found\n\n"
                   "  tip: to pass '--now' as a value, use '-- --now'\n\n"
                   "Usage: revori focus <DIRECTION>\n") +
           kHint},
      // Given arguments are shown as given next to the suggested option.
      {{"resize", "left", "0.1", "--hlep=2"},
       std::string("error: unexpected argument '--hlep' found\n\n"
                   "  tip: a similar argument exists: '--help'\n\n"
                   "Usage: revori resize --help <DIRECTION> <AMOUNT>\n") +
           kHint},
      {{"resize", "left", "0.1", "--now"},
       std::string("error: unexpected argument '--now' found\n\n"
                   "  tip: to pass '--now' as a value, use '-- --now'\n\n"
                   "Usage: revori resize <DIRECTION> <AMOUNT>\n") +
           kHint},
      {{"close", "--now"},
       std::string("error: unexpected argument '--now' found\n\nUsage: revori close\n") + kHint},
      {{"close", "now"},
       std::string("error: unexpected argument 'now' found\n\nUsage: revori close\n") + kHint},
      {{"focus", "left", "right"},
       std::string(
           "error: unexpected argument 'right' found\n\nUsage: revori focus <DIRECTION>\n") +
           kHint},
      {{"focus", "left", "--", "--"},
       std::string("error: unexpected argument '--' found\n\nUsage: revori focus <DIRECTION>\n") +
           kHint},
      {{"--", "focus", "left"},
       std::string("error: unexpected argument 'focus' found\n\n"
                   "  tip: subcommand 'focus' exists; to use it, remove the '--' before it\n\n") +
           kTopUsage + kHint},
  };
  expect_reports(cases, false);
}

// Only <DIRECTION> is listed as missing for resize, since the amount has a default. An empty word
// still counts as given, so "resize left ''" fails conversion instead of taking that default.
// Likewise "--help=" has an attached value, the empty one, and is refused rather than printing
// help. Reports of a value that does not convert have no usage line.
TEST(ErrorReport, MissingArgumentsBadValuesAndAttachedValues) {
  const Case cases[] = {
      {{"focus"},
       std::string("error: the following required arguments were not provided:\n"
                   "  <DIRECTION>\n\n"
                   "Usage: revori focus <DIRECTION>\n") +
           kHint},
      {{"resize", "--"},
       std::string("error: the following required arguments were not provided:\n"
                   "  <DIRECTION>\n\n"
                   "Usage: revori resize <DIRECTION> [AMOUNT]\n") +
           kHint},
      {{"workspace", "abc"},
       std::string("error: invalid value 'abc' for '<NUMBER>': invalid digit found in string\n") +
           kHint},
      {{"resize", "left", "big"},
       std::string("error: invalid value 'big' for '[AMOUNT]': invalid float literal\n") + kHint},
      {{"resize", "left", ""},
       std::string(
           "error: invalid value '' for '[AMOUNT]': cannot parse float from empty string\n") +
           kHint},
      {{"--help=x"},
       std::string("error: unexpected value 'x' for '--help' found; no more were expected\n\n"
                   "Usage: revori --help <COMMAND>\n") +
           kHint},
      {{"resize", "left", "0.1", "--help="},
       std::string("error: unexpected value '' for '--help' found; no more were expected\n\n"
                   "Usage: revori resize --help <DIRECTION> <AMOUNT>\n") +
           kHint},
  };
  expect_reports(cases, false);
}

// A value is converted only when the parser moves on from it: a bad word after it is reported
// instead, while help and the end of the line check it first.
TEST(ErrorReport, BadValueAndALaterBadWord) {
  // The report expected wherever the pending "abc" is converted before anything else can go wrong:
  // at --help, at -h, at "--" and at the end of the line.
  const std::string bad_number =
      std::string("error: invalid value 'abc' for '<NUMBER>': invalid digit found in string\n") +
      kHint;
  // "--help=1" counts as a bad word, so its attached value is reported and "abc" is not. In "-hx"
  // the letters are read in order: h asks for help, which first converts "big", and that failure
  // ends parsing before x is looked at.
  const Case cases[] = {
      {{"workspace", "abc", "--x"},
       std::string("error: unexpected argument '--x' found\n\n"
                   "  tip: to pass '--x' as a value, use '-- --x'\n\n"
                   "Usage: revori workspace <NUMBER>\n") +
           kHint},
      {{"workspace", "abc", "-x"},
       std::string("error: unexpected argument '-x' found\n\n"
                   "  tip: to pass '-x' as a value, use '-- -x'\n\n"
                   "Usage: revori workspace <NUMBER>\n") +
           kHint},
      {{"workspace", "abc", "def"},
       std::string("error: unexpected argument 'def' found\n\n"
                   "Usage: revori workspace <NUMBER>\n") +
           kHint},
      {{"workspace", "abc", "--help=1"},
       std::string("error: unexpected value '1' for '--help' found; no more were expected\n\n"
                   "Usage: revori workspace --help <NUMBER>\n") +
           kHint},
      {{"workspace", "abc", "--help"}, bad_number},
      {{"workspace", "abc", "-h"}, bad_number},
      {{"workspace", "abc", "--"}, bad_number},
      {{"workspace", "abc"}, bad_number},
      {{"resize", "left", "big", "-hx"},
       std::string("error: invalid value 'big' for '[AMOUNT]': invalid float literal\n") + kHint},
  };
  expect_reports(cases, false);
}

// A malformed word in an argument's place gets a general message that does not quote it, even when
// it starts well, as "1\xc3" does. A word in the place of a subcommand or an option, or one the
// command has no argument for, is quoted instead. The number of U+FFFD follows the decoding rules:
// "\xed\xa0\x80" becomes three, the cut-short "\xf0\x9f\x98" just one. The last case is well
// formed and shows that an option letter is a whole character, not a byte.
TEST(ErrorReport, InvalidUtf8) {
  const Case cases[] = {
      {{"focus", "\xff"},
       std::string("error: invalid UTF-8 was detected in one or more arguments\n\n"
                   "Usage: revori focus <DIRECTION>\n") +
           kHint},
      {{"workspace", "1\xc3"},
       std::string("error: invalid UTF-8 was detected in one or more arguments\n\n"
                   "Usage: revori workspace <NUMBER>\n") +
           kHint},
      {{"resize", "left", "\xe2\x82"},
       std::string("error: invalid UTF-8 was detected in one or more arguments\n\n"
                   "Usage: revori resize <DIRECTION> [AMOUNT]\n") +
           kHint},
      // Where the word itself is quoted, each invalid sequence shows as U+FFFD.
      {{"fo\xffus\xe2\x82"},
       std::string("error: unrecognized subcommand 'fo\xef\xbf\xbdus\xef\xbf\xbd'\n\n"
                   "  tip: a similar subcommand exists: 'focus'\n\n") +
           kTopUsage + kHint},
      {{"\xed\xa0\x80"},
       std::string("error: unrecognized subcommand '\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd'\n\n") +
           kTopUsage + kHint},
      {{"close", "\xc0\xaf"},
       std::string("error: unexpected argument '\xef\xbf\xbd\xef\xbf\xbd' found\n\n"
                   "Usage: revori close\n") +
           kHint},
      {{"-\xff"},
       std::string("error: unexpected argument '-\xef\xbf\xbd' found\n\n") + kTopUsage + kHint},
      {{"--\xf0\x9f\x98"},
       std::string("error: unexpected argument '--\xef\xbf\xbd' found\n\n") + kTopUsage + kHint},
      {{"--help=\xff"},
       std::string("error: unexpected value '\xef\xbf\xbd' for '--help' found; no more were "
                   "expected\n\n"
                   "Usage: revori --help <COMMAND>\n") +
           kHint},
      {{"-\xc3\xa9"},
       std::string("error: unexpected argument '-\xc3\xa9' found\n\n") + kTopUsage + kHint},
  };
  expect_reports(cases, false);
}

// Without colour, escape sequences and control characters in the user's words are removed;
// with colour the words are written as typed.
TEST(ErrorReport, ControlCharactersInWords) {
  // Stripping affects only the output: the first word prints as 'focus' but was compared as typed,
  // so it is unknown and gets no suggestion. The carriage return in the second case stays in the
  // text. That word is split into two literals because a hex escape takes in any hex digits that
  // follow, so "\x07" directly before "1" would read as one escape.
  const Case plain[] = {
      {{"fo\x1b[31mcus\x07"},
       std::string("error: unrecognized subcommand 'focus'\n\n") + kTopUsage + kHint},
      {{"workspace",
        "\x1b]0;title\x07"
        "1\r"},
       std::string("error: invalid value '1\r' for '<NUMBER>': invalid digit found in string\n") +
           kHint},
      // An unterminated control string ends where the word's span ends.
      {{"close", "x\x1b]0;never ended"},
       std::string("error: unexpected argument 'x' found\n\nUsage: revori close\n") + kHint},
  };
  expect_reports(plain, false);

  // The word's own title sequence stays intact between the yellow that opens the quoted span and
  // the reset that closes it.
  const Case coloured[] = {
      {{"close", "x\x1b]0;t\x07"},
       "\x1b[1m\x1b[31merror:\x1b[0m unexpected argument '\x1b[33mx\x1b]0;t\x07\x1b[0m' found\n\n"
       "\x1b[1m\x1b[4mUsage:\x1b[0m \x1b[1mrevori close\x1b[0m\n\n"
       "For more information, try '\x1b[1m--help\x1b[0m'.\n"},
  };
  expect_reports(coloured, true);
}

// Yellow (33) marks the user's wrong word, green (32) what to use or supply instead, and bold (1)
// literal names such as --help. Usage placeholders stay plain, yet <NUMBER> is bold where the
// error line names it.
TEST(ErrorReport, ColouredSpansCarryTheirRolesSequences) {
  // Starts with two newlines, unlike kHint, because the usage lines in this test are written
  // without their final newline.
  const std::string hint = "\n\nFor more information, try '\x1b[1m--help\x1b[0m'.\n";
  const std::string top_usage = "\x1b[1m\x1b[4mUsage:\x1b[0m \x1b[1mrevori\x1b[0m <COMMAND>";
  const std::string error = "\x1b[1m\x1b[31merror:\x1b[0m ";
  const std::string tip = "\x1b[32mtip:\x1b[0m";
  // Both colours can meet in one tip: for "-- focus" the subcommand to use is green and the '--'
  // to remove is yellow. In a usage line the command path is one bold span, "revori workspace",
  // while a suggested --help gets a span of its own after a plain space.
  const Case cases[] = {
      {{"workspace", "abc"},
       "\x1b[1m\x1b[31merror:\x1b[0m invalid value '\x1b[33mabc\x1b[0m' for '\x1b[1m<NUMBER>"
       "\x1b[0m': invalid digit found in string\n\nFor more information, try '\x1b[1m--help"
       "\x1b[0m'.\n"},
      {{"focsu"},
       error + "unrecognized subcommand '\x1b[33mfocsu\x1b[0m'\n\n  " + tip +
           " some similar subcommands exist: '\x1b[32mget-focused\x1b[0m', "
           "'\x1b[32mfocus-monitor\x1b[0m', '\x1b[32mfocus\x1b[0m'\n\n" +
           top_usage + hint},
      {{"--hepl"},
       error + "unexpected argument '\x1b[33m--hepl\x1b[0m' found\n\n  " + tip +
           " a similar argument exists: '\x1b[32m--help\x1b[0m'\n\n"
           "\x1b[1m\x1b[4mUsage:\x1b[0m \x1b[1mrevori\x1b[0m \x1b[1m--help\x1b[0m <COMMAND>" +
           hint},
      {{"workspace", "-1"},
       error + "unexpected argument '\x1b[33m-1\x1b[0m' found\n\n  " + tip +
           " to pass '\x1b[33m-1\x1b[0m' as a value, use '\x1b[32m-- -1\x1b[0m'\n\n"
           "\x1b[1m\x1b[4mUsage:\x1b[0m \x1b[1mrevori workspace\x1b[0m <NUMBER>" +
           hint},
      {{"--", "focus"},
       error + "unexpected argument '\x1b[33mfocus\x1b[0m' found\n\n  " + tip +
           " subcommand '\x1b[32mfocus\x1b[0m' exists; to use it, remove the '\x1b[33m--\x1b[0m' "
           "before it\n\n" +
           top_usage + hint},
      {{"focus"},
       error +
           "the following required arguments were not provided:\n  \x1b[32m<DIRECTION>"
           "\x1b[0m\n\n\x1b[1m\x1b[4mUsage:\x1b[0m \x1b[1mrevori focus\x1b[0m <DIRECTION>" +
           hint},
      {{"--help=x"},
       error +
           "unexpected value '\x1b[33mx\x1b[0m' for '\x1b[1m--help\x1b[0m' found; no more "
           "were expected\n\n"
           "\x1b[1m\x1b[4mUsage:\x1b[0m \x1b[1mrevori\x1b[0m \x1b[1m--help\x1b[0m <COMMAND>" +
           hint},
      {{"help", "help", "x"},
       error + "unrecognized subcommand '\x1b[33mx\x1b[0m'\n\n"
               "\x1b[1m\x1b[4mUsage:\x1b[0m \x1b[1mrevori help\x1b[0m [COMMAND]...\n"},
  };
  // Must pass true: without colour exit_of would strip the sequences these cases spell out.
  expect_reports(cases, true);
}

}  // namespace
}  // namespace revori::cli::testing
