// kiv-sim(1): its SYNOPSIS and OPTIONS rendered from the option and fault tables that kiv-sim
// itself parses with, and its list of queries from revori's command table, which kiv-sim serves,
// so that the page cannot drift from it. The prose sections are literals: what you read here is
// what the page says.
#include <string>
#include <string_view>

#include "generators.h"
#include "sim/fault.h"
#include "sim/options.h"
#include "sim/world.h"
#include "text.h"

namespace revori::gen {
namespace {

using sim::fault_modes;
using sim::FaultMode;
using sim::mode_usage;
using sim::option_table;
using sim::OptionDef;
using sim::OptionId;

// A help text of the tables as a sentence: capitalised, ending in a full stop unless it
// introduces a list.
std::string sentence(std::string_view help) {
  // The tests below look at what roff() returned, so the first and last characters that count are
  // those of the converted text.
  std::string out = roff(help);
  // Only an ASCII small letter is raised, by the distance of 32 between the cases: f (102) becomes
  // F (70). A digit, a dash or a backslash in front stays as it is.
  if (!out.empty() && out.front() >= 'a' && out.front() <= 'z') out.front() -= 'a' - 'A';
  // A help text in the tables has to come without its own full stop, or it would end in two. One
  // that ends in a colon keeps it, which is how an option's help leads into the list that
  // options() puts after it.
  if (!out.empty() && out.back() != ':') out += '.';
  return out;
}

// Each sentence on a line of its own, as roff wants it, so that it knows where sentences end.
std::string one_sentence_a_line(std::string text) {
  // The space after the full stop is overwritten, not removed, so the length and the later
  // positions hold while the search goes on. In "A b. C d." the match is at 3 and index 4 becomes
  // the line feed; the last full stop has no space after it and is left alone. An abbreviation
  // followed by a space is broken the same way.
  for (std::size_t at = text.find(". "); at != text.npos; at = text.find(". ", at + 1)) {
    text[at + 1] = '\n';
  }
  return text;
}

// Shared by synopsis() and options(), so that both sections spell an option alike. Each font
// change is closed with \fR, or the bold or italics would run on into the text that follows.
std::string option_words(const OptionDef& option) {
  std::string out = "\\fB" + roff(option.name) + "\\fR";
  if (!option.value_name.empty()) out += " \\fI" + roff(option.value_name) + "\\fR";
  return out;
}

std::string header(std::string_view version) {
  // .TH has to come first, since it sets up the page; its empty third field leaves the date out.
  // .nh and .ad l turn off hyphenation and padding, so that option names are not split or
  // stretched. The NAME line keeps the "name \- description" form on one line, which is what
  // whatis and apropos index.
  return ".TH KIV\\-SIM 1 \"\" \"revori " + roff(version) +
         "\" \"User Commands\"\n"
         ".nh\n.ad l\n"
         ".SH NAME\n"
         "kiv\\-sim \\- a stand\\-in kiv window manager for trying revori and scripts\n";
}

std::string synopsis() {
  std::string out = ".SH SYNOPSIS\n\\fBkiv\\-sim\\fR";
  // This address is used after the loop has ended, so it relies on option_table() handing out a
  // table that lasts, not a temporary.
  const OptionDef* help = nullptr;
  for (const OptionDef& option : option_table()) {
    if (option.id == OptionId::kHelp) {
      help = &option;
      continue;
    }
    // The leading space parts each option from the one before it, and the first from the program's
    // name. The help option is held back because it is used alone, as a second form of the command
    // line.
    out += " [" + option_words(option) + "]";
  }
  // A roff request counts only at the start of a line, so the line of options has to end before
  // .br.
  out += "\n";
  if (help != nullptr) {
    out += ".br\n\\fBkiv\\-sim\\fR \\fB" + roff(help->short_name) + "\\fR|\\fB" + roff(help->name) +
           "\\fR\n";
  }
  return out;
}

// The queries of revori's command table, the commands that answer with data.
std::string query_names(const cli::Cli& cli) {
  std::string out;
  for (const cli::SubcommandDef& subcommand : cli.subcommands) {
    if (subcommand.kind != cli::SubcommandKind::kQuery) continue;
    // The separator goes in front of each name but the first, so the list ends without a comma.
    if (!out.empty()) out += ", ";
    out += subcommand.name;
  }
  return out;
}

std::string description(const cli::Cli& cli) {
  // The first literal stops right after ".B " so that query_names() fills in the tag, and the
  // second begins with the line feed that ends that line. The rest is fixed prose: the monitors'
  // sizes, the 0.1 to 0.9 range and the workspace numbers do not follow a change in the model. A
  // prose line must not begin with a full stop or an apostrophe, which roff would take for a
  // request.
  return R"(.SH DESCRIPTION
.B kiv-sim
serves the control socket of the
.B kiv
window manager from an in-memory model, so that
.BR revori (1),
key bindings and scripts can be tried on a machine without a kiv session.
It reads one JSON request line on each connection, carries it out on the
model, answers with one JSON reply line and closes the connection.
.PP
The model has two monitors side by side:
.B DP-1
(2560x1440 at 0,0) showing workspaces 1 to 5, and
.B HDMI-A-1
(1920x1080 at 2560,0) showing workspaces 6 to 10.
Each monitor shows one of its workspaces.
Windows are tiled in one tree of horizontal and vertical splits per
workspace, or float above it; one window is focused.
A new tiled window halves the workspace's largest tiled window along its
longer side.
At start the windows are tiled on workspace 1, except the last third
(rounded down), which goes to workspace 6; the first window is focused.
With
.B \-\-layout
kiv-sim starts instead from the monitors, workspaces and windows of a file,
such as one saved from another kiv-sim (see EXAMPLES).
.PP
The commands behave as follows.
.TP
.B focus, swap
Move the focus to, or exchange places with, the nearest window that lies
wholly beyond the focused window's edge in the direction, on either monitor.
Swap works on tiled windows only; the focus stays with the moved window.
.TP
.B resize
Move the divider of the nearest enclosing split of the direction's
orientation by the amount, a share of the split's size: right and down grow
the first (left or upper) part, left and up shrink it.
Ratios stay between 0.1 and 0.9 and are kept to four decimal places.
.TP
.B close
Remove the focused window; the window that inherits its space is focused.
.TP
.B workspace
Show the workspace (1 to 10) on its monitor and focus that monitor.
.TP
.B move-to-workspace, move-to-monitor
Move the focused window to the workspace, or to the workspace shown on the
monitor; the focus stays where it was.
Monitors are named
.BR next ,
.BR prev ,
.BR left ,
.BR right ,
or by name.
.TP
.B toggle-floating
Float the focused window, centred on its monitor at half its size, or tile
it again beside the largest tiled window.
.TP
.B equalize
Set every split of the focused workspace to 0.5.
.TP
.B reload, exit
Answer success;
.B exit
then stops the server.
Its socket is removed before the reply goes out, so that another kiv-sim can
start on the same path as soon as the reply has arrived.
.TP
.B )" + query_names(cli) +
         R"(
Answer with data describing the model; the shapes are described in
protocol.md (see FILES).
.PP
A command with nothing to act on in its direction succeeds and changes
nothing.
Malformed requests, unknown commands, missing or ill-typed arguments, other
directions than left, right, up and down, workspaces outside 1 to 10,
unknown monitors and commands that need a focused window when there is none
are answered with
.B success
false and an
.B error
text naming the problem.
)";
}

