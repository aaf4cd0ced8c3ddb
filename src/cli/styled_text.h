// Text with inline terminal styles: each styled span is its start sequences, the text and the
// reset sequence. Whether the sequences reach the terminal is decided only when writing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace revori::cli::detail {

enum class Role : std::uint8_t {
  kHeading,      // section headings and "Usage:"
  kErrorLabel,   // "error:"
  kLiteral,      // what the user types as shown: program path, names, "--help"
  kPlaceholder,  // value names such as "<DIRECTION>"; unstyled
  kAccepted,     // "tip:", suggestions, corrected forms, missing arguments
  kOffending,    // the user's rejected word
};

void append_styled(std::string& out, Role role, std::string_view text);

std::string styled(Role role, std::string_view text);

// Columns the text takes on a terminal: one per scalar value, except that a control character
// starts a skip that runs through the next "m", so escape sequences count nothing.
std::size_t display_width(std::string_view text);

}  // namespace revori::cli::detail
