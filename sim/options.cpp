/*
 * Turns the words of kiv-sim's command line into an Options value, and writes the help text from
 * the same table of options. parse_options looks each word up in kOptions, finds its value, and
 * hands both to apply, which checks the value and stores it. Rules that involve two options are
 * checked after the last word, so the order of options on the command line does not matter to
 * them. The first error ends parsing, and its text is complete and ready to print. The help is
 * laid out by options_section, which measures the table before it prints it, so a new row needs no
 * change to the layout.
 */
#include "sim/options.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <variant>

#include "base/utf8.h"
#include "protocol/protocol.h"
#include "sim/fault.h"
#include "sim/request.h"
#include "sim/world.h"

namespace revori::sim {

namespace {

// The error text in apply and the help in kOptions spell this limit out as 100, so all three have
// to change together.
constexpr std::size_t kMaxWindows = 100;
// One hour. The message for a bad --idle-timeout repeats the number in words of its own and has to
// be kept in step.
constexpr std::uint64_t kMaxMilliseconds = 3'600'000;

using enum OptionId;

// Each row holds the id, the long name, the short name or "", the value's name or "", the one-line
// help and a longer explanation or "". An empty value name is what makes an option a flag:
// parse_options then takes no value for it and refuses one given with "=". The help lists options
// in the order of the rows. The longer explanation is not part of help_text; it is reached through
// option_table. The help of --fault and --send ends in a colon because options_section lists the
// modes and requests right below them.
constexpr OptionDef kOptions[] = {
    {kSocket, "--socket", "", "PATH",
     "listen on PATH (default: kiv.sock in $XDG_RUNTIME_DIR, else /tmp/kiv.sock)", ""},
    {kWindows, "--windows", "", "N", "open N windows at start, 0 to 100 (default: 4)", ""},
    {kLayout, "--layout", "", "FILE",
     "start with the monitors, workspaces and windows in FILE instead",
     "FILE is a JSON object holding the data of get-monitors, get-workspaces and get-tree under "
     "\"monitors\", \"workspaces\" and \"tree\", as one kiv-sim's replies give them (see "
     "EXAMPLES), or written by hand; protocol.md (see FILES) describes what is read. A file "
     "that cannot be read or does not describe a possible state ends kiv-sim with one line "
     "naming the file and the place (the line and column of a JSON error, or the member at "
     "fault, such as .tree.nodes[0].nodes[1].number) and status 2, before anything starts."},
    {kFault, "--fault", "", "MODE", "misbehave on requests, to test how clients cope:",
     "Every request gets the fault, unless --fault-on or --fault-after say otherwise. The model "
     "still carries out every request; only the reply is affected."},
    {kFaultOn, "--fault-on", "", "COMMAND",
     "misbehave only on requests for COMMAND, such as get_tree (repeatable)",
     "A request counts when it names the command, whether or not kiv-sim then refuses it; a "
     "request it cannot read names none."},
    {kFaultAfter, "--fault-after", "", "N", "answer the first N of those requests normally",
     "Only the requests --fault-on chooses are counted (all of them without it)."},
    {kIdleTimeout, "--idle-timeout", "", "MS",
     "drop a client that sends no request line for MS milliseconds (default: 5000)",
     "The client is told so in an error reply before its connection is closed. However many "
     "clients keep a request unfinished, kiv-sim holds at most 64 MiB of them in all, each at "
     "most 1 MiB: past that, the connection holding the most is answered with an error and "
     "closed, so that a new client is still served."},
    {kRecord, "--record", "", "FILE", "append each exchange to FILE as one line of JSON",
     "Each line holds the time in UTC (time), the request line as received (request) and the same "
     "read as JSON, or null when it is not JSON (request_value), the reply line sent, or null when "
     "none was (reply), the fault applied or null (fault), and whether the request was one of "
     "kiv-sim's world changes (world_change: true) or a client's (false), and is written with one call as "
     "the reply goes out, whole or not at all: a reply that never went out (the silent and close "
     "faults, a slow reply whose connection closed or whose kiv-sim stopped before it was due) "
     "is recorded with a null reply then. FILE is kiv-sim's own: created with mode 0600 when "
     "missing, never through a symbolic link, and refused with status 2 unless it is a regular "
     "file of your own with no other hard link, a FIFO of your own, or a terminal or other "
     "character device; when it cannot be opened for writing, kiv-sim stops at start with "
     "status 1. kiv-sim never waits for FILE: when a line cannot be written at once and whole (a "
     "full disk, a file-size limit, a FIFO nobody reads), what was written of it is taken back, "
     "kiv-sim says so once in its log and serves on, leaving out the exchanges that do not fit; "
     "once one fits again, it says so and records on."},
    {kLog, "--log", "", "", "print each request and its reply on standard error",
     "One line per request: the request as received, then =>, then the reply sent. Control "
     "characters (C0 and C1) and the bytes of broken UTF-8 sequences are shown as \\xNN, and "
     "long texts are shortened. kiv-sim never waits for its log: a line that cannot be written "
     "at once (a pipe nobody reads, a terminal stopped with Ctrl-S) is left out, and the next "
     "line that can be written says how many were."},
    {kLogFile, "--log-file", "", "FILE",
     "append the --log lines and kiv-sim's notices to FILE instead of standard error",
     "FILE is opened before the socket is made, by the rules of --record's FILE (created with "
     "mode 0600, never through a symbolic link, another user's file refused with status 2); "
     "when it cannot be opened for writing, kiv-sim stops with status 1. Errors and warnings before kiv-sim listens "
     "still go to standard error; from the line saying where it listens, everything goes to "
     "FILE: the --log lines and notices such as a record that cannot be written. This is how a "
     "kiv-sim in the background (--detach) keeps a log."},
    {kDetach, "--detach", "", "",
     "once listening, go on in the background and print its process id",
     "The command ends with status 0 once the socket accepts connections and the id is printed, "
     "so that pid=$(kiv-sim --detach) is followed at once by a working revori; when kiv-sim "
     "cannot start, it ends with the error and status 1 or 2 and nothing stays behind. Its "
     "standard output carries the process id alone, and its standard error only errors and "
     "warnings, so that pid=$(kiv-sim --detach 2>&1) captures the id alone. In the background "
     "kiv-sim keeps none of the descriptors it was started with but a terminal, so that whatever "
     "reads its output (a $(...) capture, a pipe, a test harness reading both streams) gets to "
     "the end of it at once. Its log (the line saying where it listens, the --log lines, "
     "notices) goes to the --log-file FILE, else to standard error when that is a terminal, "
     "else nowhere. Stop it with revori exit or kill \"$pid\". A kiv-sim whose socket file is "
     "removed or replaced (a harness that crashed and removed its directory) stops within "
     "seconds; see also --exit-with."},
    {kExitWith, "--exit-with", "", "PID", "stop when process PID ends",
     "Such as the shell or test harness that starts kiv-sim: kiv-sim stops, removing its socket, "
     "as soon as that process has ended, however it ended. A PID that names no running process "
     "ends kiv-sim at start with status 2."},
    {kSend, "--send", "", "NAME [ARGS]",
     "send the running kiv-sim a world change, print the reply's data and exit:",
     "The kiv-sim at the socket path (--socket, else the path revori uses) carries out the "
     "change, and the next request sees it. ARGS is one JSON object holding the arguments "
     "(default: {}); the optional ones are in brackets above, and doc/protocol.md describes "
     "them. The data of the reply, if any, is printed indented as revori prints data, and "
     "kiv-sim ends with status 0; an error reply is printed as kiv-sim: and the reason on "
     "standard error, with status 1, as is a kiv-sim that cannot be reached. An unknown NAME, "
     "ARGS that are not one JSON object and any option but --socket beside --send are "
     "wrong command lines (status 2)."},
    {kHelp, "--help", "-h", "", "print this help and exit", ""},
};

// `reason` comes without a prefix or a final line feed, since both are added here. The result
// spans two lines, the second being the hint about --help.
Failure bad(std::string reason) {
  return {"kiv-sim: " + reason + "\nTry 'kiv-sim --help' for more information.\n"};
}

// A decimal number from `low` to `high`, or nothing.
std::optional<std::uint64_t> number_in(std::string_view text, std::uint64_t low,
                                       std::uint64_t high) {
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars accepts no sign or leading space for an unsigned value, and reports a number too
  // large for 64 bits as an error. The comparison with `end` refuses trailing text: "12x" stops at
  // the x and gives nothing, while "007" is read whole and gives 7.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < low ||
      value > high) {
    return std::nullopt;
  }
  return value;
}

const OptionDef* option_named(std::string_view name) {
  for (const OptionDef& option : kOptions) {
    // Without the check for an empty short name, an empty word on the command line would match the
    // first option that has none.
    if (name == option.name || (!option.short_name.empty() && name == option.short_name)) {
      return &option;
    }
  }
  return nullptr;
}

// The request line for --send NAME [ARGS], `name` being a world change's.
Result<std::string> send_request_text(std::string_view name,
                                      std::optional<std::string_view> args_text) {
  std::string args = "{}";
  // Absent ARGS keep the default "{}", whereas ARGS given as an empty string are parsed and
  // refused.
  if (args_text) {
    if (!utf8::is_valid(*args_text)) return bad("invalid ARGS for --send: not valid UTF-8");
    auto parsed = protocol::parse(std::string(*args_text));
    if (!parsed.ok()) {
      // The error of parse can hold something other than a ReadError, which has no text of its own
      // to show here; it is reported as running out of memory.
      const auto* error = std::get_if<protocol::ReadError>(&parsed.error());
      return bad("invalid ARGS for --send: " +
                 (error != nullptr ? error->text() : std::string("out of memory")));
    }
    if (parsed.value().root().kind() != protocol::Kind::kObject) {
      return bad("invalid ARGS for --send: expected a JSON object");
    }
    // The request gets the parsed object written out again, not the text as typed, so spacing and
    // line breaks between members do not carry over into the request line.
    args = protocol::compact_text(parsed.value().root());
  }
  // Without ARGS the result is {"args":{},"command":"NAME"}. The name goes through
  // append_string_text, which adds it as a JSON string, while args is JSON already and goes in as
  // it is.
  std::string request = "{\"args\":" + args + ",\"command\":";
  protocol::append_string_text(request, name);
  return request + "}";
}

// Takes in the value of one option.
Result<void> apply(const OptionDef& option, std::string_view value, Options& options) {
  // An option given twice simply overwrites its earlier value, so the last one wins, except for
  // --fault-on, which adds to a list. A refused value leaves `options` as it was, and
  // parse_options stops at once.
  switch (option.id) {
    case kSocket:
      options.socket = std::string(value);
      return {};
    case kWindows:
      if (auto count = number_in(value, 0, kMaxWindows)) {
        options.windows = static_cast<std::size_t>(*count);
        return {};
      }
      return bad("invalid window count '" + std::string(value) + "': expected 0 to 100");
    case kLayout:
      options.layout = std::string(value);
      return {};
    case kFault:
      if (auto fault = fault_named(value)) {
        options.server.fault = *fault;
        return {};
      }
      return bad("invalid fault '" + std::string(value) + "': expected " + fault_choices());
    case kFaultOn:
      if (auto command = command_on_wire(value)) {
        options.server.fault_on.push_back(*command);
        return {};
      }
      return bad("invalid command '" + std::string(value) + "' for --fault-on: expected one of " +
                 wire_names());
    case kFaultAfter:
      if (auto count = number_in(value, 0, std::numeric_limits<std::uint64_t>::max())) {
        options.server.fault_after = *count;
        return {};
      }
      return bad("invalid request count '" + std::string(value) + "' for --fault-after");
    case kIdleTimeout:
      if (auto ms = number_in(value, 1, kMaxMilliseconds)) {
        options.server.idle_timeout_ms = *ms;
        return {};
      }
      return bad("invalid idle timeout '" + std::string(value) +
                 "': expected 1 to 3600000 milliseconds");
    case kRecord:
      options.record = std::string(value);
      return {};
    case kLog:
      options.server.log = true;
      return {};
    case kLogFile:
      // Naming a log file turns logging on by itself, so --log is not needed beside it.
      options.server.log = true;
      options.log_file = std::string(value);
      return {};
    case kDetach:
      options.detach = true;
      return {};
    case kExitWith:
      // The kernel's largest process id is 2^22.
      if (auto pid = number_in(value, 1, std::uint64_t{1} << 22)) {
        // The upper bound of 4194304 fits an int, so the cast loses nothing.
        options.exit_with = static_cast<int>(*pid);
        return {};
      }
      return bad("invalid process id '" + std::string(value) + "' for --exit-with");
    case kSend:
      if (world_request_named(value) == nullptr) {
        return bad("invalid request '" + std::string(value) + "' for --send: expected one of " +
                   world_request_names());
      }
      // This is only the name for now. parse_options reads it back right after this call and
      // replaces it with the whole request line, once it has looked for ARGS.
      options.send = std::string(value);
      return {};
    case kHelp:
      // Parsing goes on after --help, so a wrong word later on the line still gives an error
      // instead of the help.
      options.help = true;
      return {};
  }
  // Each case above returns on its own; this line gives the function a result after the switch.
  return {};
}

// `text` broken into lines of at most `width` columns at spaces, every line after the first
// indented by `indent` columns, each ending in a line feed.
std::string wrapped(std::string_view text, std::size_t indent, std::size_t width) {
  std::string out;
  // The caller has already filled the first line up to `indent`, so counting starts there and no
  // indent is written for it. A column equal to `indent` therefore means that the line has no word
  // yet.
  std::size_t column = indent;
  while (!text.empty()) {
    std::size_t space = text.find(' ');
    std::string_view word = text.substr(0, space);
    text = space == text.npos ? std::string_view() : text.substr(space + 1);
    // The 1 is the space before the word. With indent 4 and width 10, "aa bbb cc" puts aa up to
    // column 6 and bbb up to exactly 10, which fits; cc would reach 13 and starts a new line. A
    // word too long for any line is kept whole on a line of its own, because a line without words
    // is never broken.
    if (column > indent && column + 1 + word.size() > width) {
      out += '\n' + std::string(indent, ' ');
      column = indent;
    } else if (column > indent) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
  }
  return out + '\n';
}

// One row of a two-column list: `left` at `margin`, `help` from column `column` on.
std::string row(std::size_t margin, std::string_view left, std::size_t column,
                std::string_view help) {
  constexpr std::size_t kWidth = 100;
  std::string out = std::string(margin, ' ') + std::string(left);
  // Keeps at least two spaces between the columns. With margin 2 and column 14, a `left` of 10
  // characters ends at 12 and is padded by two; one of 11 would leave a single space, so its help
  // starts on the next line, at the same column.
  if (out.size() + 2 > column) {
    out += '\n';
    out.append(column, ' ');
  } else {
    out.append(column - out.size(), ' ');
  }
  return out + wrapped(help, column, kWidth);
}

// Gives "-h, --help" for an option with a short name and "--windows N" for one with a value.
// options_section uses it both to measure and to print, so the widths it computes match what
// appears.
std::string option_usage(const OptionDef& option) {
  std::string out;
  if (!option.short_name.empty()) {
    out += option.short_name;
    out += ", ";
  }
  out += option.name;
  if (!option.value_name.empty()) {
    out += ' ';
    out += option.value_name;
  }
  return out;
}

// The options in two columns, the help two spaces after the longest option; the fault modes in
// two columns of their own under --fault.
std::string options_section() {
  std::size_t column = 0;
  for (const OptionDef& option : kOptions) {
    // The first 2 is the row's margin, the second the gap before the help. The longest usage, such
    // as "--fault-on COMMAND" with 18 characters, puts the column at 22.
    column = std::max(column, 2 + option_usage(option).size() + 2);
  }
  std::size_t mode_column = 0;
  for (const FaultMode& mode : fault_modes()) {
    // The modes are indented two past the options' help column, so their own column is measured
    // from there. It has to be known before the first mode is printed for all of them to line up.
    mode_column = std::max(mode_column, column + 2 + mode_usage(mode).size() + 2);
  }
  // Each request's help on a line of its own below it: their arguments make them too long for
  // a column.
  const std::size_t request_column = column + 4;
  std::string out = "Options:\n";
  for (const OptionDef& option : kOptions) {
    out += row(2, option_usage(option), column, option.help);
    if (option.id == kFault) {
      for (const FaultMode& mode : fault_modes()) {
        out += row(column + 2, mode_usage(mode), mode_column, mode.help);
      }
    }
    if (option.id == kSend) {
      for (const WorldRequestDef& request : world_requests()) {
        out += row(column + 2, world_request_usage(request), request_column, request.help);
      }
    }
  }
  return out;
}

}  // namespace

