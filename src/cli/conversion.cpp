#include "cli/conversion.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "base/utf8.h"

namespace revori::cli::detail {
namespace {

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

constexpr bool equals_ignoring_case(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c =
        text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
    if (c != lower[i]) return false;
  }
  return true;
}

Conversion convert_unsigned(std::string_view word) {
  if (word.empty()) return {std::uint64_t{0}, ConversionError::kEmptyInteger};
  if (word == "+" || word == "-") return {std::uint64_t{0}, ConversionError::kInvalidDigit};
  if (word.front() == '+') word.remove_prefix(1);
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t value = 0;
  // Left to right, so whichever of a non-digit and an overflowing digit comes first decides.
  for (const char c : word) {
    if (!is_digit(c)) return {std::uint64_t{0}, ConversionError::kInvalidDigit};
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (kMax - digit) / 10) return {std::uint64_t{0}, ConversionError::kTooLarge};
    value = value * 10 + digit;
  }
  return {value};
}

// digits [ "." digits ] with at least one digit, then [ ("e"|"E") ["+"|"-"] digits ].
constexpr bool is_decimal_literal(std::string_view text) {
  std::size_t i = 0;
  std::size_t digits = 0;
  while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i == text.size()) return true;
  if (text[i] != 'e' && text[i] != 'E') return false;
  ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  const std::size_t exponent_start = i;
  while (i < text.size() && is_digit(text[i])) ++i;
  return i > exponent_start && i == text.size();
}

Conversion convert_float(std::string_view word) {
  if (word.empty()) return {0.0f, ConversionError::kEmptyFloat};
  const bool negative = word.front() == '-';
  std::string_view body = word;
  if (word.front() == '+' || word.front() == '-') body.remove_prefix(1);

  if (equals_ignoring_case(body, "inf") || equals_ignoring_case(body, "infinity")) {
    const float infinity = std::numeric_limits<float>::infinity();
    return {negative ? -infinity : infinity};
  }
  if (equals_ignoring_case(body, "nan")) {
    return {std::copysign(std::numeric_limits<float>::quiet_NaN(), negative ? -1.0f : 1.0f)};
  }
  if (!is_decimal_literal(body)) return {0.0f, ConversionError::kInvalidFloat};

  // The grammar is checked above, so strtof sees only plain decimal text. It rounds correctly,
  // ties to even, and gives an infinity or a zero with the sign when the value is out of range;
  // the process never changes its "C" locale, so the decimal point is ".".
  const std::string terminated(word);
  return {std::strtof(terminated.c_str(), nullptr)};
}

}  // namespace

Conversion convert(std::string_view word, ValueType type) {
  if (!utf8::is_valid(word)) return {std::string_view{}, ConversionError::kNonUtf8};
  switch (type) {
    case ValueType::kText:
      return {word};
    case ValueType::kUnsigned64:
      return convert_unsigned(word);
    case ValueType::kFloat32:
      return convert_float(word);
  }
  return {word};
}

std::string_view reason_text(ConversionError error) {
  switch (error) {
    case ConversionError::kEmptyInteger:
      return "cannot parse integer from empty string";
    case ConversionError::kInvalidDigit:
      return "invalid digit found in string";
    case ConversionError::kTooLarge:
      return "number too large to fit in target type";
    case ConversionError::kEmptyFloat:
      return "cannot parse float from empty string";
    case ConversionError::kInvalidFloat:
      return "invalid float literal";
    case ConversionError::kNone:
    case ConversionError::kNonUtf8:
      break;
  }
  return {};
}

}  // namespace revori::cli::detail
