// Reading one number literal of the reader's grammar and computing its value.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "protocol/byte_scan.h"
#include "protocol/decimal.h"
#include "protocol/digit_text.h"
#include "protocol/protocol.h"

namespace revori::protocol::detail {

struct NumberLiteral {
  enum class Form : std::uint8_t { kUnsigned, kNegative, kDouble, kError };
  Form form;
  std::uint64_t integer;  // kUnsigned: the value; kNegative: its magnitude, 1 to 2^63
  double real;            // kDouble: the value, finite
  std::size_t end;        // the index just past the literal
  ReadErrorCode error;    // kError: the error, at byte offset `end`
};

// Reads the literal that begins at `start` with "-" or a digit in `text`, which holds `size`
// bytes followed by a NUL. Integer literals that fit are integers (-0 is the double -0.0);
// every other literal is converted by scale_decimal after accumulating at most 19 or 20
// significant digits. Gives the same as read_plain_number_literal wherever that succeeds, which
// is the faster way to try first.
NumberLiteral read_number_literal(const char* text, std::size_t size, std::size_t start);

constexpr bool is_decimal_digit(char c) { return c >= '0' && c <= '9'; }

inline constexpr std::uint64_t kDigitLanes = 0x0101010101010101ULL;
// Added to a byte, lifts every byte above '9' to 0x80 or more, and no byte up to '9': 0x46.
inline constexpr std::uint64_t kAboveNineLift = 0x80 - ('9' + 1);

// The number whose eight decimal digits are `lanes` (0 to 9 each), the first in the least
// significant lane: neighbouring lanes are joined into 0-99, then 0-9999, then the whole.
constexpr std::uint64_t eight_digits(std::uint64_t lanes) {
  std::uint64_t pairs = (lanes * 10 + (lanes >> 8)) & 0x00FF00FF00FF00FFULL;
  std::uint64_t quads = (pairs * 100 + (pairs >> 16)) & 0x0000FFFF0000FFFFULL;
  return (quads & 0xFFFF) * 10000 + (quads >> 32);
}

inline NumberLiteral integer_literal(bool negative, std::uint64_t magnitude, std::size_t end) {
  return {negative ? NumberLiteral::Form::kNegative : NumberLiteral::Form::kUnsigned,
          magnitude,
          0.0,
          end,
          {}};
}

inline NumberLiteral real_literal(double value, std::size_t end) {
  return {NumberLiteral::Form::kDouble, 0, value, end, {}};
}

// Appends the digits at `p` to `significand`; returns the index past them. A word of eight
// bytes is looked at once: all digits are taken together, and so are the digits before the
// first byte that is not one, as the number of eight digits with leading zeros that they end.
// The significand wraps past 2^64, which callers rule out by counting digits. Taking the digits
// one by one instead costs 3.2 % more instructions per reply (1 MB reply: 24.86 -> 25.64 per
// byte, bench/json/instructions.sh 1).
inline std::size_t read_digits(const char* text, std::size_t size, std::size_t p,
                               std::uint64_t& significand) {
  while (p + 8 <= size) {
    const std::uint64_t word = load_word(text + p);
    const std::uint64_t lanes = word - kDigitLanes * '0';
    // A lane below '0' sets its high bit in `lanes`, one above '9' in the sum; digit lanes set
    // neither and lend nothing to the next lane, so the lowest flagged lane is the first
    // byte that is not a digit.
    const std::uint64_t others =
        (lanes | (word + kDigitLanes * kAboveNineLift)) & (kDigitLanes * 0x80);
    if (others == 0) {
      significand = significand * 100000000 + eight_digits(lanes);
      p += 8;
      continue;
    }
    const auto count = static_cast<unsigned>(std::countr_zero(others)) / 8;
    if (count == 0) return p;
    const std::uint64_t value = eight_digits(lanes << (64 - 8 * count));
    significand = significand * kIntegerPowersOfTen[count] + value;
    return p + count;
  }
  while (is_decimal_digit(text[p])) {
    significand = significand * 10 + static_cast<std::uint64_t>(text[p] - '0');
    ++p;
  }
  return p;
}

// The common literals in short: at most 19 digits (so none is dropped), no leading zero, and
// an exponent of at most four digits. Returns false, having decided nothing, for any other
// literal, errors included. Reading every literal the full way instead costs 7.3 % more
// instructions per reply (1 MB reply: 24.86 -> 26.67 per byte, bench/json/instructions.sh 1).
inline bool read_plain_number_literal(const char* text, std::size_t size, std::size_t start,
                                      NumberLiteral& literal) {
  bool negative = text[start] == '-';
  std::size_t first = start + (negative ? 1 : 0);
  std::size_t p = first;
  std::uint64_t significand = 0;
  p = read_digits(text, size, p, significand);
  std::size_t digits = p - first;
  if (digits == 0 || (text[first] == '0' && digits > 1)) return false;

  std::int32_t exponent = 0;
  bool integral = true;
  if (text[p] == '.') {
    integral = false;
    std::size_t fraction = ++p;
    p = read_digits(text, size, p, significand);
    if (p == fraction) return false;
    digits += p - fraction;
    exponent = -static_cast<std::int32_t>(p - fraction);
  }
  if (digits > 19) return false;
  if (text[p] == 'e' || text[p] == 'E') {
    integral = false;
    ++p;
    bool exponent_negative = text[p] == '-';
    if (text[p] == '+' || text[p] == '-') ++p;
    std::size_t exponent_first = p;
    std::int32_t explicit_exponent = 0;
    while (is_decimal_digit(text[p]) && p - exponent_first < 4) {
      explicit_exponent = explicit_exponent * 10 + (text[p] - '0');
      ++p;
    }
    if (p == exponent_first || is_decimal_digit(text[p])) return false;
    exponent += exponent_negative ? -explicit_exponent : explicit_exponent;
  }

  if (integral) {
    if (!negative) {
      literal = integer_literal(false, significand, p);
      return true;
    }
    if (significand == 0 || significand > std::uint64_t{1} << 63) return false;
    literal = integer_literal(true, significand, p);
    return true;
  }
  std::optional<double> value = scale_decimal(significand, exponent);
  if (!value) return false;
  literal = real_literal(negative ? -*value : *value, p);
  return true;
}

}  // namespace revori::protocol::detail
