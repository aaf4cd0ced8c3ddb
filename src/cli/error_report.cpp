/*
 * Builds the text printed for a rejected command line from an already filled CommandLineError.
 * render_report appends to one string in a fixed order: error label and message, similar names,
 * further tips, usage line, closing hint. The helpers keep no state, so the order of the calls is
 * the order on screen. The two tip functions return styled sentences without label or indent, the
 * form in which render_report takes the entries of tips.
 */
#include "cli/error_report.h"

#include "cli/styled_text.h"
#include "cli/usage.h"

namespace revori::cli {
namespace detail {
namespace {

// The kind decides which fields are read, so the others may stay empty. The message ends without a
// line feed, because whatever follows it opens with its own.
void append_message(std::string& out, const CommandLineError& error) {
  switch (error.kind) {
    case CommandLineErrorKind::kUnknownSubcommand:
      out.append("unrecognized subcommand '");
      append_styled(out, Role::kOffending, error.offending);
      out.append("'");
      return;
    case CommandLineErrorKind::kUnexpectedArgument:
      out.append("unexpected argument '");
      append_styled(out, Role::kOffending, error.offending);
      out.append("' found");
      return;
    case CommandLineErrorKind::kRequiredArgumentMissing:
      out.append("the following required arguments were not provided:");
      // One display per line, indented by two spaces under the heading.
      for (const std::string& missing : error.missing) {
        out.append("\n  ");
        append_styled(out, Role::kAccepted, missing);
      }
      return;
    case CommandLineErrorKind::kBadValue:
      out.append("invalid value '");
      append_styled(out, Role::kOffending, error.offending);
      out.append("' for '");
      append_styled(out, Role::kLiteral, error.argument_display);
      out.append("': ").append(error.reason);
      return;
    case CommandLineErrorKind::kValueNotAccepted:
      out.append("unexpected value '");
      append_styled(out, Role::kOffending, error.offending);
      out.append("' for '");
      append_styled(out, Role::kLiteral, help_flag().long_name);
      out.append("' found; no more were expected");
      return;
    case CommandLineErrorKind::kNonUtf8Argument:
      out.append("invalid UTF-8 was detected in one or more arguments");
      return;
  }
}

void append_quoted_name(std::string& out, std::string_view name) {
  out.append("'");
  append_styled(out, Role::kAccepted, name);
  out.append("'");
}

// Both paths end in the report's final line feed, so this has to be the last append.
void append_hint(std::string& out, CommandRef command) {
  // The generated help subcommand has no help option to point to.
  if (!command.takes_help_flag()) {
    out.append("\n");
    return;
  }
  out.append("\n\nFor more information, try '");
  append_styled(out, Role::kLiteral, help_flag().long_name);
  out.append("'.\n");
}

}  // namespace

// The word "-x" gives "to pass '-x' as a value, use '-- -x'"; the dashes and the word are styled
// as one piece.
std::string option_shaped_word_tip(std::string_view word) {
  std::string tip = "to pass '";
  append_styled(tip, Role::kOffending, word);
  tip.append("' as a value, use '");
  append_styled(tip, Role::kAccepted, std::string("-- ").append(word));
  tip.append("'");
  return tip;
}

std::string escaped_subcommand_tip(std::string_view name) {
  std::string tip = "subcommand '";
  append_styled(tip, Role::kAccepted, name);
  tip.append("' exists; to use it, remove the '");
  append_styled(tip, Role::kOffending, "--");
  tip.append("' before it");
  return tip;
}

std::string render_report(const CommandLineError& error) {
  std::string out;
  append_styled(out, Role::kErrorLabel, "error:");
  out.append(" ");
  append_message(out, error);

  const auto& names = error.suggested_subcommands;
  if (!names.empty()) {
    out.append("\n\n  ");
    append_styled(out, Role::kAccepted, "tip:");
    out.append(names.size() == 1 ? " a similar subcommand exists: "
                                 : " some similar subcommands exist: ");
    // Printed in the order given, so the most similar name, stored last, ends the line.
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (i > 0) out.append(", ");
      append_quoted_name(out, names[i]);
    }
  }
  if (error.suggested_option) {
    // Only the first suggestion is set off by an empty line; after subcommand names this one
    // starts on the next line.
    out.append(names.empty() ? "\n\n  " : "\n  ");
    append_styled(out, Role::kAccepted, "tip:");
    out.append(" a similar argument exists: ");
    append_quoted_name(out, *error.suggested_option);
  }
  // With tips alone, this line feed and the loop's first one make the empty line after the
  // message. After a suggestion that line is already there, and the tips follow directly.
  if (names.empty() && !error.suggested_option && !error.tips.empty()) out.append("\n");
  for (const std::string& tip : error.tips) {
    out.append("\n  ");
    append_styled(out, Role::kAccepted, "tip:");
    out.append(" ").append(tip);
  }
  // The usage line is already styled, so it goes in unchanged.
  if (error.usage) out.append("\n\n").append(*error.usage);
  append_hint(out, error.command);
  return out;
}

}  // namespace detail

}  // namespace revori::cli
