// Whether the front end's terminating output is coloured on its stream.
#include <string>

#include "cli/cli.h"

namespace revori::cli {

// The first test that applies decides: a non-empty no_color beats clicolor_force, which in turn
// beats a clicolor of "0" and a stream that is not a terminal.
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
  // On a terminal with term unset or "dumb", clicolor or ci gives colour just by being present,
  // even when empty.
  if (environment.term && *environment.term != "dumb") return true;
  return environment.clicolor.has_value() || environment.ci.has_value();
}

std::string text_for_stream(const ParserExit& exit, const Environment& environment) {
  return colour_wanted(exit.stream, environment) ? exit.text : strip_escapes(exit.text);
}

}  // namespace revori::cli
