#include "sim/request_log.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace revori::sim {

namespace {

// `text` made fit for one log line: control bytes as \xNN, and anything past 300 bytes replaced
// by "... (N bytes)".
std::string printable(std::string_view text) {
  constexpr std::size_t kShown = 300;
  std::string out;
  for (std::size_t i = 0; i < text.size() && i < kShown; ++i) {
    auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      out += escaped;
    } else {
      out += static_cast<char>(byte);
    }
  }
  if (text.size() > kShown) out += "... (" + std::to_string(text.size()) + " bytes)";
  return out;
}

}  // namespace

void log_exchange(std::string_view request, std::string_view outcome) {
  report(printable(request) + " => " + printable(outcome));
}

void report(std::string_view text) {
  std::string line = std::string(text) + '\n';
  std::size_t done = 0;
  while (done < line.size()) {
    ssize_t n = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace revori::sim
