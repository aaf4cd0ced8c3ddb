// The ways kiv-sim can misbehave, to test how clients cope: one table of modes that the option
// parser, the help screen, the man page and the record of exchanges all read.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace revori::sim {

// The model still carries out each request under a fault; only the reply is affected.
enum class FaultKind : std::uint8_t {
  kNone,
  kSilent,   // read the request, never answer, keep the connection open
  kClose,    // read the request, close without answering
  kGarbage,  // answer a line that is not JSON
  kSlow,     // answer after `amount` milliseconds
  kHuge,     // answer success with a data string of `amount` bytes
};

struct Fault {
  FaultKind kind = FaultKind::kNone;
  std::uint64_t amount = 0;

  friend bool operator==(const Fault&, const Fault&) = default;
};

struct FaultMode {
  FaultKind kind;
  std::string_view name;        // "slow"
  std::string_view value_name;  // "MS" after "=", or empty for a mode without a value
  std::uint64_t max_value;      // the value's range is 0 to this
  std::string_view help;        // what kiv-sim does, lower case, without a full stop
};

// Every mode but kNone, in the order the help screen lists them.
std::span<const FaultMode> fault_modes();

// The mode as the help shows it: "silent", "slow=MS".
std::string mode_usage(const FaultMode& mode);

// The fault a word of the command line names ("silent", "slow=100"), or nothing.
std::optional<Fault> fault_named(std::string_view word);

// The word that names `fault` ("slow=100"); requires a fault other than kNone.
std::string fault_word(const Fault& fault);

// The modes as the help and the error report list them: "silent, close, garbage, slow=MS or
// huge=BYTES".
std::string fault_choices();

}  // namespace revori::sim
