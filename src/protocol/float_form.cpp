/*
 * Prints a double as text, settling non-finite values and zeros first. For the rest, the shortest
 * digits come as an integer with a power of ten, and the place of the leading digit picks plain or
 * exponent notation. A local buffer holds the digits so that zeros or a point can be put around
 * them.
 */
#include "protocol/float_form.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "protocol/digit_text.h"
#include "protocol/shortest_decimal.h"

namespace revori::protocol::detail {

char* write_float_form(double value, char* out) {
  if (!std::isfinite(value)) {
    std::memcpy(out, "null", 4);
    return out + 4;
  }
  char* o = out;
  // signbit also catches -0.0, which value < 0 would miss.
  if (std::signbit(value)) *o++ = '-';
  if (value == 0.0) {
    std::memcpy(o, "0.0", 3);
    return o + 3;
  }

  // Our own shortest digits instead of std::to_chars': std::to_chars costs 10.7 % more
  // instructions per reply (1 MB reply: 25.00 -> 27.68 per byte, bench/json/instructions.sh 1).
  const ShortestDecimal decimal = shortest_decimal(std::fabs(value));
  char digits[24];  // what write_unsigned may store
  const int count = static_cast<int>(write_unsigned(decimal.digits, digits) - digits);
  // The power of ten of the first digit: digits 1234 with exponent -2 give 1, for 12.34.
  const int exponent = decimal.exponent + count - 1;
  if (exponent >= -5 && exponent <= -1) {
    std::memcpy(o, "0.", 2);
    std::memset(o + 2, '0', static_cast<std::size_t>(-exponent - 1));
    // Steps over "0." and the zeros: for exponent -3 that is 2 + 2 = 4 characters.
    o += 1 - exponent;
    std::memcpy(o, digits, static_cast<std::size_t>(count));
    return o + count;
  }
  if (exponent >= 0 && exponent <= 15) {
    const int integer_digits = exponent + 1;
    // Zeros fill the places up to the point: digits 12 with exponent 3 become 1200.0.
    if (count <= integer_digits) {
      std::memcpy(o, digits, static_cast<std::size_t>(count));
      std::memset(o + count, '0', static_cast<std::size_t>(integer_digits - count));
      std::memcpy(o + integer_digits, ".0", 2);
      return o + integer_digits + 2;
    }
    std::memcpy(o, digits, static_cast<std::size_t>(integer_digits));
    o[integer_digits] = '.';
    std::memcpy(o + integer_digits + 1, digits + integer_digits,
                static_cast<std::size_t>(count - integer_digits));
    return o + count + 1;
  }
  *o++ = digits[0];
  if (count > 1) {
    *o++ = '.';
    std::memcpy(o, digits + 1, static_cast<std::size_t>(count - 1));
    o += count - 1;
  }
  *o++ = 'e';
  *o++ = exponent < 0 ? '-' : '+';
  // At most three digits, stored as up to eight bytes, within the room.
  return write_short_unsigned(static_cast<std::uint32_t>(exponent < 0 ? -exponent : exponent), o);
}

}  // namespace revori::protocol::detail
