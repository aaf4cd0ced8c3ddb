// The parser over the raw argument words: each word is classified by its shape, then one switch
// decides what it means at the current point of the command line. The first problem ends the
// parse with its report; help ends it with a screen.
#include <vector>

#include "base/utf8.h"
#include "cli/cli.h"
#include "cli/conversion.h"
#include "cli/error_report.h"
#include "cli/usage.h"

namespace revori::cli {
namespace {

using detail::CommandLineError;
using detail::CommandLineErrorKind;

// The shape alone is judged here, and top_level and subcommand give it meaning. help_path does not
// use it, so a flag-shaped word there is looked up as a name.
enum class WordClass : std::uint8_t {
  kEndOfOptions,  // "--": later words are all plain
  kLongFlag,      // "--name" or "--name=value"
  kShortCluster,  // "-abc": one-letter flags, read in order
  kPlain,         // a subcommand name or a value, "-" included
};

// "--" has to be matched before the last test, which would otherwise take it for a short cluster.
// A lone "-" fails both length checks and stays plain. "-5" is a short cluster until "--" has been
// seen, and plain after it.
constexpr WordClass classify(std::string_view word, bool flags_recognised) {
  if (!flags_recognised) return WordClass::kPlain;
  if (word == "--") return WordClass::kEndOfOptions;
  if (word.size() > 2 && word.starts_with("--")) return WordClass::kLongFlag;
  if (word.size() > 1 && word.front() == '-') return WordClass::kShortCluster;
  return WordClass::kPlain;
}

// A mask with the low `count` bits set, where bit i stands for positional i: 3 gives 0b111. Counts
// of 32 and more give all ones, because shifting a 32-bit value by 32 is undefined.
std::uint32_t first_positionals(std::size_t count) {
  return count >= 32 ? ~std::uint32_t{0} : (std::uint32_t{1} << count) - 1;
}

// What every outcome of one parse shares. The program name is looked at only when something
// is rendered, so a successful parse does no work for it.
class Parse {
 public:
  Parse(const Cli& cli, const char* argument_zero) : cli_(cli), argument_zero_(argument_zero) {}

  Result<Invocation, ParserExit> top_level(std::span<const char* const> words) const;

 private:
  Result<Invocation, ParserExit> subcommand(const SubcommandDef& def,
                                            std::span<const char* const> words) const;
  Result<Invocation, ParserExit> help_path(std::span<const char* const> words) const;

  // `given` is the mask of positionals already filled, which the usage line then draws as given.
  std::optional<ParserExit> flag_error(CommandRef command, std::string_view word,
                                       std::uint32_t given) const;
  const SubcommandDef* find_subcommand(std::string_view name) const;
  std::string usage(CommandRef command, UsedArguments used = {}) const;
  ParserExit help_shown(CommandRef command) const;
  ParserExit unknown_subcommand(CommandRef command, std::string_view word,
                                bool with_suggestions) const;
  ParserExit unknown_long_flag(CommandRef command, std::string_view name,
                               std::uint32_t given) const;
  ParserExit unknown_short_flag(CommandRef command, std::string_view letter) const;
  ParserExit value_not_accepted(CommandRef command, std::string_view value,
                                std::uint32_t given) const;
  ParserExit bad_value(CommandRef command, const ArgumentDef& argument, std::string_view word,
                       detail::ConversionError error) const;
  static ParserExit report(const CommandLineError& error);

