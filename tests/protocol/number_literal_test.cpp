// The reader's two ways through a number literal: read_plain_number_literal, tried first, and
// read_number_literal, which reads every literal. The exponent's grammar is written in both, so
// both read the same literals here and must agree wherever the short way takes one.
#include "protocol/number_literal.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <string_view>

namespace revori::protocol::detail {
namespace {

TEST(NumberLiteral, BothWaysAgreeOnExponentsAtAndAcrossTheShortWaysLimits) {
  struct Case {
    std::string_view literal;
    bool short_way;  // whether read_plain_number_literal takes it
  };
  const Case kCases[] = {
      // Signs and leading zeros in the exponent, up to the short way's four digits.
      {"1e0", true},
      {"1E+0", true},
      {"1e-0", true},
      {"-0e0", true},
      {"-0.0e-0000", true},
      {"2.5e0001", true},
      {"2.5e+0012", true},
      {"2.5E-0012", true},
      {"1e0308", true},
      {"7e-0308", true},
      {"123.456e-9999", true},
      // Five exponent digits, leading zeros or not: the long way only.
      {"2.5e00001", false},
      {"2.5e+00012", false},
      {"2.5e-00012", false},
      {"1e10000", false},
      {"0e99999999999", false},
      // At and past the range of a double: the short way leaves both to the long one.
      {"1.7976931348623157e308", true},
      {"1.8e308", false},
      {"1e309", false},
      {"1e9999", false},
      {"4.9e-324", true},
      {"2e-400", true},
      // Nineteen significant digits, the short way's most, and twenty.
      {"1234567890123456789e-5", true},
      {"-9999999999.999999999E+0019", true},
      {"12345678901234567890e-5", false},
      {"1234567890.1234567890e5", false},
      // Not an exponent: the short way decides nothing, the long way reports the error.
      {"1e", false},
      {"1e+", false},
      {"1e-x", false},
      {"01e5", false},
  };
  for (const Case& test : kCases) {
    SCOPED_TRACE(test.literal);
    const std::string text(test.literal);  // its NUL follows, as the reader's text has one
    NumberLiteral short_way{};
    const bool taken = read_plain_number_literal(text.c_str(), text.size(), 0, short_way);
    const NumberLiteral long_way = read_number_literal(text.c_str(), text.size(), 0);
    ASSERT_EQ(taken, test.short_way);
    if (!taken) continue;
    EXPECT_EQ(short_way.form, long_way.form);
    EXPECT_EQ(short_way.integer, long_way.integer);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(short_way.real),
              std::bit_cast<std::uint64_t>(long_way.real))
        << short_way.real << " and " << long_way.real;
    EXPECT_EQ(short_way.end, long_way.end);
  }
}

}  // namespace
}  // namespace revori::protocol::detail