std::string fault_list() {
  // .RS indents the list below its option and the .RE at the end undoes it; without the pair the
  // modes would line up with the options themselves.
  std::string out = ".RS\n";
  bool first = true;
  for (const FaultMode& mode : fault_modes()) {
    // The first .TP sets the tag's width to 12, and the later ones, given no width, keep it.
    out += first ? ".TP 12\n" : ".TP\n";
    first = false;
    if (mode.value_name.empty()) {
      out += ".B " + roff(mode.name) + "\n";
    } else {
      // .BI alternates bold and italics and joins its arguments without a space: "slow= MS" prints
      // as slow=MS with MS in italics. The space after the equals sign is what separates the two
      // fonts.
      out += ".BI " + roff(mode.name) + "= " + roff(mode.value_name) + "\n";
    }
    out += sentence(mode.help) + "\n";
  }
  return out + ".RE\n";
}

// The world changes --send asks for, with their arguments, from kiv-sim's own table of them.
std::string world_request_list() {
  std::string out = ".RS\n";
  for (const sim::WorldRequestDef& request : sim::world_requests()) {
    // .TP takes the next line as the tag and what follows as its text, so the usage has to stay on
    // one line. It is bold throughout, arguments included, unlike the values in fault_list().
    out += ".TP\n.B " + roff(sim::world_request_usage(request)) + "\n" + sentence(request.help) +
           "\n";
  }
  return out + ".RE\n";
}

