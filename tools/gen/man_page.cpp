/*
 * Builds the roff source of the man page from the command definition and a version string. Each
 * section has a builder that returns its text, and man_page joins them in page order. The title,
 * synopsis, commands and options take words from the definition and pass them through roff() for
 * escaping, while the other sections are fixed literals with their escapes written by hand. The
 * builders share no state and touch no files, so the same definition and version give the same
 * page.
 */
#include <string>
#include <string_view>

#include "generators.h"
#include "text.h"
#include "vocabulary.h"

namespace revori::gen {
namespace {

// An argument as the usage shows it, in man-page fonts: required ones bare, optional ones in
// brackets, one taking many words followed by "...".
std::string argument_usage(const cli::ArgumentDef& argument) {
  // The name is escaped before the font codes go around it, as roff() would turn their backslashes
  // into visible ones. A value name FOO-BAR becomes \fIFOO\-BAR\fR.
  const std::string name = concat({"\\fI", roff(argument.value_name), "\\fR"});
  // Tested before the required flag, so an argument taking many words is shown in brackets even
  // when it is required.
  if (argument.takes_many) return concat({"[", name, "]..."});
  if (!argument.required) return concat({"[", name, "]"});
  return name;
}

// The title line (no date, so that a rebuild changes nothing) and NAME.
std::string header(const cli::Cli& cli, std::string_view version) {
  std::string upper(cli.name);
  // Only a to z are shifted, whatever the locale, so digits and hyphens stay as they are. This has
  // to come before roff(), whose \e would otherwise become \E, a different escape.
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  // The empty third argument of .TH holds the place of the date; without it the name and version
  // would be read as the date. Hyphenation and right justification are turned off, which keeps
  // command names from being split at line ends.
  return concat({".TH ", roff(upper), " 1 \"\" \"", roff(cli.name), " ", roff(version),
                 "\" \"User Commands\"\n"
                 ".nh\n.ad l\n"
                 ".SH NAME\n",
                 roff(cli.name), " \\- ", roff(cli.about), "\n"});
}

std::string synopsis(const cli::Cli& cli) {
  const std::string name = concat({"\\fB", roff(cli.name), "\\fR"});
  const std::string help = roff(cli::help_subcommand().name);
  // The .br requests keep the three forms on separate lines, since roff would otherwise fill them
  // into one paragraph.
  return concat({".SH SYNOPSIS\n", name, " \\fICOMMAND\\fR [\\fIARGUMENT\\fR]...\n.br\n", name,
                 " [\\fICOMMAND\\fR] \\fB", roff(kHelpLong), "\\fR\n.br\n", name, " \\fB", help,
                 "\\fR [\\fICOMMAND\\fR]\n"});
}

std::string description() {
  // This literal bypasses roff(), so a line starting with a dot is a request, and a literal hyphen
  // that must stay ASCII is typed as \-. The .BR requests set the word in bold and the punctuation
  // after it in roman, with no space between.
  return R"(.SH DESCRIPTION
.B revori
controls the
.B kiv
tiling window manager.
A key binding or a script runs it with one command.
It sends the command as one JSON request line over kiv's control socket,
reads the one reply line,
prints the data of a query as indented JSON on standard output,
or the error on standard error,
and exits with a status that tells what happened.
It reads no standard input, writes no files and keeps no state between runs.
.PP
The socket is
.I kiv.sock
in the directory named by
.BR XDG_RUNTIME_DIR ,
else
.IR /tmp/kiv.sock .
.PP
Values are passed on as typed.
The words and the range that the help of an argument names are what kiv understands;
revori accepts any value of the argument's type and leaves the judgement to kiv.
A value that begins with a hyphen must follow
.BR \-\- .
)";
}

std::string command_entry(const cli::SubcommandDef& subcommand) {
  std::string out = concat({".TP\n\\fB", roff(subcommand.name), "\\fR"});
  for (const cli::ArgumentDef& argument : subcommand.arguments) {
    // The arguments stay on the name's line because .TP takes just the next line as its tag; a
    // line feed here would push the rest into the description.
    out += concat({" ", argument_usage(argument)});
  }
  out += concat({"\n", roff(subcommand.about), "\n"});
  // Without arguments there is nothing to nest, so the entry ends before an empty .RS and .RE pair
  // is written.
  if (subcommand.arguments.empty()) return out;
  // The arguments as the help screen lists them, the default included.
  out += ".RS\n";
  for (const cli::ArgumentDef& argument : subcommand.arguments) {
    // The help text begins a line of its own, where roff()'s guard against a leading dot or quote
    // matters.
    out += concat({".TP\n.I ", roff(argument.value_name), "\n", roff(argument.help)});
    // Added before the line feed, so that the default runs on from the help: a default of 5 ends
    // the line with [default: 5].
    if (argument.default_value) out += concat({" [default: ", roff(*argument.default_value), "]"});
    out += "\n";
  }
  // Closes the .RS above; without it the next command would be set inside this one's argument
  // list.
  return out + ".RE\n";
}

std::string commands(const cli::Cli& cli) {
  std::string out = ".SH COMMANDS\n";
  // The same list feeds the zsh completion's command names, so the page and the completion offer
  // the same words.
  for (const cli::SubcommandDef& subcommand : cli.named_subcommands()) {
    out += command_entry(subcommand);
  }
  return out;
}

std::string options() {
  // The quotes make the comma and space one roman argument between the two bold flags. The flag's
  // help is continued by " of revori", so it must read as the start of a sentence and carry no
  // full stop.
  return concat({".SH OPTIONS\n.TP\n.BR ", roff(kHelpShort), " \", \" ", roff(kHelpLong), "\n",
                 roff(kHelpFlagHelp), R"( of revori, or of the command before it.
The help goes to standard output and the exit status is 0.
Run without any argument, revori prints its help on standard error and exits with 2.
)"});
}

std::string environment() {
  // The order of the colour entries carries meaning, as the text says that the first rule that
  // applies decides. With NO_COLOR and CLICOLOR_FORCE both non-empty there is no colour, so the
  // entries can't be sorted by name.
  return R"(.SH ENVIRONMENT
.TP
.B XDG_RUNTIME_DIR
The directory of kiv's control socket
.IR kiv.sock .
When it is not set, revori connects to
.IR /tmp/kiv.sock ;
when it is set but empty, to
.I kiv.sock
in the current directory.
.PP
Help and command-line errors may be coloured; data and the errors of an exchange never are.
The first of these rules that applies decides, for each stream on its own:
.TP
.B NO_COLOR
Set to a non-empty value: no colour.
.TP
.B CLICOLOR_FORCE
Set to a non-empty value, even 0: colour, also into a pipe or a file.
.TP
.B CLICOLOR
Set to 0: no colour.
.TP
.B TERM
On a terminal, colour when
.B TERM
is set to anything but
.BR dumb ,
or when
.B CLICOLOR
or
.B CI
is set.
Otherwise no colour.
)";
}

std::string exit_status() {
  // The delimiter "man" is needed because the text holds a closing parenthesis followed by a
  // double quote, which would end a plain raw string early. The quotes keep each message one macro
  // argument; unquoted, its words would alternate fonts and lose their spaces.
  return R"man(.SH EXIT STATUS
.TP
.B 0
The window manager reported success, or help was asked for.
.TP
.B 1
The exchange failed (kiv is not running, the connection broke, the reply was not JSON),
or the window manager refused the request.
The reason is printed on standard error.
A reply line has no length limit: one that does not fit in memory, as it is read or as it is
parsed, is a failed exchange too, reported as
.B Failed to read response: Cannot allocate memory (os error 12)
or
.BR "Failed to parse response: Cannot allocate memory (os error 12)" .
.TP
.B 2
The command line was wrong, or no command was given.
.TP
.B 101
An internal failure, such as a write of the data to standard output that failed
(a reader that went away, a full disk), or no memory left for the printed text of the data
or of the window manager's error
.RB ( "failed printing to stdout: Cannot allocate memory (os error 12)" ,
or to stderr).
A standard output that is closed when revori starts drops the data silently instead.
)man";
}

