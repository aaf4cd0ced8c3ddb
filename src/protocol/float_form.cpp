#include "float_form.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "shortest_decimal.h"

namespace revori::protocol::detail {
namespace {

constexpr int kMostDigits = 17;

constexpr std::uint64_t kPowersOfTen[] = {1,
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
                                          100000000000000000};

// The number of decimal digits of `n`, 1 to 17: from its bit width, which leaves two
// candidates, and one comparison.
int digit_count(std::uint64_t n) {
  const int guess = static_cast<int>(std::bit_width(n)) * 1233 >> 12;  // 1233 / 4096 ~ log10(2)
  return guess + (n >= kPowersOfTen[guess] ? 1 : 0);
}

// `n`, below 10^8, as eight digits, all at once: split into two halves of four digits in the
// 32-bit lanes of one word, each of those into two pairs in 16-bit lanes, each pair into two
// digits in bytes, the first digit in the lowest lane. The divisions by 100 and by 10 are
// multiplications that are exact for the values a lane holds (below 10^4, below 100), and no
// lane's product reaches the next.
void write_eight(std::uint32_t n, char* out) {
  const std::uint64_t halves = n / 10000 | std::uint64_t{n % 10000} << 32;
  const std::uint64_t hundreds = (halves * 10486 >> 20) & 0x0000007F0000007FULL;
  const std::uint64_t pairs = hundreds | (halves - 100 * hundreds) << 16;
  const std::uint64_t tens = (pairs * 103 >> 10) & 0x000F000F000F000FULL;
  std::uint64_t digits = tens | (pairs - 10 * tens) << 8;
  digits += 0x3030303030303030ULL;  // '0' in every lane
  if constexpr (std::endian::native == std::endian::big) digits = __builtin_bswap64(digits);
  std::memcpy(out, &digits, 8);
}

// `n`, below 10^17, as kMostDigits digits.
void write_padded_digits(std::uint64_t n, char* out) {
  const std::uint64_t high = n / 100000000;
  out[0] = static_cast<char>('0' + high / 100000000);
  write_eight(static_cast<std::uint32_t>(high % 100000000), out + 1);
  write_eight(static_cast<std::uint32_t>(n - high * 100000000), out + 9);
}

// An exponent of a double, 0 to 324.
char* write_exponent(int exponent, char* out) {
  if (exponent >= 100) {
    out[0] = static_cast<char>('0' + exponent / 100);
    out[1] = static_cast<char>('0' + exponent / 10 % 10);
    out[2] = static_cast<char>('0' + exponent % 10);
    return out + 3;
  }
  if (exponent >= 10) {
    out[0] = static_cast<char>('0' + exponent / 10);
    out[1] = static_cast<char>('0' + exponent % 10);
    return out + 2;
  }
  *out = static_cast<char>('0' + exponent);
  return out + 1;
}

}  // namespace

char* write_float_form(double value, char* out) {
  if (!std::isfinite(value)) {
    std::memcpy(out, "null", 4);
    return out + 4;
  }
  // The text is laid out in `text` with copies of fixed size, which may run past what is kept,
  // and goes to `out` in one copy: the longest form, a sign, 17 digits, "." and "e-324", is 24
  // bytes.
  char text[64];
  char* o = text;
  if (std::signbit(value)) *o++ = '-';
  if (value == 0.0) {
    std::memcpy(o, "0.0", 3);
    o += 3;
    std::memcpy(out, text, kFloatFormRoom);
    return out + (o - text);
  }

  const ShortestDecimal decimal = shortest_decimal(std::fabs(value));
  const int count = digit_count(decimal.digits);
  const int exponent = decimal.exponent + count - 1;
  const bool exponent_negative = exponent < 0;
  // The digits, right-aligned in kMostDigits places with leading zeros; past them, `padded`
  // holds zeros that the layouts below may copy but never keep.
  char padded[48] = {};
  write_padded_digits(decimal.digits, padded);
  const char* digits = padded + kMostDigits - count;

  if (exponent >= -5 && exponent <= -1) {
    std::memcpy(o, "0.00000", 8);
    o += 1 - exponent;
    std::memcpy(o, digits, 24);
    o += count;
  } else if (exponent >= 0 && exponent <= 15) {
    const int integer_digits = exponent + 1;
    if (count <= integer_digits) {
      std::memcpy(o, digits, 24);
      std::memset(o + count, '0', 16);
      o += integer_digits;
      std::memcpy(o, ".0", 2);
      o += 2;
    } else {
      std::memcpy(o, digits, 16);
      o += integer_digits;
      *o++ = '.';
      std::memcpy(o, digits + integer_digits, 24);
      o += count - integer_digits;
    }
  } else {
    *o++ = digits[0];
    if (count > 1) {
      *o++ = '.';
      std::memcpy(o, digits + 1, 24);
      o += count - 1;
    }
    *o++ = 'e';
    *o++ = exponent_negative ? '-' : '+';
    o = write_exponent(exponent_negative ? -exponent : exponent, o);
  }
  std::memcpy(out, text, kFloatFormRoom);
  return out + (o - text);
}

}  // namespace revori::protocol::detail