std::string options() {
  std::string out = ".SH OPTIONS\n";
  // The help option is listed here in its table order, though synopsis() sets it apart.
  for (const OptionDef& option : option_table()) {
    out += ".TP\n";
    if (!option.short_name.empty()) {
      out += "\\fB" + roff(option.short_name) + "\\fR, ";
    }
    out += option_words(option) + "\n" + sentence(option.help) + "\n";
    // An option that gains a list of its own has to be added here as well as below, or its details
    // would lose their indentation.
    const bool listed = option.id == OptionId::kFault || option.id == OptionId::kSend;
    if (option.id == OptionId::kFault) out += fault_list();
    if (option.id == OptionId::kSend) out += world_request_list();
    // The details are the last thing written for an option, so skipping ahead loses nothing else;
    // a list has already gone out by now.
    if (option.details.empty()) continue;
    // After a list, .IP takes the text back to the option's indentation: by itself it would
    // start at the section's margin.
    if (listed) out += ".IP\n";
    // The line breaks are put in after roff() has run, so they reach the page exactly as
    // one_sentence_a_line() made them.
    out += one_sentence_a_line(roff(option.details)) + "\n";
  }
  return out;
}

std::string socket() {
  // The mode and the 1 MiB limit (1024 times 1024, 1048576 bytes) are typed in here, so a change
  // to either in the server has to be repeated by hand.
  return R"(.SH SOCKET
The socket is created with mode 0600, so that only its owner can connect.
kiv-sim refuses to start when a server already answers at the path, or when
the path holds anything but a socket; a socket file that nobody answers on
is removed first.
Symbolic links are never followed.
The socket is removed when kiv-sim stops.
.PP
Many clients are served at once.
kiv-sim raises its limit of open descriptors to the hard limit at start;
when they run out all the same, it drops the connection that has waited
longest for its client (telling a client that has not finished its request
why, in an error reply), so that idle clients never keep a new one waiting.
A request line longer than 1 MiB (1048576 bytes) is answered with an error
and the connection is closed; bytes after the first line feed are ignored.
A request whose sender shuts down its side without a line feed is served as
it stands.
)";
}

std::string access() {
  // The indented refusal is a copy of the server's message, with UID and CLIENT in italics for the
  // numbers: a server of user 1000 turning away user 1001 would show 1000 and then 1001. Rewording
  // the message means editing it here too.
  return R"(.SH ACCESS
kiv-sim serves only clients that run as its own user or as root,
whatever the socket's mode would let connect.
It asks the kernel which user is at the other end of each connection, and
answers anyone else's request, without carrying it out, with
.B success
false and the error
.PP
.RS
not allowed: kiv\-sim serves its own user (uid \fIUID\fR) and root only, not uid \fICLIENT\fR
.RE
.PP
When other users can write to the directory of the socket (it is group- or
world-writable, with the sticky bit or without, or belongs to another user),
kiv-sim starts all the same but warns on standard error: one of them could
put a socket of their own at that name before kiv-sim starts or after it
stops, and take the requests meant for it.
.I $XDG_RUNTIME_DIR
is private to its user;
.I /tmp
is not.
)";
}

std::string exit_status() {
  // The number under each .TP is the tag that its explanation hangs from. The codes are literals,
  // so another exit status needs an entry of its own.
  return R"(.SH EXIT STATUS
.TP
.B 0
Stopped by the
.B exit
command, SIGINT or SIGTERM once listening.
Before that, SIGINT and SIGTERM end it as they end any program.
.TP
.B 1
The socket, the record file or the log file could not be set up, or the event
loop failed.
.TP
.B 2
The command line was wrong.
)";
}

