#include "protocol/float_form.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "protocol/digit_text.h"
#include "protocol/shortest_decimal.h"

namespace revori::protocol::detail {
namespace {

constexpr int kMostDigits = 17;

// `n`, below 10^17, as kMostDigits digits.
void write_padded_digits(std::uint64_t n, char* out) {
  const std::uint64_t high = n / 100000000;
  out[0] = static_cast<char>('0' + high / 100000000);
  store_lanes(eight_digit_lanes(static_cast<std::uint32_t>(high % 100000000)), out + 1);
  store_lanes(eight_digit_lanes(static_cast<std::uint32_t>(n - high * 100000000)), out + 9);
}

}  // namespace

char* write_float_form(double value, char* out) {
  if (!std::isfinite(value)) {
    std::memcpy(out, "null", 4);
    return out + 4;
  }
  // The text is laid out with copies of fixed size, which may run past what is kept, up to
  // kFloatFormRoom bytes; the longest form, a sign, 17 digits, "." and "e-324", is 24 bytes.
  char* o = out;
  if (std::signbit(value)) *o++ = '-';
  if (value == 0.0) {
    std::memcpy(o, "0.0", 3);
    return o + 3;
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
      std::memcpy(o, digits + integer_digits, 16);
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
    // At most three digits, stored as up to eight bytes, well within the room.
    o = write_short_unsigned(static_cast<std::uint32_t>(exponent_negative ? -exponent : exponent),
                             o);
  }
  return o;
}

}  // namespace revori::protocol::detail