  // Held by reference, so the definition must outlive the Parse.
  const Cli& cli_;
  // Null when there were no words at all. program_name turns that into nullopt, and the usage line
  // then uses only names from the definition.
  const char* argument_zero_;
};

// A null entry reads as an empty word, since a string_view must not be built from a null pointer.
// An empty word is classified as plain.
std::string_view word_at(std::span<const char* const> words, std::size_t i) {
  return words[i] == nullptr ? std::string_view{} : std::string_view(words[i]);
}

bool has_positionals(CommandRef command) {
  return !command.is_top_level() && !command.subcommand->arguments.empty();
}

// Reads only up to the word that settles the outcome. The first "--" is stepped over, a flag ends
// the parse, and a subcommand name hands the words after it to subcommand or help_path.
Result<Invocation, ParserExit> Parse::top_level(std::span<const char* const> words) const {
  bool flags_recognised = true;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string_view word = word_at(words, i);
    switch (classify(word, flags_recognised)) {
      case WordClass::kEndOfOptions:
        flags_recognised = false;
        break;
      case WordClass::kLongFlag:
      case WordClass::kShortCluster:
        // No error means that the word asked for help. The mask is 0 because the top level has no
        // positionals.
        if (auto error = flag_error(CommandRef::top_level(), word, 0)) return *std::move(error);
        return help_shown(CommandRef::top_level());
      case WordClass::kPlain: {
        const SubcommandDef* def = find_subcommand(word);
        if (def == nullptr) return unknown_subcommand(CommandRef::top_level(), word, true);
        // A known name after "--" is still refused, with a tip of its own. An unknown one has
        // already left as an unknown subcommand.
        if (!flags_recognised) {
          CommandLineError error{CommandLineErrorKind::kUnexpectedArgument,
                                 CommandRef::top_level()};
          error.offending = std::string(word);
          error.tips.push_back(detail::escaped_subcommand_tip(word));
          error.usage = usage(CommandRef::top_level());
          return report(error);
        }
        // Compared by address, so the table entry must be the very object that help_subcommand()
        // returns and not a copy.
        if (def == &help_subcommand()) return help_path(words.subspan(i + 1));
        return subcommand(*def, words.subspan(i + 1));
      }
    }
  }
  // Nothing but "--", or nothing at all.
  return ParserExit{help_screen(cli_, CommandRef::top_level(), program_name(argument_zero_)),
                    Stream::kStderr, ExitStatus::kUsage};
}

// Words fill the positionals from the left, then those left over take their defaults or are
// collected as missing. `filled` also counts the word still pending, so that word belongs to
// arguments[filled - 1].
Result<Invocation, ParserExit> Parse::subcommand(const SubcommandDef& def,
                                                 std::span<const char* const> words) const {
  const CommandRef command = CommandRef::of(def);
  const auto arguments = def.arguments;
  Invocation invocation(def);

  // Set by `add` whenever it returns false, so it can be dereferenced after a false from `add` or
  // `flush`.
  std::optional<ParserExit> failure;
  const auto add = [&](const ArgumentDef& argument, std::string_view word) -> bool {
    detail::Conversion converted = detail::convert(word, argument.type);
    if (converted.error != detail::ConversionError::kNone) {
      failure = bad_value(command, argument, word, converted.error);
      return false;
    }
    invocation.add(converted.value);
    return true;
  };

  // A value is converted only when the parser moves on from it, so that a bad word after it is
  // reported first and the value never is.
  std::size_t filled = 0;
  std::optional<std::string_view> pending;
  // Does nothing when no word is pending. A pending word implies that `filled` is at least 1, so
  // the index cannot wrap below zero.
  const auto flush = [&]() -> bool {
    if (!pending) return true;
    if (!add(arguments[filled - 1], *pending)) return false;
    pending.reset();
    return true;
  };

  bool flags_recognised = true;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string_view word = word_at(words, i);
    switch (classify(word, flags_recognised)) {
      case WordClass::kEndOfOptions:
        flags_recognised = false;
        break;
      case WordClass::kLongFlag:
      case WordClass::kShortCluster:
        // An unknown flag is reported here, before the pending value is converted.
        if (auto error = flag_error(command, word, first_positionals(filled))) {
          return *std::move(error);
        }
        // A help flag does not hide a bad value before it: if `x` does not convert, `x --help`
        // reports `x` and shows no screen.
        if (!flush()) return *std::move(failure);
        return help_shown(command);
      case WordClass::kPlain:
        // Tested before the flush: with one argument and the words `x y`, `y` is reported as
        // unexpected even if `x` would not convert. With two arguments, `x` is converted first and
        // its failure wins.
        if (filled == arguments.size()) {
          CommandLineError error{CommandLineErrorKind::kUnexpectedArgument, command};
          error.offending = utf8::to_lossy(word);
          error.usage = usage(command);
          return report(error);
        }
        if (!flush()) return *std::move(failure);
        pending = word;
        ++filled;
        break;
    }
  }
  // The last value has no later word to trigger its conversion. Flushing before the search below
  // means that a bad value is reported ahead of a missing argument.
  if (!flush()) return *std::move(failure);

