// Removing terminal control from text that goes to a file or pipe instead of a terminal.
//
// Escape sequences follow ECMA-48: ESC "[" starts a control sequence (parameter bytes 0x30-0x3F,
// intermediate bytes 0x20-0x2F, one final byte 0x40-0x7E); ESC "P", "]", "X", "^" and "_" start
// a control string (DCS, OSC, SOS, PM, APC) that ends with ST (ESC "\"), or with BEL for OSC as
// terminals accept it; any other ESC takes intermediate bytes and one final byte 0x30-0x7E.
// A sequence that breaks off before its end is removed up to the break, and the byte that broke
// it is looked at anew, so a malformed or unterminated sequence in a user's word never swallows
// the rest of a report: every span in a report ends with its reset sequence, whose ESC ends an
// open control string.
#include "cli/cli.h"

namespace revori::cli {
namespace {

constexpr char kEscape = '\x1b';
constexpr char kBell = '\x07';

constexpr bool in_range(char c, unsigned char low, unsigned char high) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= low && byte <= high;
}

// The position after the control sequence whose parameters start at `i`.
std::size_t skip_control_sequence(std::string_view text, std::size_t i) {
  while (i < text.size() && in_range(text[i], 0x30, 0x3F)) ++i;
  while (i < text.size() && in_range(text[i], 0x20, 0x2F)) ++i;
  if (i < text.size() && in_range(text[i], 0x40, 0x7E)) ++i;
  return i;
}

// The position after the control string whose content starts at `i`. An ESC that does not
// begin ST ends the string without being part of it.
std::size_t skip_control_string(std::string_view text, std::size_t i, bool bell_ends) {
  while (i < text.size()) {
    if (text[i] == kEscape) return i + 1 < text.size() && text[i + 1] == '\\' ? i + 2 : i;
    if (bell_ends && text[i] == kBell) return i + 1;
    ++i;
  }
  return i;
}

// The position after the escape sequence whose ESC is at `i`.
std::size_t skip_escape(std::string_view text, std::size_t i) {
  ++i;
  if (i == text.size()) return i;
  switch (text[i]) {
    case '[':
      return skip_control_sequence(text, i + 1);
    case 'P':
    case 'X':
    case '^':
    case '_':
      return skip_control_string(text, i + 1, false);
    case ']':
      return skip_control_string(text, i + 1, true);
    default:
      while (i < text.size() && in_range(text[i], 0x20, 0x2F)) ++i;
      if (i < text.size() && in_range(text[i], 0x30, 0x7E)) ++i;
      return i;
  }
}

}  // namespace

std::string strip_escapes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t kept_from = 0;  // kept bytes are copied in runs
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] != kEscape && !is_removed_control(text[i])) {
      ++i;
      continue;
    }
    out.append(text.substr(kept_from, i - kept_from));
    i = text[i] == kEscape ? skip_escape(text, i) : i + 1;
    kept_from = i;
  }
  out.append(text.substr(kept_from));
  return out;
}

}  // namespace revori::cli
