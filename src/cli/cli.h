// The command line of revori: the definition of its subcommands as one data table, the parser
// over the raw argument words, and everything the front end prints when it ends the process
// itself (help screens, usage lines, error reports), with the colour rules.
//
// Parsing, help, usage, suggestions, the man page and the shell completions all read the one
// table returned by build_cli(); nothing about a subcommand is written anywhere else.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace revori::cli {

// ---------------------------------------------------------------------------------------------
// The definition

enum class ValueType : std::uint8_t {
  kText,        // any valid UTF-8 word, kept byte for byte
  kUnsigned64,  // decimal digits, one leading "+" allowed
  kFloat32,     // decimal float text or inf/infinity/nan, rounded to the nearest 32-bit float
};

struct ArgumentDef {
  std::string_view id;          // "direction"
  std::string_view value_name;  // "DIRECTION"
  bool required;
  ValueType type;
  std::optional<std::string_view> default_value;  // converted like a typed word when absent
  std::string_view help;
  bool takes_many = false;  // any number of words (only the help subcommand's COMMAND)
};

struct SubcommandDef {
  std::string_view name;      // "move-to-workspace"
  std::string_view about;     // "Move focused window to workspace"
  std::string_view group_id;  // "MoveToWorkspace"; empty for a subcommand without arguments
  std::span<const ArgumentDef> arguments;  // positional, in index order
};

// The top-level command. The parser adds the help flag ("-h", "--help", "Print help") to it and
// to every subcommand, and the generated `help` subcommand after the others.
struct Cli {
  std::string_view name;                       // "revori"
  std::string_view about;                      // "Control the kiv window manager"
  std::span<const SubcommandDef> subcommands;  // in display order
};

// The complete definition. Static data: building it costs nothing.
Cli build_cli();

// The `help` subcommand that the parser adds after the declared ones.
const SubcommandDef& help_subcommand();

// The help flag that the parser adds to the top level and to every subcommand but `help`.
struct FlagDef {
  std::string_view short_name;  // "-h"
  std::string_view long_name;   // "--help"
  std::string_view help;        // "Print help"
};
const FlagDef& help_flag();

// ---------------------------------------------------------------------------------------------
// The parsed invocation

// The chosen subcommand and its converted values, read by argument id and type. Text values
// view the argument words, which live as long as the process.
class Invocation {
 public:
  std::optional<std::string_view> subcommand() const { return subcommand_; }
  std::optional<std::string_view> text(std::string_view id) const;
  std::optional<std::uint64_t> unsigned_integer(std::string_view id) const;
  std::optional<float> float32(std::string_view id) const;

  void set_subcommand(std::string_view name) { subcommand_ = name; }
  void add(std::string_view id, std::variant<std::string_view, std::uint64_t, float> value);

 private:
  struct Entry {
    std::string_view id;
    std::variant<std::string_view, std::uint64_t, float> value;
  };
  static constexpr std::size_t kMaxValues = 2;  // no subcommand has more arguments
  std::optional<std::string_view> subcommand_;
  Entry values_[kMaxValues] = {};
  std::size_t value_count_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Terminating output

enum class Stream : std::uint8_t { kStdout, kStderr };

// Text with inline terminal styles, always ending with one line feed, the stream it goes to and
// the exit status: 0 for help that was asked for, 2 for everything else.
struct ParserExit {
  std::string text;
  Stream stream;
  int status;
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

class [[nodiscard]] ParseOutcome {
 public:
  ParseOutcome(Invocation invocation) : outcome_(invocation) {}
  ParseOutcome(ParserExit exit) : outcome_(std::move(exit)) {}
  bool ok() const { return std::holds_alternative<Invocation>(outcome_); }
  const Invocation& invocation() const { return std::get<Invocation>(outcome_); }
  const ParserExit& exit() const { return std::get<ParserExit>(outcome_); }

 private:
  std::variant<Invocation, ParserExit> outcome_;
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
ParseOutcome parse(const Cli& cli, std::span<const char* const> words);

// The report of a problem that the program finds after parsing, against the top-level command
// with the fixed program name "revori": standard error, status 2.
ParserExit message_error(std::string_view message);

// Whether escape sequences are written to `stream`.
bool colour_wanted(Stream stream, const Environment& environment);

// The text without escape sequences, control strings, C0 controls other than tab, line feed,
// form feed and carriage return, and DEL.
std::string strip_escapes(std::string_view text);

// Writes the text (stripped unless colour is wanted on its stream) with one write-all, ignores
// any failure, and ends the process with the exit status.
[[noreturn]] void emit_and_exit(const ParserExit& exit, const Environment& environment);

}  // namespace revori::cli