// Code lines write the apostrophe as \(aq: a plain one may come out typographic, and then the
// line no longer works when pasted into a shell.
std::string examples() {
  // .nf and .fi keep the commands' line breaks, \- prints a plain minus that a shell accepts, and
  // \e prints the backslash that continues a line. A closing parenthesis directly followed by a
  // double quote would end this C++ literal, so a command substitution cannot be put in double
  // quotes here. In the get_tree example, --fault-after 1 lets the first request through and
  // breaks the second.
  return R"(.SH EXAMPLES
Try revori against a throw\-away instance, which stops on the exit command:
.PP
.RS
.nf
dir=$(mktemp \-d)
XDG_RUNTIME_DIR=$dir kiv\-sim \-\-detach \-\-log >/dev/null
XDG_RUNTIME_DIR=$dir revori focus right
XDG_RUNTIME_DIR=$dir revori get\-focused
XDG_RUNTIME_DIR=$dir revori exit
.fi
.RE
.PP
See what a script does when the window manager stops answering: revori waits
until
.BR timeout (1)
ends it, with status 124.
.PP
.RS
.nf
dir=$(mktemp \-d)
pid=$(XDG_RUNTIME_DIR=$dir kiv\-sim \-\-detach \-\-fault silent)
XDG_RUNTIME_DIR=$dir timeout 2 revori get\-focused; echo "status $?"
kill "$pid"
.fi
.RE
.PP
Break only the second and later
.B get\-tree
requests, to see a script cope with one failure among successes:
.PP
.RS
.nf
dir=$(mktemp \-d)
XDG_RUNTIME_DIR=$dir kiv\-sim \-\-detach \-\-fault garbage \-\-fault\-on get_tree \e
    \-\-fault\-after 1 >/dev/null
XDG_RUNTIME_DIR=$dir revori get\-tree >/dev/null; echo "status $?"
XDG_RUNTIME_DIR=$dir revori get\-tree >/dev/null; echo "status $?"
XDG_RUNTIME_DIR=$dir revori exit
.fi
.RE
.PP
Record what a script sends, and read the requests back with
.BR jq (1):
.PP
.RS
.nf
dir=$(mktemp \-d)
XDG_RUNTIME_DIR=$dir kiv\-sim \-\-detach \-\-record "$dir/record.jsonl" >/dev/null
XDG_RUNTIME_DIR=$dir revori workspace 3
XDG_RUNTIME_DIR=$dir revori exit
jq \-r .request "$dir/record.jsonl"
.fi
.RE
.PP
Save the state of one kiv-sim and start another in the same state, in a
script of its own:
.PP
.RS
.nf
export XDG_RUNTIME_DIR=$(mktemp \-d)
kiv\-sim \-\-detach \-\-windows 7 >/dev/null
revori swap right
{ revori get\-monitors; revori get\-workspaces; revori get\-tree; } |
    jq \-s \(aq{monitors: .[0], workspaces: .[1], tree: .[2]}\(aq >"$XDG_RUNTIME_DIR/layout.json"
revori exit
kiv\-sim \-\-detach \-\-layout "$XDG_RUNTIME_DIR/layout.json" >/dev/null
revori get\-focused
revori exit
.fi
.RE
)";
}

// The comma belongs to the roman argument of .BR, so it is not printed bold; the last entry goes
// without one.
std::string see_also() { return ".SH SEE ALSO\n.BR revori (1),\n.BR jq (1)\n"; }

}  // namespace

// The sections are joined with nothing between them, so each has to begin with its .SH and end in
// a line feed, or the next heading would be read as text. That holds for documents_section() too,
// which supplies the FILES section that the description refers to.
std::string kiv_sim_man_page(const cli::Cli& cli, std::string_view version) {
  return header(version) + synopsis() + description(cli) + options() + socket() + access() +
         exit_status() + examples() + documents_section() + see_also();
}

}  // namespace revori::gen
