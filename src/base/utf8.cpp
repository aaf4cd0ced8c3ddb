#include "base/utf8.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "base/simd.h"
#if REVORI_HAVE_SSE2
#include <emmintrin.h>
#endif

namespace revori::utf8 {
namespace {

// What a first byte says about its sequence: the length (0: it never starts one) and the range
// of the second byte, which excludes overlong forms, surrogates and code points above U+10FFFF.
// Later bytes are continuation bytes, 0x80-0xBF.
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

Lead lead_of(char byte) { return kLeads.lead[static_cast<unsigned char>(byte)]; }

// The length of the whole, well-formed sequence at `at`, or 0: its length and the range of its
// second byte from the table, later bytes as continuation bytes, with no loop over a prefix.
[[gnu::always_inline]] inline std::size_t whole_sequence_length(const char* at, const char* end) {
  const Lead lead = lead_of(at[0]);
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
// set. kSse2 false is the plain twin. Measured on x86-64, whole-process instructions per reply
// byte of revori get-tree (bench/json/instructions.sh BUILD [1]): the twin's eight bytes at a
// time instead of SSE2 cost 3.0 % more (1 MB reply: 25.27 -> 26.03; 16 MB: 24.40 -> 25.16),
// and one byte at a time instead of the twin's words 18 % more again (1 MB: 26.03 -> 30.85).
template <bool kSse2>
const char* end_of_ascii(const char* at, const char* end) {
#if REVORI_HAVE_SSE2
  if constexpr (kSse2) {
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

template <bool kSse2>
bool all_valid(std::string_view bytes) {
  const char* at = bytes.data();
  const char* const end = at + bytes.size();
  for (;;) {
    at = end_of_ascii<kSse2>(at, end);
    if (at == end) return true;
    const std::size_t length = whole_sequence_length(at, end);
    if (length == 0) return false;
    at += length;
  }
}

}  // namespace

Decoded decode(std::string_view bytes) {
  const auto first = static_cast<unsigned char>(bytes[0]);
  const Lead lead = lead_of(bytes[0]);
  if (lead.length == 1) return {first, 1, true};
  if (lead.length == 0) return {kReplacement, 1, false};

  char32_t scalar = first & (0xFF >> (lead.length + 1));
  std::size_t length = 1;
  for (; length < lead.length; ++length) {
    if (length == bytes.size()) return {kReplacement, length, false};
    const auto next = static_cast<unsigned char>(bytes[length]);
    const unsigned char low = length == 1 ? lead.second_low : 0x80;
    const unsigned char high = length == 1 ? lead.second_high : 0xBF;
    if (next < low || next > high) return {kReplacement, length, false};
    scalar = scalar << 6 | (next & 0x3F);
  }
  return {scalar, length, true};
}

bool is_valid(std::string_view bytes) { return all_valid<REVORI_HAVE_SSE2 != 0>(bytes); }

std::string to_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t kept = 0;  // well-formed bytes are copied in runs, up to a broken sequence
  for (std::size_t i = 0; i < bytes.size();) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    const Decoded decoded = decode(bytes.substr(i));
    if (!decoded.valid) {
      out.append(bytes.substr(kept, i - kept));
      append(out, kReplacement);
      kept = i + decoded.length;
    }
    i += decoded.length;
  }
  out.append(bytes.substr(kept));
  return out;
}

std::size_t scalar_count(std::string_view bytes) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < bytes.size(); ++count) {
    i += static_cast<unsigned char>(bytes[i]) < 0x80 ? 1 : decode(bytes.substr(i)).length;
  }
  return count;
}

void append(std::string& out, char32_t scalar) {
  char bytes[4];
  out.append(bytes, static_cast<std::size_t>(encode(scalar, bytes) - bytes));
}

namespace detail {

bool is_valid_plain(std::string_view bytes) { return all_valid<false>(bytes); }

}  // namespace detail

}  // namespace revori::utf8
