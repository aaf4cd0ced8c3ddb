#include "protocol/number_literal.h"

#include <algorithm>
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

// One literal, part by part: the sign, the integer part, the fraction, the exponent. Each part
// leaves p_ on the byte after it, which the next part looks at.
class LiteralReader {
 public:
  LiteralReader(const char* text, std::size_t size, std::size_t start)
      : text_(text), size_(size), p_(start), negative_(text[start] == '-') {}

  NumberLiteral read();

 private:
  bool digit_follows();
  bool read_integer_part();
  void keep_fitting_digits(const char* digits, std::size_t count);
  void read_fraction();
  bool read_exponent();
  bool accumulate(char digit);
  NumberLiteral value() const;
  bool fail(ReadErrorCode code, std::size_t position) {
    error_ = error(code, position);
    return false;
  }

  const char* text_;
  std::size_t size_;
  std::size_t p_;
  bool negative_;
  bool integral_ = true;  // no fraction and no exponent
  // The significant digits, as many as 64 bits hold; each integer digit dropped after them
  // raises the exponent by one, each fraction digit taken lowers it by one.
  std::uint64_t significand_ = 0;
  std::int64_t exponent_ = 0;
  bool truncated_ = false;  // a digit did not fit; no later one is taken
  std::int64_t explicit_exponent_ = 0;
  bool exponent_overflow_ = false;  // its digits went past 32 bits where that makes the value zero
  NumberLiteral error_{};
};

NumberLiteral LiteralReader::read() {
  if (negative_) {
    ++p_;
    if (!digit_follows()) return error_;
  }
  if (!read_integer_part()) return error_;
  if (text_[p_] == '.') {
    integral_ = false;
    ++p_;
    if (!digit_follows()) return error_;
    read_fraction();
  }
  if (text_[p_] == 'e' || text_[p_] == 'E') {
    integral_ = false;
    if (!read_exponent()) return error_;
  }
  return value();
}

// A digit must stand at p_ (after "-", ".", or the exponent mark and its sign).
bool LiteralReader::digit_follows() {
  if (p_ == size_) return fail(ReadErrorCode::kEofWhileParsingValue, size_);
  if (!is_decimal_digit(text_[p_])) return fail(ReadErrorCode::kInvalidNumber, p_ + 1);
  return true;
}

// "0" alone, or digits that begin with 1 to 9.
bool LiteralReader::read_integer_part() {
  if (text_[p_] == '0') {
    ++p_;
    if (is_decimal_digit(text_[p_])) return fail(ReadErrorCode::kInvalidNumber, p_ + 1);
    return true;
  }
  // A word of eight digits at a time, as the short way reads them: quicker where the digits are
  // many, as in the integers of 20 digits that replies hold.
  const std::size_t first = p_;
  p_ = read_digits(text_, size_, p_, significand_);
  const std::size_t count = p_ - first;
  if (count > 19) keep_fitting_digits(text_ + first, count);
  return true;
}

// read_digits let the significand of these `count` digits, more than 19, wrap past 2^64. The
// first 19 always fit, the 20th only sometimes, and every digit after the last that fits is
// dropped for a power of ten.
void LiteralReader::keep_fitting_digits(const char* digits, std::size_t count) {
  significand_ = nineteen_digits(digits);
  const std::size_t kept = accumulate(digits[19]) ? 20 : 19;
  exponent_ = static_cast<std::int64_t>(count - kept);
  truncated_ = count > kept;
}

void LiteralReader::read_fraction() {
  for (; is_decimal_digit(text_[p_]); ++p_) {
    if (accumulate(text_[p_])) --exponent_;
  }
}

// The exponent mark at p_, an optional sign and at least one digit, read as a signed 32-bit
// number. Past that range the value is zero when the exponent is negative or the significand
// zero, and otherwise out of range at the first digit that does not fit.
bool LiteralReader::read_exponent() {
  ++p_;
  const bool negative = text_[p_] == '-';
  if (text_[p_] == '+' || text_[p_] == '-') ++p_;
  if (!digit_follows()) return false;
  for (; is_decimal_digit(text_[p_]); ++p_) {
    if (exponent_overflow_) continue;
    explicit_exponent_ = explicit_exponent_ * 10 + (text_[p_] - '0');
    if (explicit_exponent_ > std::numeric_limits<std::int32_t>::max()) {
      if (!negative && significand_ != 0) return fail(ReadErrorCode::kNumberOutOfRange, p_ + 1);
      exponent_overflow_ = true;
    }
  }
  if (negative) explicit_exponent_ = -explicit_exponent_;
  return true;
}

// Takes `digit` into the significand when significand × 10 + digit fits in 64 bits, which the
// overflow flags tell without a division; once a digit does not fit, no later one is taken.
bool LiteralReader::accumulate(char digit) {
  std::uint64_t next;
  if (!truncated_ && !__builtin_mul_overflow(significand_, 10, &next) &&
      !__builtin_add_overflow(next, static_cast<std::uint64_t>(digit - '0'), &next)) {
    significand_ = next;
    return true;
  }
  truncated_ = true;
  return false;
}

NumberLiteral LiteralReader::value() const {
  if (integral_ && !truncated_) {
    if (!negative_) return integer_literal(false, significand_, p_);
    if (significand_ != 0 && significand_ <= std::uint64_t{1} << 63) {
      return integer_literal(true, significand_, p_);
    }
  }
  // Fractions, exponents, -0 and integers beyond the integer forms are doubles.
  if (exponent_overflow_) return real_literal(negative_ ? -0.0 : 0.0, p_);
  const std::int64_t exponent = std::clamp<std::int64_t>(exponent_ + explicit_exponent_,
                                                         std::numeric_limits<std::int32_t>::min(),
                                                         std::numeric_limits<std::int32_t>::max());
  const std::optional<double> value =
      scale_decimal(significand_, static_cast<std::int32_t>(exponent));
  if (!value) return error(ReadErrorCode::kNumberOutOfRange, p_);
  return real_literal(negative_ ? -*value : *value, p_);
}

}  // namespace

NumberLiteral read_number_literal(const char* text, std::size_t size, std::size_t start) {
  return LiteralReader(text, size, start).read();
}

}  // namespace revori::protocol::detail
