// The command line of revori: the definition of its subcommands as one data table, the parser
// over the raw argument words, and everything the front end prints when it ends the process
// itself (help screens, usage lines, error reports), with the colour rules.
//
// Parsing, help, usage, suggestions, the man page and the shell completions all read the one
// table of cli/command_table.h, through build_cli(); nothing about a subcommand is written
// anywhere else.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/argument_value.h"
#include "base/exit_status.h"
#include "base/result.h"
#include "base/stream.h"

namespace revori::cli {

// ---------------------------------------------------------------------------------------------
// The definition

// The subcommands that send a request to the window manager, in display order: one row each in
// cli/command_table.h, in this order, which also counts them.
enum class Command : std::uint8_t {
  kFocus,
  kSwap,
  kResize,
  kClose,
  kWorkspace,
  kMoveToWorkspace,
  kToggleFloating,
  kEqualize,
  kReload,
  kExit,
  kGetWorkspaces,
  kGetFocused,
  kGetTree,
  kFocusMonitor,
  kMoveToMonitor,
  kGetMonitors,
};

// What the window manager answers a subcommand with, beside refusing it.
enum class SubcommandKind : std::uint8_t {
  kAction,  // success alone
  kQuery,   // success with "data", which revori prints; takes no arguments
};

// Values of an argument that only the running window manager knows, such as the names of its
// monitors: the `member` string of each object in the array that the subcommand `query` (a
// kQuery) prints. The completions run the query whenever they complete the argument, for a
// fraction of a second at most, and offer what it lists beside the suggestions, or the
// suggestions alone when the window manager does not answer. The parser takes no notice.
struct LiveValues {
  Command query;            // Command::kGetMonitors
  std::string_view member;  // "name"
};

struct ArgumentDef {
  std::string_view id;          // "direction"
  std::string_view value_name;  // "DIRECTION"
  bool required;
  ValueType type;
  std::optional<std::string_view> default_value;  // converted like a typed word when absent
  std::string_view help;
  // Values worth offering when completing the argument, in the order a user reads them. The
  // parser accepts any value of the type; the window manager judges it.
  std::span<const std::string_view> suggestions = {};
  bool takes_many = false;  // any number of words (only the help subcommand's COMMAND)
  std::optional<LiveValues> live_values = std::nullopt;  // more values to offer, asked at Tab
};

// No subcommand has more arguments; the table is checked against it where it is written.
inline constexpr std::size_t kMaxArguments = 2;

struct SubcommandDef {
  std::optional<Command> command;  // none for the generated `help` subcommand
  std::string_view name;           // "move-to-workspace"; the wire name swaps "-" for "_"
  std::string_view about;          // "Move focused window to workspace"
  std::string_view group_id;       // "MoveToWorkspace"; empty for a subcommand without arguments
  std::span<const ArgumentDef> arguments;  // positional, in index order
  SubcommandKind kind = SubcommandKind::kAction;
};

// The `help` subcommand that the parser adds after the declared ones.
const SubcommandDef& help_subcommand();

// The subcommands a user can name after the program, in display order: the declared ones, then
// the generated `help`. A view over the definition: iterating it allocates nothing.
class NamedSubcommands {
 public:
  class Iterator {
   public:
    using value_type = SubcommandDef;
    using difference_type = std::ptrdiff_t;

    Iterator() = default;
    Iterator(std::span<const SubcommandDef> declared, std::size_t index)
        : declared_(declared), index_(index) {}
    const SubcommandDef& operator*() const {
      return index_ < declared_.size() ? declared_[index_] : help_subcommand();
    }
    Iterator& operator++() {
      ++index_;
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++index_;
      return before;
    }
    bool operator==(const Iterator& other) const { return index_ == other.index_; }

   private:
    std::span<const SubcommandDef> declared_;
    std::size_t index_ = 0;
  };

  explicit NamedSubcommands(std::span<const SubcommandDef> declared) : declared_(declared) {}
  Iterator begin() const { return {declared_, 0}; }
  Iterator end() const { return {declared_, declared_.size() + 1}; }

 private:
  std::span<const SubcommandDef> declared_;
};

// The top-level command. The parser adds the help flag ("-h", "--help", "Print help") to it and
// to every subcommand, and the generated `help` subcommand after the others.
struct Cli {
  std::string_view name;                       // "revori"
  std::string_view about;                      // "Control the kiv window manager"
  std::span<const SubcommandDef> subcommands;  // one per Command, in its order

  const SubcommandDef& subcommand(Command command) const {
    return subcommands[static_cast<std::size_t>(command)];
  }
  NamedSubcommands named_subcommands() const { return NamedSubcommands(subcommands); }
};

// The complete definition, the table of cli/command_table.h: the one place where a subcommand,
// its arguments with their kinds and their suggested values are written. Static data: building
// it costs nothing.
Cli build_cli();

// The help flag that the parser adds to the top level and to every subcommand but `help`.
struct FlagDef {
  std::string_view short_name;  // "-h"
  std::string_view long_name;   // "--help"
  std::string_view help;        // "Print help"
};
const FlagDef& help_flag();

// ---------------------------------------------------------------------------------------------
// The parsed invocation

// The chosen subcommand and the converted value of each of its arguments, in index order: the
// typed word, or the default of an optional argument. Text values view the argument words.
class Invocation {
 public:
  explicit Invocation(const SubcommandDef& subcommand) : subcommand_(&subcommand) {}

