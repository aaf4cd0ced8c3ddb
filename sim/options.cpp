#include "sim/options.h"

#include <charconv>

namespace revori::sim {

namespace {

constexpr std::size_t kMaxWindows = 100;
constexpr std::uint64_t kMaxMilliseconds = 3'600'000;
constexpr std::uint64_t kMaxHugeBytes = std::uint64_t{1} << 30;

Failure bad(std::string reason) {
  return {"kiv-sim: " + reason + "\nTry 'kiv-sim --help' for more information.\n"};
}

// A decimal number from `low` to `high`, or nothing.
std::optional<std::uint64_t> number_in(std::string_view text, std::uint64_t low,
                                       std::uint64_t high) {
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < low ||
      value > high) {
    return std::nullopt;
  }
  return value;
}

std::optional<Fault> fault_named(std::string_view mode) {
  if (mode == "silent") return Fault{FaultKind::kSilent, 0};
  if (mode == "close") return Fault{FaultKind::kClose, 0};
  if (mode == "garbage") return Fault{FaultKind::kGarbage, 0};
  if (mode.starts_with("slow=")) {
    if (auto ms = number_in(mode.substr(5), 0, kMaxMilliseconds))
      return Fault{FaultKind::kSlow, *ms};
  }
  if (mode.starts_with("huge=")) {
    if (auto bytes = number_in(mode.substr(5), 0, kMaxHugeBytes)) {
      return Fault{FaultKind::kHuge, *bytes};
    }
  }
  return std::nullopt;
}

}  // namespace

Result<Options> parse_options(std::span<const char* const> words) {
  Options options;
  for (std::size_t i = 0; i < words.size(); ++i) {
    std::string_view word = words[i];
    if (word == "-h" || word == "--help") {
      options.help = true;
      continue;
    }
    if (word == "--log") {
      options.server.log = true;
      continue;
    }
    std::string_view name = word;
    std::optional<std::string_view> value;
    if (std::size_t equals = word.find('='); word.starts_with("--") && equals != word.npos) {
      name = word.substr(0, equals);
      value = word.substr(equals + 1);
    }
    if (name != "--socket" && name != "--windows" && name != "--fault" &&
        name != "--idle-timeout") {
      return bad("unknown option '" + std::string(word) + "'");
    }
    if (!value) {
      if (i + 1 == words.size()) return bad("option '" + std::string(name) + "' needs a value");
      value = words[++i];
    }
    if (name == "--socket") {
      options.socket = std::string(*value);
    } else if (name == "--windows") {
      auto count = number_in(*value, 0, kMaxWindows);
      if (!count)
        return bad("invalid window count '" + std::string(*value) + "': expected 0 to 100");
      options.windows = static_cast<std::size_t>(*count);
    } else if (name == "--fault") {
      auto fault = fault_named(*value);
      if (!fault) {
        return bad("invalid fault '" + std::string(*value) +
                   "': expected silent, close, garbage, slow=MS or huge=BYTES");
      }
      options.server.fault = *fault;
    } else {
      auto ms = number_in(*value, 1, kMaxMilliseconds);
      if (!ms) {
        return bad("invalid idle timeout '" + std::string(*value) +
                   "': expected 1 to 3600000 milliseconds");
      }
      options.server.idle_timeout_ms = *ms;
    }
  }
  return options;
}

std::string_view help_text() {
  return R"(Usage: kiv-sim [OPTIONS]

A stand-in for the kiv window manager: serves kiv's control socket from an in-memory model of
two monitors, workspaces 1 to 10 and a few windows, so that revori, key bindings and scripts
can be tried without a kiv session.

Options:
  --socket PATH      listen on PATH (default: kiv.sock in $XDG_RUNTIME_DIR, else /tmp/kiv.sock)
  --windows N        open N windows at start, 0 to 100 (default: 4)
  --fault MODE       misbehave on every request, to test how clients cope:
                       silent      read the request and never answer
                       close       read the request and close without answering
                       garbage     answer a line that is not JSON
                       slow=MS     answer after MS milliseconds
                       huge=BYTES  answer success with a data string of BYTES bytes
  --idle-timeout MS  drop a client that sends no request line for MS milliseconds
                     (default: 5000)
  --log              print each request and its reply on standard error
  -h, --help         print this help and exit

Under a fault the model still carries out every request; only the reply is affected.
kiv-sim stops on `revori exit`, SIGINT or SIGTERM, and removes its socket.
)";
}

}  // namespace revori::sim
