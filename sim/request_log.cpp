#include "sim/request_log.h"

#include <unistd.h>

#include <cstdio>

#include "base/utf8.h"
#include "platform/platform.h"

namespace revori::sim {

std::string loggable(std::string_view text) {
  constexpr std::size_t kShown = 300;
  std::string out;
  std::size_t shown = 0;
  while (shown < text.size()) {
    const std::size_t length = utf8::decode(text.substr(shown)).length;
    if (shown + length > kShown) break;
    for (char c : text.substr(shown, length)) {
      auto byte = static_cast<unsigned char>(c);
      if (byte < 0x20 || byte == 0x7F) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
        out += escaped;
      } else {
        out += c;
      }
    }
    shown += length;
  }
  if (shown < text.size()) out += "... (" + std::to_string(text.size()) + " bytes)";
  return out;
}

void log_exchange(std::string_view request, std::string_view outcome) {
  report(loggable(request) + " => " + loggable(outcome));
}

void report(std::string_view text) {
  // Logging must never disturb serving: a failed write is ignored.
  (void)platform::write_all_to(STDERR_FILENO, std::string(text) + '\n');
}

}  // namespace revori::sim
