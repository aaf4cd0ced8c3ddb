#include "float_form.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace revori::protocol::detail {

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

  // to_chars' shortest scientific form has exactly the digits wanted, as "d.ddde-XX"; only the
  // layout differs.
  char scientific[48] = {};
  const char* end = std::to_chars(scientific, scientific + sizeof scientific, std::fabs(value),
                                  std::chars_format::scientific)
                        .ptr;
  // The exponent has a sign and two or three digits, so its mark is found from the end, and the
  // digits, all but the first after the ".", move with one copy of fixed size.
  const char* mark = end[-4] == 'e' ? end - 4 : end - 5;
  bool exponent_negative = mark[1] == '-';
  int exponent = (mark[2] - '0') * 10 + (mark[3] - '0');
  if (mark + 5 == end) exponent = exponent * 10 + (mark[4] - '0');
  if (exponent_negative) exponent = -exponent;
  std::size_t count = mark == scientific + 1 ? 1 : static_cast<std::size_t>(mark - scientific) - 1;
  // Past `count`, `digits` holds leftovers that the layouts below may copy but never keep.
  char digits[48];
  digits[0] = scientific[0];
  std::memcpy(digits + 1, scientific + 2, 40);

  if (exponent >= -5 && exponent <= -1) {
    std::memcpy(o, "0.00000", 8);
    o += 1 - exponent;
    std::memcpy(o, digits, 24);
    o += count;
  } else if (exponent >= 0 && exponent <= 15) {
    auto integer_digits = static_cast<std::size_t>(exponent) + 1;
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
    o = std::to_chars(o, o + 4, exponent_negative ? -exponent : exponent).ptr;
  }
  std::memcpy(out, text, kFloatFormRoom);
  return out + (o - text);
}

}  // namespace revori::protocol::detail