  const SubcommandDef& subcommand() const { return *subcommand_; }
  Command command() const { return *subcommand_->command; }
  std::span<const ArgumentValue> values() const { return {values_.data(), value_count_}; }

  // Appends the value of the next argument; the table guarantees room for every argument.
  void add(ArgumentValue value) { values_[value_count_++] = value; }

 private:
  const SubcommandDef* subcommand_;
  std::array<ArgumentValue, kMaxArguments> values_{};
  std::size_t value_count_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Terminating output

// What the front end prints when it ends the run itself: text with inline terminal styles,
// always ending with one line feed, the stream it goes to and the exit status (kSuccess for help
// that was asked for, kUsage for everything else).
struct ParserExit {
  std::string text;
  Stream stream;
  ExitStatus status;
};

// What the colour decision reads, gathered once at start. An unset variable is nullopt.
struct Environment {
  std::optional<std::string_view> no_color{};
  std::optional<std::string_view> clicolor_force{};
  std::optional<std::string_view> clicolor{};
  std::optional<std::string_view> term{};
  std::optional<std::string_view> ci{};
  bool stdout_is_terminal = false;
  bool stderr_is_terminal = false;
};

// ---------------------------------------------------------------------------------------------
// Rendering, for the front end itself and for the generators of the man page and completions

// Names one command of the definition: the top level, one of its subcommands, or the generated
// help subcommand (help_subcommand()).
struct CommandRef {
  const SubcommandDef* subcommand = nullptr;  // nullptr: the top-level command

  static CommandRef top_level() { return {}; }
  static CommandRef of(const SubcommandDef& def) { return {&def}; }
  bool is_top_level() const { return subcommand == nullptr; }
  bool is_help() const { return subcommand == &help_subcommand(); }
  // Every command takes the help flag but the generated help subcommand, which reads every word
  // after it as a subcommand name.
  bool takes_help_flag() const { return !is_help(); }
};

// The arguments a usage line presents as given: the help option is named after the program
// path, and a positional argument whose bit is set (bit i for index i) shows its required form.
struct UsedArguments {
  bool help_option = false;
  std::uint32_t positionals = 0;
};

// The last path component of argument zero, or nullopt when there is no argument zero, no last
// component (empty, "/", "..") or it is not valid UTF-8.
std::optional<std::string_view> program_name(const char* argument_zero);

// "Usage: " and the command's usage, styled. Without a program name the top level shows the
// definition's own name and a subcommand shows its name alone.
std::string usage_line(const Cli& cli, CommandRef command,
                       std::optional<std::string_view> program_name, UsedArguments used = {});

// The complete help screen of the command, styled, ending with one line feed.
std::string help_screen(const Cli& cli, CommandRef command,
                        std::optional<std::string_view> program_name);

// The Jaro similarity of two texts counted over Unicode scalar values (invalid bytes count as
// one U+FFFD each), in [0, 1]; 1 for two empty texts, 0 when exactly one is empty. The work
// grows with the product of the two lengths.
double jaro_similarity(std::string_view a, std::string_view b);

// The candidates whose similarity with `word` is above 0.7, least similar first; equal scores
// keep the candidates' order. The work is bounded by the candidates' lengths, not the word's.
std::vector<std::string_view> suggest_names(std::string_view word,
                                            std::span<const std::string_view> candidates);

// ---------------------------------------------------------------------------------------------
// Parsing

// Parses the argument words; words[0] is the program's path (the span may be empty). Returns
// the invocation, or the help screen or error report that ends the run. Never ends the process.
Result<Invocation, ParserExit> parse(const Cli& cli, std::span<const char* const> words);

// Whether escape sequences are written to `stream`.
bool colour_wanted(Stream stream, const Environment& environment);

// The text without escape sequences, control strings and the controls below.
std::string strip_escapes(std::string_view text);

// The controls that strip_escapes removes wherever they stand: C0 controls other than tab, line
// feed, form feed and carriage return, and DEL.
constexpr bool is_removed_control(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte == 0x7F) return true;
  return byte < 0x20 && c != '\t' && c != '\n' && c != '\f' && c != '\r';
}

// The exit's text as it is written to its stream: with its escape sequences where colour is
// wanted there, stripped of them everywhere else.
std::string text_for_stream(const ParserExit& exit, const Environment& environment);

}  // namespace revori::cli

// The rows themselves, in a file of their own that this header brings along, so that the
// compiler sees them wherever a check needs them (kiv-sim's handlers, sim/request.cpp).
#include "cli/command_table.h"  // IWYU pragma: export