  CommandLineError missing{CommandLineErrorKind::kRequiredArgumentMissing, command};
  // Starts with the filled positionals and gains those that are missing, so the usage line shows
  // both as given while omitted optional ones keep their brackets.
  std::uint32_t shown = first_positionals(filled);
  // Runs on past a missing argument, so that one report names them all.
  for (std::size_t i = filled; i < arguments.size(); ++i) {
    if (arguments[i].required) {
      missing.missing.push_back(detail::argument_display(arguments[i], true));
      // The two masks differ in bit i alone: for i = 2, 0b111 & ~0b011 is 0b100. From i = 32 on
      // both are all ones and nothing is added.
      shown |= first_positionals(i + 1) & ~first_positionals(i);
    } else if (arguments[i].default_value) {
      // Converted like a typed word, and reported like one if the table's text does not convert.
      if (!add(arguments[i], *arguments[i].default_value)) return *std::move(failure);
    }
  }
  if (!missing.missing.empty()) {
    missing.usage = usage(command, {false, shown});
    return report(missing);
  }
  return invocation;
}

// Without a name this shows the top-level screen. After one name, a further word is reported as an
// unknown subcommand of the one reached.
Result<Invocation, ParserExit> Parse::help_path(std::span<const char* const> words) const {
  CommandRef reached = CommandRef::top_level();
  bool end_of_options_seen = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string_view word = word_at(words, i);
    // Only the first "--" is skipped; a second is looked up like a name.
    if (word == "--" && !end_of_options_seen) {
      end_of_options_seen = true;
      continue;
    }
    // Subcommands have no subcommands of their own, so only the first word can name one.
    const SubcommandDef* def = reached.is_top_level() ? find_subcommand(word) : nullptr;
    if (def == nullptr) return unknown_subcommand(reached, word, false);
    reached = CommandRef::of(*def);
  }
  return help_shown(reached);
}

// The report for a flag word, or nullopt when it asks for help. The only flag is the help
// flag; a run of short flags is read letter by letter, so only its first letter counts.
std::optional<ParserExit> Parse::flag_error(CommandRef command, std::string_view word,
                                            std::uint32_t given) const {
  const FlagDef& help = help_flag();
  if (word.starts_with("--")) {
    // Without "=" this is npos, and substr then keeps the whole word. A flag ending in "=" still
    // counts as carrying a value, an empty one.
    const std::size_t equals = word.find('=');
    const std::string_view flag = word.substr(0, equals);
    // The name is checked before the value, so `--nope=1` is reported as `--nope` and its value is
    // not mentioned.
    if (flag != help.long_name) return unknown_long_flag(command, flag.substr(2), given);
    if (equals != std::string_view::npos) {
      return value_not_accepted(command, word.substr(equals + 1), given);
    }
    return std::nullopt;
  }
  // The dash and one whole scalar, which may take several bytes: `-xyz` is read as `-x`. classify
  // lets a word through only with at least one byte after the dash.
  const std::string_view flag = word.substr(0, 1 + utf8::decode(word.substr(1)).length);
  if (flag != help.short_name) return unknown_short_flag(command, flag.substr(1));
  return std::nullopt;
}

const SubcommandDef* Parse::find_subcommand(std::string_view name) const {
  for (const SubcommandDef& def : cli_.named_subcommands()) {
    if (def.name == name) return &def;
  }
  return nullptr;
}

