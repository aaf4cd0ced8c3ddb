// Where the front end's terminating output goes, and whether it is coloured there.
#include <unistd.h>

#include <cerrno>
#include <string>

#include "cli/cli.h"

namespace revori::cli {

bool colour_wanted(Stream stream, const Environment& environment) {
  const auto non_empty = [](const std::optional<std::string_view>& value) {
    return value && !value->empty();
  };
  if (non_empty(environment.no_color)) return false;
  if (non_empty(environment.clicolor_force)) return true;
  if (environment.clicolor == "0") return false;
  const bool terminal =
      stream == Stream::kStdout ? environment.stdout_is_terminal : environment.stderr_is_terminal;
  if (!terminal) return false;
  if (environment.term && *environment.term != "dumb") return true;
  return environment.clicolor.has_value() || environment.ci.has_value();
}

void emit_and_exit(const ParserExit& exit, const Environment& environment) {
  const std::string text =
      colour_wanted(exit.stream, environment) ? exit.text : strip_escapes(exit.text);
  const int descriptor = exit.stream == Stream::kStdout ? STDOUT_FILENO : STDERR_FILENO;
  // One write-all; a reader that went away or a full disk does not change the exit status.
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(descriptor, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  ::_exit(exit.status);
}

}  // namespace revori::cli
