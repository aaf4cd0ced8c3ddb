// Decimal digits of unsigned integers, made eight at a time, for both writers' numbers; the
// integer powers of ten serve the number reader too. Writing integers with std::to_chars instead
// costs 2.4 % more instructions per reply (1 MB reply: 24.86 -> 25.47 per byte,
// bench/json/instructions.sh 1).
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace revori::protocol::detail {

// Every power of ten that a 64-bit unsigned integer holds, 10^0 to 10^19, exactly.
inline constexpr std::uint64_t kIntegerPowersOfTen[] = {1,
                                                        10,
                                                        100,
                                                        1000,
                                                        10000,
                                                        100000,
                                                        1000000,
                                                        10000000,
                                                        100000000,
                                                        1000000000,
                                                        10000000000,
                                                        100000000000,
                                                        1000000000000,
                                                        10000000000000,
                                                        100000000000000,
                                                        1000000000000000,
                                                        10000000000000000,
                                                        100000000000000000,
                                                        1000000000000000000,
                                                        10000000000000000000U};

// The number of decimal digits of `n`, 1 to 20: its bit width leaves two candidates, one
// comparison picks. (n | 1 has as many digits as n and at least one bit.) Comparing with the
// powers of ten one after another instead costs 2.4 % more instructions per reply (16 MB reply:
// 24.01 -> 24.58 per byte, bench/json/instructions.sh).
inline int digit_count(std::uint64_t n) {
  const int guess = static_cast<int>(std::bit_width(n | 1)) * 1233 >> 12;  // 1233/4096 ~ log10 2
  return guess + ((n | 1) >= kIntegerPowersOfTen[guess] ? 1 : 0);
}

// `n`, below 10^8, as eight digits with leading zeros, one digit in each byte lane of the word
// ('0' to '9', the first digit in the least significant lane). All at once: two halves of four
// digits in 32-bit lanes, each split into two pairs in 16-bit lanes, each of those into two
// digits. The divisions by 100 and 10 are multiplications, exact for what a lane holds (below
// 10^4, below 100), and no lane's product reaches the next lane.
inline std::uint64_t eight_digit_lanes(std::uint32_t n) {
  const std::uint64_t halves = n / 10000 | std::uint64_t{n % 10000} << 32;
  const std::uint64_t hundreds = (halves * 10486 >> 20) & 0x0000007F0000007FULL;
  const std::uint64_t pairs = hundreds | (halves - 100 * hundreds) << 16;
  const std::uint64_t tens = (pairs * 103 >> 10) & 0x000F000F000F000FULL;
  const std::uint64_t digits = tens | (pairs - 10 * tens) << 8;
  return digits + 0x3030303030303030ULL;  // '0' in every lane
}

// `n`, below 10^4, as four digits in the byte lanes of the word, as eight_digit_lanes does.
inline std::uint32_t four_digit_lanes(std::uint32_t n) {
  const std::uint32_t hundreds = n * 5243 >> 19;
  const std::uint32_t pairs = hundreds | (n - 100 * hundreds) << 16;
  const std::uint32_t tens = (pairs * 103 >> 10) & 0x000F000FU;
  const std::uint32_t digits = tens | (pairs - 10 * tens) << 8;
  return digits + 0x30303030U;
}

// Store the byte lanes of `lanes` at `out`, the least significant first.
inline void store_lanes(std::uint64_t lanes, char* out) {
  if constexpr (std::endian::native == std::endian::big) lanes = __builtin_bswap64(lanes);
  std::memcpy(out, &lanes, sizeof lanes);
}
inline void store_lanes(std::uint32_t lanes, char* out) {
  if constexpr (std::endian::native == std::endian::big) lanes = __builtin_bswap32(lanes);
  std::memcpy(out, &lanes, sizeof lanes);
}

// `n`, below 10^8, without leading zeros; stores up to eight bytes from `out`. Most numbers in
// replies are short, and take the shorter ways: without the way of four digits, 1.2 % more
// instructions per reply (16 MB reply: 24.01 -> 24.29 per byte, bench/json/instructions.sh).
inline char* write_short_unsigned(std::uint32_t n, char* out) {
  if (n < 10) {
    *out = static_cast<char>('0' + n);
    return out + 1;
  }
  if (n < 10000) {
    const int count = 2 + (n >= 100 ? 1 : 0) + (n >= 1000 ? 1 : 0);
    store_lanes(four_digit_lanes(n) >> (8 * (4 - count)), out);
    return out + count;
  }
  const int count = digit_count(n);
  store_lanes(eight_digit_lanes(n) >> (8 * (8 - count)), out);
  return out + count;
}

inline constexpr std::uint32_t kEightDigits = 100000000;

// `n` in decimal, without leading zeros, to `out`, where 24 bytes may be stored (the number
// takes up to 20). Returns the end of the number.
inline char* write_unsigned(std::uint64_t n, char* out) {
  if (n < kEightDigits) return write_short_unsigned(static_cast<std::uint32_t>(n), out);
  const std::uint64_t high = n / kEightDigits;
  const auto low = static_cast<std::uint32_t>(n - high * kEightDigits);
  if (high < kEightDigits) {
    out = write_short_unsigned(static_cast<std::uint32_t>(high), out);
  } else {
    const std::uint64_t top = high / kEightDigits;  // below 2^64 / 10^16, four digits at most
    out = write_short_unsigned(static_cast<std::uint32_t>(top), out);
    store_lanes(eight_digit_lanes(static_cast<std::uint32_t>(high - top * kEightDigits)), out);
    out += 8;
  }
  store_lanes(eight_digit_lanes(low), out);
  return out + 8;
}

}  // namespace revori::protocol::detail
