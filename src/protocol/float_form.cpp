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
  if (std::signbit(value)) *out++ = '-';
  if (value == 0.0) {
    std::memcpy(out, "0.0", 3);
    return out + 3;
  }
  // to_chars' shortest scientific form has exactly the digits wanted; only the layout differs.
  char scientific[32];
  char* end = std::to_chars(scientific, scientific + sizeof scientific, std::fabs(value),
                            std::chars_format::scientific)
                  .ptr;
  char digits[20];
  std::size_t count = 0;
  const char* p = scientific;
  for (; *p != 'e'; ++p) {
    if (*p != '.') digits[count++] = *p;
  }
  int exponent = 0;
  std::from_chars(p[1] == '+' ? p + 2 : p + 1, end, exponent);

  if (exponent >= -5 && exponent <= -1) {
    *out++ = '0';
    *out++ = '.';
    for (int i = 0; i < -exponent - 1; ++i) *out++ = '0';
    std::memcpy(out, digits, count);
    return out + count;
  }
  if (exponent >= 0 && exponent <= 15) {
    auto integer_digits = static_cast<std::size_t>(exponent) + 1;
    if (count <= integer_digits) {
      std::memcpy(out, digits, count);
      out += count;
      for (std::size_t i = count; i < integer_digits; ++i) *out++ = '0';
      std::memcpy(out, ".0", 2);
      return out + 2;
    }
    std::memcpy(out, digits, integer_digits);
    out += integer_digits;
    *out++ = '.';
    std::memcpy(out, digits + integer_digits, count - integer_digits);
    return out + (count - integer_digits);
  }
  *out++ = digits[0];
  if (count > 1) {
    *out++ = '.';
    std::memcpy(out, digits + 1, count - 1);
    out += count - 1;
  }
  *out++ = 'e';
  *out++ = exponent < 0 ? '-' : '+';
  return std::to_chars(out, out + 4, exponent < 0 ? -exponent : exponent).ptr;
}

}  // namespace revori::protocol::detail