std::string Parse::usage(CommandRef command, UsedArguments used) const {
  return usage_line(cli_, command, program_name(argument_zero_), used);
}

// Help that was asked for goes to stdout with success, unlike the same screen in top_level for a
// line without a command, which goes to stderr with the usage status.
ParserExit Parse::help_shown(CommandRef command) const {
  return {help_screen(cli_, command, program_name(argument_zero_)), Stream::kStdout,
          ExitStatus::kSuccess};
}

ParserExit Parse::unknown_subcommand(CommandRef command, std::string_view word,
                                     bool with_suggestions) const {
  CommandLineError error{CommandLineErrorKind::kUnknownSubcommand, command};
  error.offending = utf8::to_lossy(word);
  if (with_suggestions) {
    std::vector<std::string_view> names;
    for (const SubcommandDef& def : cli_.named_subcommands()) names.push_back(def.name);
    // Scored on the lossy text, the same form that the report shows.
    error.suggested_subcommands = suggest_names(error.offending, names);
  }
  error.usage = usage(command);
  return report(error);
}

ParserExit Parse::unknown_long_flag(CommandRef command, std::string_view name,
                                    std::uint32_t given) const {
  CommandLineError error{CommandLineErrorKind::kUnexpectedArgument, command};
  const std::string shown_name = utf8::to_lossy(name);
  error.offending = "--";
  error.offending.append(shown_name);
  // Compared without the dashes, which would count as matching characters and raise the score.
  const std::string_view long_names[] = {help_flag().long_name.substr(2)};
  const auto similar = suggest_names(shown_name, long_names);
  if (!similar.empty()) {
    // suggest_names sorts by ascending score, so the last name is the closest.
    error.suggested_option = std::string("--").append(similar.back());
    error.usage = usage(command, {true, given});
  } else {
    // The tip is added only where the command has positionals, so that the word could have been a
    // value.
    if (has_positionals(command))
      error.tips.push_back(detail::option_shaped_word_tip(error.offending));
    error.usage = usage(command, {false, given});
  }
  return report(error);
}

ParserExit Parse::unknown_short_flag(CommandRef command, std::string_view letter) const {
  CommandLineError error{CommandLineErrorKind::kUnexpectedArgument, command};
  error.offending = "-";
  error.offending.append(utf8::to_lossy(letter));
  if (has_positionals(command))
    error.tips.push_back(detail::option_shaped_word_tip(error.offending));
  error.usage = usage(command);
  return report(error);
}

ParserExit Parse::value_not_accepted(CommandRef command, std::string_view value,
                                     std::uint32_t given) const {
  CommandLineError error{CommandLineErrorKind::kValueNotAccepted, command};
  error.offending = utf8::to_lossy(value);
  error.usage = usage(command, {true, given});
  return report(error);
}

// A word that is not UTF-8 is left out of its report, which carries a usage line instead. Other
// failures show the word, the argument and the reason, without a usage line.
ParserExit Parse::bad_value(CommandRef command, const ArgumentDef& argument, std::string_view word,
                            detail::ConversionError failure) const {
  if (failure == detail::ConversionError::kNonUtf8) {
    CommandLineError error{CommandLineErrorKind::kNonUtf8Argument, command};
    error.usage = usage(command);
    return report(error);
  }
  CommandLineError error{CommandLineErrorKind::kBadValue, command};
  error.offending = std::string(word);
  error.argument_display = detail::argument_display(argument, false);
  error.reason = detail::reason_text(failure);
  return report(error);
}

ParserExit Parse::report(const CommandLineError& error) {
  return {detail::render_report(error), Stream::kStderr, ExitStatus::kUsage};
}

}  // namespace

// The first word is the program's own name and is not parsed. An empty span has no first word to
// read, hence the null.
Result<Invocation, ParserExit> parse(const Cli& cli, std::span<const char* const> words) {
  if (words.empty()) return Parse(cli, nullptr).top_level(words);
  return Parse(cli, words[0]).top_level(words.subspan(1));
}

}  // namespace revori::cli
