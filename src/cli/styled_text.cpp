/*
 * Wraps text in the escape sequences of its role, and measures text that may already contain them.
 * The wrapping is done in one place, which appends to a string, and the variant returning a new
 * string goes through it. The width skips the sequences, so callers can pad styled text into
 * columns.
 */
#include "cli/styled_text.h"

namespace revori::cli::detail {
namespace {

constexpr std::string_view start_sequences(Role role) {
  switch (role) {
    case Role::kHeading:
      return "\x1b[1m\x1b[4m";
    case Role::kErrorLabel:
      return "\x1b[1m\x1b[31m";
    case Role::kLiteral:
      return "\x1b[1m";
    case Role::kPlaceholder:
      return "";
    case Role::kAccepted:
      return "\x1b[32m";
    case Role::kOffending:
      return "\x1b[33m";
  }
  return "";
}

constexpr std::string_view kReset = "\x1b[0m";

}  // namespace

void append_styled(std::string& out, Role role, std::string_view text) {
  const std::string_view start = start_sequences(role);
  // A role without a start sequence gets no reset either.
  if (start.empty()) {
    out.append(text);
    return;
  }
  out.append(start);
  out.append(text);
  out.append(kReset);
}

std::string styled(Role role, std::string_view text) {
  std::string out;
  append_styled(out, role, text);
  return out;
}

std::size_t display_width(std::string_view text) {
  std::size_t width = 0;
  bool skipping = false;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (skipping) {
      // The "m" itself is skipped too, so "\x1b[1mrun\x1b[0m" has width 3.
      skipping = c != 'm';
    } else if (byte < 0x20 || byte == 0x7F) {
      skipping = true;
    } else if ((byte & 0xC0) != 0x80) {  // continuation bytes belong to the scalar before
      ++width;
    }
  }
  return width;
}

}  // namespace revori::cli::detail