// The span points into a constant array that lives as long as the program, so callers may keep it.
std::span<const OptionDef> option_table() { return kOptions; }

// `words` has to leave out the program's name, since the first word is already read as an option.
// A value may be joined with "=" or be the next word: "--windows=5" and "--windows 5" mean the
// same.
Result<Options> parse_options(std::span<const char* const> words) {
  Options options;
  // Kept as a pointer so that the error after the loop can name the option; --fault itself may
  // still follow later on the line.
  const OptionDef* fault_chooser = nullptr;  // the last --fault-on or --fault-after
  const OptionDef* serving_option = nullptr;  // the last option that only serving uses
  bool windows_given = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    std::string_view word = words[i];
    const OptionDef* option = option_named(word);
    std::optional<std::string_view> value;
    if (option == nullptr && word.starts_with("--") && word.find('=') != word.npos) {
      // The split is at the first "=", so "--record=a=b" gives the value "a=b". The whole word was
      // tried first, and short names have no such form, because only words starting with "--" get
      // here.
      option = option_named(word.substr(0, word.find('=')));
      value = word.substr(word.find('=') + 1);
    }
    // A flag is only ever its exact word.
    if (option == nullptr || (value && option->value_name.empty())) {
      // A flag with a value, such as "--log=yes", ends here too and is shown as it was typed.
      return bad("unknown option '" + std::string(word) + "'");
    }
    if (!value && !option->value_name.empty()) {
      if (i + 1 == words.size()) {
        return bad("option '" + std::string(option->name) + "' needs a value");
      }
      // The next word is the value whatever it looks like: "--socket --log" listens on a path
      // called "--log". An empty value after "=" counts as given, so "--socket=" does not reach
      // for the next word.
      value = words[++i];
    }
    if (auto applied = apply(*option, value.value_or(""), options); !applied.ok()) {
      return applied.error();
    }
    if (option->id == kFaultOn || option->id == kFaultAfter) fault_chooser = option;
    if (option->id == kWindows) windows_given = true;
    // These three are the options that may stand beside --send: the socket says which kiv-sim to
    // reach, and --help is let through.
    if (option->id != kSend && option->id != kSocket && option->id != kHelp) {
      serving_option = option;
    }
    if (option->id == kSend) {
      std::optional<std::string_view> args;
      // ARGS are optional, so a following word that starts with "-" is left for the next round as
      // an option. No JSON object starts that way; anything else is taken as ARGS and refused by
      // send_request_text if it is not an object.
      if (i + 1 < words.size() && !std::string_view(words[i + 1]).starts_with("-")) {
        args = words[++i];
      }
      // apply has just stored the name and checked it against the world changes, so options.send
      // holds a value here. From the assignment below on, it holds the request line instead.
      Result<std::string> request = send_request_text(*options.send, args);
      if (!request.ok()) return request.error();
      options.send = std::move(request).value();
    }
  }
  // Checked before the other pairs, so a line with --send, --windows and --layout is told about
  // --send first. The option named is the last serving one on the line.
  if (options.send && serving_option != nullptr) {
    return bad("options '--send' and '" + std::string(serving_option->name) +
               "' cannot be combined");
  }
  // A flag of its own is needed because the count alone cannot tell an explicit "--windows 4" from
  // the default of 4.
  if (windows_given && options.layout) {
    return bad("options '--windows' and '--layout' cannot be combined");
  }
  // Choosing which requests get a fault means nothing when no fault is set, so this is refused
  // instead of being silently ignored.
  if (fault_chooser != nullptr && options.server.fault.kind == FaultKind::kNone) {
    return bad("option '" + std::string(fault_chooser->name) + "' needs --fault");
  }
  return options;
}

std::string help_text() {
  // The first literal ends with an empty line, options_section ends each row with a line feed, and
  // the second literal opens with one, which leaves an empty line on both sides of the options.
  // The literals keep their line breaks as written here, and unlike the options' help they are not
  // wrapped.
  return R"(Usage: kiv-sim [OPTIONS]

A stand-in for the kiv window manager: serves kiv's control socket from an in-memory model of
two monitors, workspaces 1 to 10 and a few windows, so that revori, key bindings and scripts
can be tried without a kiv session.

)" + options_section() +
         R"(
Under a fault the model still carries out every request; only the reply is affected.
kiv-sim stops on `revori exit`, SIGINT or SIGTERM, and removes its socket; it also stops when
its socket file is removed or replaced.
)";
}

}  // namespace revori::sim
