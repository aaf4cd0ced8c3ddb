#include "sim/request_log.h"

#include <cstdio>

#include "base/utf8.h"

namespace revori::sim {

namespace {

void append_escaped(std::string& out, std::string_view bytes) {
  for (char c : bytes) {
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned char>(c));
    out += escaped;
  }
}

// Whether a character is shown as its bytes: well formed, and not a C0 or C1 control or DEL,
// any of which a terminal may act on.
bool printable(const utf8::Decoded& character) {
  const char32_t scalar = character.scalar;
  return character.valid && scalar >= 0x20 && !(scalar >= 0x7F && scalar <= 0x9F);
}

}  // namespace

std::string loggable(std::string_view text) {
  constexpr std::size_t kShown = 300;
  std::string out;
  std::size_t shown = 0;
  while (shown < text.size()) {
    const utf8::Decoded character = utf8::decode(text.substr(shown));
    if (shown + character.length > kShown) break;
    const std::string_view bytes = text.substr(shown, character.length);
    if (printable(character)) {
      out += bytes;
    } else {
      append_escaped(out, bytes);
    }
    shown += character.length;
  }
  if (shown < text.size()) out += "... (" + std::to_string(text.size()) + " bytes)";
  return out;
}

std::string exchange_log_line(std::string_view request, std::string_view outcome) {
  return loggable(request) + " => " + loggable(outcome) + '\n';
}

}  // namespace revori::sim
