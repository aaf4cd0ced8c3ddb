#include "protocol/number_literal.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>

#include "protocol/decimal.h"

namespace revori::protocol::detail {

namespace {

NumberLiteral error(ReadErrorCode code, std::size_t position) {
  return {NumberLiteral::Form::kError, 0, 0.0, position, code};
}

// The number of the 19 decimal digits at `digits`.
std::uint64_t nineteen_digits(const char* digits) {
  std::uint64_t value = 0;
  for (int i = 0; i < 19; ++i) value = value * 10 + static_cast<std::uint64_t>(digits[i] - '0');
  return value;
}

}  // namespace

NumberLiteral read_number_literal(const char* text, std::size_t size, std::size_t start) {
  std::size_t p = start;
  bool negative = text[p] == '-';
  if (negative) {
    ++p;
    if (p == size) return error(ReadErrorCode::kEofWhileParsingValue, size);
    if (!is_decimal_digit(text[p])) return error(ReadErrorCode::kInvalidNumber, p + 1);
  }

  std::uint64_t significand = 0;
  bool truncated = false;     // a digit did not fit; no more are accumulated
  std::int64_t exponent = 0;  // from dropped integer digits and accumulated fraction digits
  auto accumulate = [&](char c) {
    auto digit = static_cast<std::uint64_t>(c - '0');
    // Whether significand * 10 + digit fits, told by the overflow flags rather than a division.
    std::uint64_t next;
    if (!truncated && !__builtin_mul_overflow(significand, 10, &next) &&
        !__builtin_add_overflow(next, digit, &next)) {
      significand = next;
      return true;
    }
    truncated = true;
    return false;
  };

  if (text[p] == '0') {
    ++p;
    if (is_decimal_digit(text[p])) return error(ReadErrorCode::kInvalidNumber, p + 1);
  } else {
    // Digit by digit this is what accumulate would make of the integer digits; the words are
    // quicker where the digits are many, as in the integers of 20 digits that replies hold.
    const std::size_t first = p;
    p = read_digits(text, size, p, significand);
    const std::size_t count = p - first;
    if (count > 19) {
      // The significand wrapped: the first 19 digits always fit, the 20th only sometimes, and
      // every digit after the first that does not fit is dropped for a power of ten.
      significand = nineteen_digits(text + first);
      const auto twentieth = static_cast<std::uint64_t>(text[first + 19] - '0');
      std::uint64_t next;
      if (!__builtin_mul_overflow(significand, 10, &next) &&
          !__builtin_add_overflow(next, twentieth, &next)) {
        significand = next;
        exponent = static_cast<std::int64_t>(count - 20);
        truncated = count > 20;
      } else {
        exponent = static_cast<std::int64_t>(count - 19);
        truncated = true;
      }
    }
  }

  bool integral = true;
  if (text[p] == '.') {
    integral = false;
    ++p;
    if (p == size) return error(ReadErrorCode::kEofWhileParsingValue, size);
    if (!is_decimal_digit(text[p])) return error(ReadErrorCode::kInvalidNumber, p + 1);
    for (; is_decimal_digit(text[p]); ++p) {
      if (accumulate(text[p])) --exponent;
    }
  }

  std::int64_t explicit_exponent = 0;
  bool exponent_overflow = false;
  if (text[p] == 'e' || text[p] == 'E') {
    integral = false;
    ++p;
    bool exponent_negative = text[p] == '-';
    if (text[p] == '+' || text[p] == '-') ++p;
    if (p == size) return error(ReadErrorCode::kEofWhileParsingValue, size);
    if (!is_decimal_digit(text[p])) return error(ReadErrorCode::kInvalidNumber, p + 1);
    for (; is_decimal_digit(text[p]); ++p) {
      if (exponent_overflow) continue;
      explicit_exponent = explicit_exponent * 10 + (text[p] - '0');
      if (explicit_exponent > std::numeric_limits<std::int32_t>::max()) {
        if (!exponent_negative && significand != 0) {
          return error(ReadErrorCode::kNumberOutOfRange, p + 1);
        }
        exponent_overflow = true;
      }
    }
    if (exponent_negative) explicit_exponent = -explicit_exponent;
  }

  if (integral && !truncated) {
    if (!negative) return integer_literal(false, significand, p);
    if (significand != 0 && significand <= std::uint64_t{1} << 63) {
      return integer_literal(true, significand, p);
    }
  }

  double value = 0.0;
  if (!exponent_overflow) {
    std::int64_t total = exponent + explicit_exponent;
    constexpr std::int64_t kLow = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t kHigh = std::numeric_limits<std::int32_t>::max();
    total = total < kLow ? kLow : (total > kHigh ? kHigh : total);
    std::optional<double> scaled = scale_decimal(significand, static_cast<std::int32_t>(total));
    if (!scaled) return error(ReadErrorCode::kNumberOutOfRange, p);
    value = *scaled;
  }
  return real_literal(negative ? -value : value, p);
}

}  // namespace revori::protocol::detail
