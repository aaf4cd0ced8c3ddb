// Whether colour is written, what is left of a text without it, and the final write and exit.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "cli/cli.h"

namespace revori::cli {
namespace {

TEST(Colour, FirstRuleThatAppliesDecidesPerStream) {
  struct Case {
    const char* name;
    Environment environment;
    bool stdout_coloured;
    bool stderr_coloured;
  };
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
  for (const Case& c : cases) EXPECT_EQ(strip_escapes(c.text), c.expected) << c.text;
}

struct Written {
  std::string text;
  int status;
  bool operator==(const Written&) const = default;
};

void PrintTo(const Written& written, std::ostream* out) {
  *out << "status " << written.status << ", text:\n" << written.text;
}

// Runs emit_and_exit in a child whose standard output and error are pipes, and collects what
// arrives on the descriptor of `read_stream`. With `close_reader` the pipe has no reader.
Written emit_in_child(const ParserExit& exit, const Environment& environment, Stream read_stream,
                      bool close_reader = false) {
  int out_pipe[2];
  int err_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return {"pipe failed", -1};
  const pid_t child = fork();
  if (child == 0) {
    signal(SIGPIPE, SIG_IGN);
    if (close_reader) {
      close(out_pipe[0]);
      close(err_pipe[0]);
    }
    dup2(out_pipe[1], STDOUT_FILENO);
    dup2(err_pipe[1], STDERR_FILENO);
    emit_and_exit(exit, environment);
  }
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (close_reader) {
    close(out_pipe[0]);
    close(err_pipe[0]);
  }
  std::string text;
  const int wanted = read_stream == Stream::kStdout ? out_pipe[0] : err_pipe[0];
  char buffer[4096];
  for (int reads = 0; !close_reader && reads < 1000; ++reads) {
    const ssize_t n = read(wanted, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  if (!close_reader) {
    close(out_pipe[0]);
    close(err_pipe[0]);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return {text, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

TEST(EmitAndExit, WritesTheWholeTextToItsStreamAndExitsWithItsStatus) {
  const ParserExit help{"\x1b[1mhelp\x1b[0m text\n", Stream::kStdout, 0};
  const ParserExit report{"\x1b[1m\x1b[31merror:\x1b[0m bad\x07 word\n", Stream::kStderr, 2};
  const Environment plain{};
  const Environment forced{.clicolor_force = "1"};

  EXPECT_EQ(emit_in_child(help, plain, Stream::kStdout), (Written{"help text\n", 0}));
  EXPECT_EQ(emit_in_child(help, plain, Stream::kStderr), (Written{"", 0}));
  EXPECT_EQ(emit_in_child(help, forced, Stream::kStdout), (Written{help.text, 0}));
  EXPECT_EQ(emit_in_child(report, plain, Stream::kStderr), (Written{"error: bad word\n", 2}));
  EXPECT_EQ(emit_in_child(report, plain, Stream::kStdout), (Written{"", 2}));
  EXPECT_EQ(emit_in_child(report, forced, Stream::kStderr), (Written{report.text, 2}));

  // Larger than a pipe holds at once, so the write goes in several parts.
  const ParserExit large{std::string(200000, 'x') + "\n", Stream::kStdout, 0};
  EXPECT_EQ(emit_in_child(large, plain, Stream::kStdout), (Written{large.text, 0}));
}

TEST(EmitAndExit, AFailedWriteKeepsTheExitStatus) {
  const ParserExit report{"error: bad\n", Stream::kStderr, 2};
  EXPECT_EQ(emit_in_child(report, {}, Stream::kStderr, true), (Written{"", 2}));
  const ParserExit help{"help\n", Stream::kStdout, 0};
  EXPECT_EQ(emit_in_child(help, {}, Stream::kStdout, true), (Written{"", 0}));
}

}  // namespace
}  // namespace revori::cli
