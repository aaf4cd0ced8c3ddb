// A command-line error and its report: the error line, suggestions, tips, usage and hint.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli.h"

namespace revori::cli::detail {

enum class CommandLineErrorKind : std::uint8_t {
  kUnknownSubcommand,        // offending: the word
  kUnexpectedArgument,       // offending: the word, option or single short letter
  kRequiredArgumentMissing,  // missing: the displays of the absent arguments
  kBadValue,                 // offending: the value; argument_display; reason
  kValueNotAccepted,         // offending: the value attached to "--help"
  kNonUtf8Argument,
};

struct CommandLineError {
  CommandLineErrorKind kind;
  CommandRef command;       // decides the hint; the usage is already rendered for it
  std::string offending{};  // valid UTF-8: invalid sequences replaced by U+FFFD
  std::string argument_display{};
  std::string_view reason{};
  std::vector<std::string> missing{};
  std::vector<std::string_view> suggested_subcommands{};  // most similar last
  std::optional<std::string> suggested_option{};          // long form, "--help"
  std::vector<std::string> tips{};                        // styled sentences
  std::optional<std::string> usage{};                     // a styled usage line
};

// The tip for a word shaped like an option where a value was possible.
std::string option_shaped_word_tip(std::string_view word);

// The tip for a subcommand name typed after "--".
std::string escaped_subcommand_tip(std::string_view name);

// The styled report, ending with one line feed.
std::string render_report(const CommandLineError& error);

}  // namespace revori::cli::detail
