// kiv-sim's own command line: one table of options that the parser, the help screen and the man
// page read.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "sim/server_settings.h"

namespace revori::sim {

enum class OptionId : std::uint8_t {
  kSocket,
  kWindows,
  kLayout,
  kFault,
  kFaultOn,
  kFaultAfter,
  kIdleTimeout,
  kRecord,
  kLog,
  kLogFile,
  kDetach,
  kExitWith,
  kSend,
  kHelp,
};

struct OptionDef {
  OptionId id;
  std::string_view name;        // "--socket"
  std::string_view short_name;  // "-h", or empty
  std::string_view value_name;  // "PATH", or empty for a flag
  std::string_view help;        // for the help screen and the man page: lower case, no full stop
  std::string_view details;     // more for the man page only, in sentences; may be empty
};

// The options in the order the help screen and the man page list them.
std::span<const OptionDef> option_table();

struct Options {
  std::optional<std::string> socket;  // --socket; else the path revori uses
  std::size_t windows = 4;            // --windows, 0 to 100
  std::optional<std::string> layout;  // --layout, instead of --windows
  ServerSettings server;  // --fault, --fault-on, --fault-after, --idle-timeout, --log
  std::optional<std::string> record;    // --record
  std::optional<std::string> log_file;  // --log-file, which sets server.log too
  bool detach = false;                // --detach
  std::optional<int> exit_with;       // --exit-with: a process id
  bool help = false;                  // -h, --help
  // --send NAME [ARGS]: the request line to send (without its line feed) instead of serving,
  // {"args":ARGS,"command":NAME} in compact form.
  std::optional<std::string> send;
};

// Reads the words after the program name. Options take their value as the next word or after
// "="; a flag is only the exact word. The failure message is the complete report for standard
// error: "kiv-sim: " and the reason, then a line pointing at --help.
Result<Options> parse_options(std::span<const char* const> words);

// The help screen, for standard output.
std::string help_text();

}  // namespace revori::sim