std::string security() {
  // The sample message sits between .nf and .fi so that it isn't refilled with the text around it.
  return R"(.SH SECURITY
Anyone can create a socket named
.I kiv.sock
in a directory that others may write to, such as
.IR /tmp ,
the fallback when
.B XDG_RUNTIME_DIR
is not set.
Before it sends anything, revori asks the kernel which user the program listening on the
socket runs as, and talks only to a window manager of its own user or of root.
Any other is refused as a failed connection, with status 1 and nothing sent:
.PP
.RS 4
.nf
Failed to connect to kiv (is it running?): the socket belongs to user 1001, not to you
.fi
.RE
)";
}

// Code lines write the apostrophe as \(aq: a plain one may come out typographic, and then the
// line no longer works when pasted into a shell.
std::string examples() {
  // The binding that steps through workspaces wraps by arithmetic: from 3 it computes 3 % 10 + 1 =
  // 4, and from 10 it computes 0 + 1 = 1.
  return R"(.SH EXAMPLES
Key bindings run one command per key press, each bounded by
.BR timeout (1):
revori waits as long as the window manager takes, and a frozen one would
otherwise keep one waiting revori per key press.
The window manager runs them with its own PATH, which may not be a terminal's
(cookbook.md, see FILES, shows how to make revori reachable there):
.PP
.RS 4
.nf
Super+h            timeout 2 revori focus left
Super+Shift+h      timeout 2 revori swap left
Super+Ctrl+h       timeout 2 revori resize left 0.1
Super+Shift+3      timeout 2 revori move\-to\-workspace 3
Super+3            timeout 2 revori workspace 3
Super+Shift+q      timeout 2 revori close
Super+period       timeout 2 revori focus\-monitor next
.fi
.RE
.PP
The data of a query is JSON, ready for
.BR jq (1):
the title of the focused window, the number of the focused workspace,
the names of the monitors, and the whole tree:
.PP
.RS 4
.nf
revori get\-focused | jq \-r .title
revori get\-workspaces | jq \(aq.[] | select(.focused) | .number\(aq
revori get\-monitors | jq \-r \(aq.[].name\(aq
revori get\-tree | jq .
.fi
.RE
.PP
A binding can combine a query and a command,
here to switch to the next workspace, from 10 back to 1:
.PP
.RS 4
.nf
timeout 2 revori workspace $(( $(timeout 2 revori get\-workspaces |
    jq \(aq.[] | select(.focused) | .number\(aq) % 10 + 1 ))
.fi
.RE
.PP
A script can tell a refused request from success by the exit status:
.PP
.RS 4
.nf
revori workspace 11 || echo "no workspace 11" >&2
.fi
.RE
)";
}

std::string see_also() { return ".SH SEE ALSO\n.BR kiv\\-sim (1),\n.BR jq (1)\n"; }

}  // namespace

// The directory is named as the package installs it, then as `make install` does; the
// package compresses the documents (Debian policy, for documents over 4 kB), not the examples,
// which then run as the documents show them.
std::string documents_section() {
  // The file names are fixed text, so renaming a document means changing it here too. In the last
  // paragraph .RI starts in roman, which keeps the opening parenthesis upright and the file name
  // in italics.
  return R"(.SH FILES
The documents and the example scripts are in
.I /usr/share/doc/revori/
when the Debian package installed revori, and in
.I share/doc/revori/
under the prefix of
.B make install
otherwise, such as
.I /usr/local/share/doc/revori/
or
.IR ~/.local/share/doc/revori/ :
.TP
.I README.md
How to install revori and kiv\-sim, and where to begin.
.TP
.I cookbook.md
Key bindings, status\-bar scripts, troubleshooting,
and how to try scripts on kiv\-sim.
.TP
.I protocol.md
The requests and the replies, what revori prints and its exit statuses,
and kiv\-sim's model, faults and record file.
.TP
.I examples/
Scripts to copy.
The documents' commands that name
.I examples/
run from the directory above it.
.PP
The package compresses the three documents
.RI ( cookbook.md.gz
and so on), which
.BR zless (1)
reads.
)";
}

std::string man_page(const cli::Cli& cli, std::string_view version) {
  // Each section must end with a line feed, because the .SH that opens the next is a request only
  // at the start of a line. The returned strings live until concat has copied them, so passing
  // them as views is sound.
  return concat({header(cli, version), synopsis(cli), description(), commands(cli), options(),
                 environment(), exit_status(), security(), examples(), documents_section(),
                 see_also()});
}

}  // namespace revori::gen
