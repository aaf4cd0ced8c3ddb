// kiv-sim's own command line.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "sim/server.h"

namespace revori::sim {

struct Options {
  std::optional<std::string> socket;  // --socket; else the path revori uses
  std::size_t windows = 4;            // --windows, 0 to 100
  ServerSettings server;              // --fault, --idle-timeout, --log
  bool help = false;                  // -h, --help
};

// Reads the words after the program name. Options take their value as the next word or after
// "=". The failure message is the complete report for standard error: "kiv-sim: " and the
// reason, then a line pointing at --help.
Result<Options> parse_options(std::span<const char* const> words);

// The help screen, for standard output.
std::string_view help_text();

}  // namespace revori::sim
