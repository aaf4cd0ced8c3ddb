#include "utf8.h"

#include <cstdint>
#include <cstring>

#include "platform.h"

namespace revori::platform {
namespace detail {
namespace {

// The range of the second byte of a sequence depends on its first byte; this excludes overlong
// forms, surrogates and code points above U+10FFFF. Later continuation bytes are 0x80-0xBF.
struct Lead {
  std::size_t length;
  unsigned char second_low;
  unsigned char second_high;
};

Lead lead_of(unsigned char byte) {
  if (byte < 0x80) return {1, 0, 0};
  if (byte >= 0xC2 && byte <= 0xDF) return {2, 0x80, 0xBF};
  if (byte == 0xE0) return {3, 0xA0, 0xBF};
  if (byte == 0xED) return {3, 0x80, 0x9F};
  if (byte >= 0xE1 && byte <= 0xEF) return {3, 0x80, 0xBF};
  if (byte == 0xF0) return {4, 0x90, 0xBF};
  if (byte >= 0xF1 && byte <= 0xF3) return {4, 0x80, 0xBF};
  if (byte == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

// How many bytes of `bytes` form a correct (possibly incomplete) start of a sequence.
std::size_t matching_prefix(std::string_view bytes, const Lead& lead) {
  std::size_t matched = 1;
  while (matched < lead.length && matched < bytes.size()) {
    const auto byte = static_cast<unsigned char>(bytes[matched]);
    const bool fits = matched == 1 ? byte >= lead.second_low && byte <= lead.second_high
                                   : byte >= 0x80 && byte <= 0xBF;
    if (!fits) break;
    ++matched;
  }
  return matched;
}

}  // namespace

std::size_t valid_sequence_length(std::string_view bytes) {
  const Lead lead = lead_of(static_cast<unsigned char>(bytes[0]));
  if (lead.length == 0) return 0;
  return matching_prefix(bytes, lead) == lead.length ? lead.length : 0;
}

std::size_t broken_sequence_length(std::string_view bytes) {
  const Lead lead = lead_of(static_cast<unsigned char>(bytes[0]));
  if (lead.length == 0) return 1;
  return matching_prefix(bytes, lead);
}

std::string replace_invalid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    if (const std::size_t valid = valid_sequence_length(bytes); valid != 0) {
      out.append(bytes.substr(0, valid));
      bytes.remove_prefix(valid);
    } else {
      out.append("\xEF\xBF\xBD");
      bytes.remove_prefix(broken_sequence_length(bytes));
    }
  }
  return out;
}

}  // namespace detail

bool is_valid_utf8(std::string_view bytes) {
  std::size_t at = 0;
  // Replies are mostly ASCII: skip it eight bytes at a time, and walk sequences only where a
  // byte has its high bit set.
  constexpr std::uint64_t kHighBits = 0x8080808080808080;
  while (at < bytes.size()) {
    if (std::uint64_t word; bytes.size() - at >= sizeof word) {
      std::memcpy(&word, bytes.data() + at, sizeof word);
      if ((word & kHighBits) == 0) {
        at += sizeof word;
        continue;
      }
    }
    if (static_cast<unsigned char>(bytes[at]) < 0x80) {
      ++at;
      continue;
    }
    const std::size_t valid = detail::valid_sequence_length(bytes.substr(at));
    if (valid == 0) return false;
    at += valid;
  }
  return true;
}

}  // namespace revori::platform
