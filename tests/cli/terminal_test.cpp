// Whether colour is written, and what is left of a text without it.
#include <gtest/gtest.h>

#include <string>

#include "cli/cli.h"

namespace revori::cli {
namespace {

TEST(Colour, FirstRuleThatAppliesDecidesPerStream) {
  struct Case {
    const char* name;
    // Members a row does not name keep their defaults: the variable is unset and the stream is not
    // a terminal. Unset and empty are different states, as the CLICOLOR and CI rows show.
    Environment environment;
    bool stdout_coloured;
    bool stderr_coloured;
  };
  // The rows fix this order. A non-empty NO_COLOR turns colour off. Next, a non-empty
  // CLICOLOR_FORCE turns it on, even "0" and even into a pipe. CLICOLOR set to exactly "0" turns
  // it off. Otherwise the stream must be a terminal, and there must be a TERM other than "dumb",
  // or else CLICOLOR or CI must be set, if only to an empty value.
  const Case cases[] = {
      {"terminal with TERM",
       {.term = "xterm", .stdout_is_terminal = true, .stderr_is_terminal = true},
       true,
       true},
      {"only stderr a terminal", {.term = "xterm", .stderr_is_terminal = true}, false, true},
      {"only stdout a terminal", {.term = "xterm", .stdout_is_terminal = true}, true, false},
      {"TERM dumb",
       {.term = "dumb", .stdout_is_terminal = true, .stderr_is_terminal = true},
       false,
       false},
      {"TERM unset", {.stdout_is_terminal = true, .stderr_is_terminal = true}, false, false},
      {"TERM unset, CLICOLOR", {.clicolor = "1", .stdout_is_terminal = true}, true, false},
      {"TERM unset, CLICOLOR empty", {.clicolor = "", .stdout_is_terminal = true}, true, false},
      {"TERM unset, CI empty", {.ci = "", .stdout_is_terminal = true}, true, false},
      {"TERM dumb, CI", {.term = "dumb", .ci = "true", .stderr_is_terminal = true}, false, true},
      {"NO_COLOR",
       {.no_color = "1",
        .clicolor_force = "1",
        .term = "xterm",
        .stdout_is_terminal = true,
        .stderr_is_terminal = true},
       false,
       false},
      {"NO_COLOR empty counts as unset",
       {.no_color = "", .term = "xterm", .stdout_is_terminal = true},
       true,
       false},
      {"CLICOLOR_FORCE 0 into a pipe", {.clicolor_force = "0"}, true, true},
      {"CLICOLOR_FORCE empty", {.clicolor_force = ""}, false, false},
      {"CLICOLOR_FORCE beats CLICOLOR 0", {.clicolor_force = "1", .clicolor = "0"}, true, true},
      {"CLICOLOR 0",
       {.clicolor = "0", .term = "xterm", .stdout_is_terminal = true, .stderr_is_terminal = true},
       false,
       false},
      {"CLICOLOR 00 is not 0", {.clicolor = "00", .stdout_is_terminal = true}, true, false},
      {"not a terminal", {.clicolor = "1", .term = "xterm", .ci = ""}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(colour_wanted(Stream::kStdout, c.environment), c.stdout_coloured);
    EXPECT_EQ(colour_wanted(Stream::kStderr, c.environment), c.stderr_coloured);
  }
}

TEST(StripEscapes, RemovesSequencesStringsAndControlsOnly) {
  struct Case {
    std::string text;
    std::string expected;
  };
  // Some literals are split because a hex escape takes in every hex digit after it: "\x1b7z" would
  // read the 7 as part of the escape, and the c of "cz" likewise. The row with the NUL passes its
  // length, 22, since the text would otherwise end at that byte. An unfinished sequence takes the
  // rest of the text with it, unless a byte that cannot belong to it ends it sooner.
  const Case cases[] = {
      {"plain text", "plain text"},
      {"\x1b[1m\x1b[4mUsage:\x1b[0m", "Usage:"},
      {"a\x1b[38;5;196mb\x1b[0m", "ab"},
      {"a\x1b[?25lb", "ab"},               // private parameters
      {"a\x1b[1 qb", "ab"},                // an intermediate byte before the final one
      {"a\x1b]0;title\x07z", "az"},        // OSC ended by BEL
      {"a\x1b]8;;http://x\x1b\\z", "az"},  // OSC ended by ST
      {"a\x1bPq#0;2\x1b\\z", "az"},        // DCS
      {"a\x1bXsos\x1b\\z", "az"},
      {"a\x1b^pm\x1b\\z", "az"},
      {"a\x1b_apc\x1b\\z", "az"},
      {"a\x1bPq\x07z\x1b\\!", "a!"},  // BEL ends only OSC: inside DCS it is content
      {"a\x1b(Bz", "az"},             // a designation: intermediate, then final byte
      {"a\x1b"
       "7z",
       "az"},
      {"a\x1b"
       "cz",
       "az"},
      {"a\x1b]never ended", "a"},
      {"a\x1b]open\x1b[1mz", "az"},  // an ESC ends an open string and starts anew
      {"a\x1b[12", "a"},
      {"a\x1b[1\nz", "a\nz"},  // a broken sequence ends before the breaking byte
      {"a\x1b\xc3\xa9z", "a\xc3\xa9z"},
      {"end\x1b", "end"},
      {"\t\n\f\r kept", "\t\n\f\r kept"},
      {std::string("nul\0bel\x07"
                   "bs\x08"
                   "vt\x0b"
                   "del\x7f"
                   "us\x1f.",
                   22),
       "nulbelbsvtdelus."},
      {"\xc2\x9b C1 in UTF-8 and \xf0\x9f\x98\x80 stay",
       "\xc2\x9b C1 in UTF-8 and \xf0\x9f\x98\x80 stay"},
      {"", ""},
  };
  // Adds the input to the failure message, as the rows have no names to tell them apart.
  for (const Case& c : cases) EXPECT_EQ(strip_escapes(c.text), c.expected) << c.text;
}

TEST(TextForStream, KeepsTheStylesOnlyWhereColourIsWanted) {
  const ParserExit help{"\x1b[1mhelp\x1b[0m text\n", Stream::kStdout, ExitStatus::kSuccess};
  // The BEL inside the message shows that stripping removes control characters along with the
  // styles: the plain form reads "bad word".
  const ParserExit report{"\x1b[1m\x1b[31merror:\x1b[0m bad\x07 word\n", Stream::kStderr,
                          ExitStatus::kUsage};
  // Nothing is set and neither stream is a terminal, so colour is off for both exits.
  const Environment plain{};
  const Environment forced{.clicolor_force = "1"};
  // Only standard output is a terminal: the decision follows each exit's own stream.
  const Environment stdout_terminal{.term = "xterm", .stdout_is_terminal = true};

  EXPECT_EQ(text_for_stream(help, plain), "help text\n");
  // Where colour is wanted the text must come back byte for byte, so the comparison is with the
  // original and not with a retyped copy.
  EXPECT_EQ(text_for_stream(help, forced), help.text);
  EXPECT_EQ(text_for_stream(help, stdout_terminal), help.text);
  EXPECT_EQ(text_for_stream(report, plain), "error: bad word\n");
  // The BEL is kept here, since control characters are removed only together with the styles. The
  // next line gives the same report an environment in which help kept its styles, and it loses
  // them because it goes to standard error.
  EXPECT_EQ(text_for_stream(report, forced), report.text);
  EXPECT_EQ(text_for_stream(report, stdout_terminal), "error: bad word\n");
}

}  // namespace
}  // namespace revori::cli
