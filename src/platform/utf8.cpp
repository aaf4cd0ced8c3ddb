#include "platform/utf8.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "base/simd.h"
#if REVORI_HAVE_SSE2
#include <emmintrin.h>
#endif

#include "platform/platform.h"

namespace revori::platform {
namespace detail {
namespace {

// The range of the second byte of a sequence depends on its first byte; this excludes overlong
// forms, surrogates and code points above U+10FFFF. Later continuation bytes are 0x80-0xBF.
struct Lead {
  std::uint8_t length;
  unsigned char second_low;
  unsigned char second_high;
};

constexpr Lead classify_lead(unsigned byte) {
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

constexpr auto kLeads = [] {
  struct Table {
    Lead lead[256];
  } table{};
  for (unsigned byte = 0; byte < 256; ++byte) table.lead[byte] = classify_lead(byte);
  return table;
}();

Lead lead_of(unsigned char byte) { return kLeads.lead[byte]; }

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

// The length of the whole, well-formed sequence at `at`, or 0: its length and the range of its
// second byte from the table, later bytes as continuation bytes, with no loop over a prefix.
[[gnu::always_inline]] inline std::size_t whole_sequence_length(const char* at, const char* end) {
  const Lead lead = lead_of(static_cast<unsigned char>(at[0]));
  if (lead.length <= 1) return lead.length;
  if (end - at < lead.length) return 0;
  const auto second = static_cast<unsigned char>(at[1]);
  if (second < lead.second_low || second > lead.second_high) return 0;
  for (std::size_t i = 2; i < lead.length; ++i) {
    if ((static_cast<unsigned char>(at[i]) & 0xC0) != 0x80) return 0;
  }
  return lead.length;
}

// Replies are mostly ASCII: it is skipped 64 or 16 bytes at a time (with SSE2, which every
// x86-64 has) or eight at a time, and sequences are walked only where a byte has its high bit
// set.
const char* end_of_ascii(const char* at, const char* end) {
#if REVORI_HAVE_SSE2
  const auto load = [](const char* bytes) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  };
  // Non-ASCII bytes come in clusters (accented words, emoji): the next sixteen bytes first.
  if (end - at >= 16) {
    const int high = _mm_movemask_epi8(load(at));
    if (high != 0) return at + std::countr_zero(static_cast<unsigned>(high));
    at += 16;
  }
  while (end - at >= 64) {
    const __m128i any = _mm_or_si128(_mm_or_si128(load(at), load(at + 16)),
                                     _mm_or_si128(load(at + 32), load(at + 48)));
    if (_mm_movemask_epi8(any) != 0) break;
    at += 64;
  }
  while (end - at >= 16) {
    const int high = _mm_movemask_epi8(load(at));
    if (high != 0) return at + std::countr_zero(static_cast<unsigned>(high));
    at += 16;
  }
#endif
  constexpr std::uint64_t kHighBits = 0x8080808080808080;
  while (end - at >= 8) {
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    if ((word & kHighBits) != 0) break;
    at += 8;
  }
  while (at != end && static_cast<unsigned char>(*at) < 0x80) ++at;
  return at;
}

}  // namespace

std::size_t valid_sequence_length(std::string_view bytes) {
  return whole_sequence_length(bytes.data(), bytes.data() + bytes.size());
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
  const char* at = bytes.data();
  const char* const end = at + bytes.size();
  for (;;) {
    at = detail::end_of_ascii(at, end);
    if (at == end) return true;
    const std::size_t length = detail::whole_sequence_length(at, end);
    if (length == 0) return false;
    at += length;
  }
}

}  // namespace revori::platform
