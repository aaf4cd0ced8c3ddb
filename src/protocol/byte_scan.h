// Finding the bytes that matter in a string eight at a time: the double quote, the backslash
// and the control bytes 0x00 to 0x1F, which end a plain run for both the reader and the
// writers.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "base/simd.h"
#if REVORI_HAVE_SSE2
#include <emmintrin.h>
#endif

namespace revori::protocol::detail {

// A mask with the high bit set in the byte lanes of `word` that hold '"', '\\' or a byte below
// 0x20. Lanes more significant than the least significant flagged one may be flagged wrongly
// (borrows travel upwards), so only that one is meaningful; it is exact.
constexpr std::uint64_t special_bytes(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  std::uint64_t quote = word ^ (kOnes * '"');
  std::uint64_t backslash = word ^ (kOnes * '\\');
  std::uint64_t flags = ((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash) |
                        ((word - kOnes * 0x20) & ~word);
  return flags & kHighs;
}

// Eight bytes of text with the first in the least significant lane, whatever the machine's byte
// order; `bytes` need not be aligned. The word holds the bytes in that order only: store bytes,
// not the word, where they must come out as they came in.
inline std::uint64_t load_word(const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

// The position (0 to 7) in the text of the first byte flagged in a non-zero special_bytes mask
// of a word from load_word.
inline unsigned first_flagged(std::uint64_t mask) {
  return static_cast<unsigned>(std::countr_zero(mask)) / 8;
}

// The same question for the sixteen bytes at `bytes`: a mask whose lowest set bit, if any, is
// the position of the first '"', '\\' or byte below 0x20 (higher bits may be set wrongly).
// SSE2, which every x86-64 has, answers it in a handful of instructions; elsewhere (and with
// -DREVORI_SIMD=OFF) two words of special_bytes do. Measured on x86-64 (16 MB reply,
// bench/json/instructions.sh): 24.56 instructions per byte with SSE2, 26.17 with the two words
// (6.5 % more), 34.98 looking at the sixteen bytes one by one (34 % more than the words).
inline unsigned special_bytes_16(const char* bytes) {
#if REVORI_HAVE_SSE2
  __m128i word = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  __m128i quote = _mm_cmpeq_epi8(word, _mm_set1_epi8('"'));
  __m128i backslash = _mm_cmpeq_epi8(word, _mm_set1_epi8('\\'));
  // Unsigned max(byte, 0x1F) equals 0x1F exactly for the bytes 0x00 to 0x1F.
  __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(word, _mm_set1_epi8(0x1F)), _mm_set1_epi8(0x1F));
  return static_cast<unsigned>(
      _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(quote, backslash), control)));
#else
  std::uint64_t first = special_bytes(load_word(bytes));
  if (first != 0) return 1U << first_flagged(first);
  std::uint64_t second = special_bytes(load_word(bytes + 8));
  return second == 0 ? 0 : 1U << (8 + first_flagged(second));
#endif
}

}  // namespace revori::protocol::detail
