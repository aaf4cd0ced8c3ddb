/*
 * Translates between faults and their command-line words by scanning one constant table, where an
 * empty value name marks a mode that takes no amount, so a new row reaches parsing, printing and
 * the list of choices together.
 */
#include "sim/fault.h"

#include <charconv>

namespace revori::sim {

namespace {

constexpr FaultMode kFaultModes[] = {
    {FaultKind::kSilent, "silent", "", 0, "read the request and never answer"},
    {FaultKind::kClose, "close", "", 0, "read the request and close without answering"},
    {FaultKind::kGarbage, "garbage", "", 0, "answer a line that is not JSON"},
    {FaultKind::kSlow, "slow", "MS", 3'600'000, "answer after MS milliseconds"},
    {FaultKind::kHuge, "huge", "BYTES", std::uint64_t{1} << 30,
     "answer success with a data string of BYTES bytes"},
};

}  // namespace

std::span<const FaultMode> fault_modes() { return kFaultModes; }

std::string mode_usage(const FaultMode& mode) {
  std::string word(mode.name);
  if (!mode.value_name.empty()) {
    word += '=';
    word += mode.value_name;
  }
  return word;
}

std::optional<Fault> fault_named(std::string_view word) {
  for (const FaultMode& mode : kFaultModes) {
    if (mode.value_name.empty()) {
      if (word == mode.name) return Fault{mode.kind, 0};
      continue;
    }
    // The prefix test keeps both substr calls in range; a bare "slow" yields an empty piece here,
    // not "=", and ends up refused.
    if (!word.starts_with(mode.name) || word.substr(mode.name.size(), 1) != "=") continue;
    std::string_view text = word.substr(mode.name.size() + 1);
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // For an unsigned value from_chars takes no sign or space and stops at the first non-digit, so
    // "slow=10x" fails on end, while a number beyond 64 bits fails on error.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        value > mode.max_value) {
      return std::nullopt;
    }
    return Fault{mode.kind, value};
  }
  return std::nullopt;
}

std::string fault_word(const Fault& fault) {
  for (const FaultMode& mode : kFaultModes) {
    if (mode.kind != fault.kind) continue;
    std::string word(mode.name);
    if (!mode.value_name.empty()) {
      word += '=';
      word += std::to_string(fault.amount);
    }
    return word;
  }
  return "none";
}

std::string fault_choices() {
  std::string out;
  for (std::size_t i = 0; i < std::size(kFaultModes); ++i) {
    // With five modes, i = 1 to 3 get a comma and i = 4 gets " or ".
    if (i > 0) out += i + 1 == std::size(kFaultModes) ? " or " : ", ";
    out += mode_usage(kFaultModes[i]);
  }
  return out;
}

}  // namespace revori::sim
