#include "protocol/shortest_decimal.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace revori::protocol::detail {
namespace {

// A decimal as "digits e exponent" of its scientific form, so that a failure shows both.
std::string scientific(std::string digits, int exponent) {
  return digits + " e" + std::to_string(exponent + static_cast<int>(digits.size()) - 1);
}

std::string ours(double value) {
  const ShortestDecimal decimal = shortest_decimal(value);
  return scientific(std::to_string(decimal.digits), decimal.exponent);
}

// std::to_chars' shortest scientific form, "d.ddde+XX", taken apart the same way.
std::string library(double value) {
  char text[64];
  char* end = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific).ptr;
  const std::string form(text, static_cast<std::size_t>(end - text));
  const std::size_t mark = form.find('e');
  std::string digits = form.substr(0, mark);
  if (digits.size() > 1) digits.erase(1, 1);  // the point
  const int exponent = std::stoi(form.substr(mark + 1)) - static_cast<int>(digits.size()) + 1;
  return scientific(digits, exponent);
}

double from_bits(std::uint64_t bits) { return std::bit_cast<double>(bits); }

// The doubles where the rounding interval or the scale changes: every power of two (whose
// lower neighbour is nearer) and every power of ten, each with its two neighbours, the
// smallest subnormals, the largest ones with the smallest normals, and the largest doubles.
std::vector<double> edge_cases() {
  std::vector<double> values;
  const auto with_neighbours = [&](double value) {
    for (double near : {std::nextafter(value, 0.0), value, std::nextafter(value, HUGE_VAL)}) {
      if (near > 0 && std::isfinite(near)) values.push_back(near);
    }
  };
  for (int exponent = -1074; exponent <= 1023; ++exponent) {
    with_neighbours(std::ldexp(1.0, exponent));
  }
  for (int exponent = -323; exponent <= 308; ++exponent) {
    with_neighbours(std::strtod(("1e" + std::to_string(exponent)).c_str(), nullptr));
  }
  for (std::uint64_t bits = 1; bits <= 20000; ++bits) values.push_back(from_bits(bits));
  const std::uint64_t largest_subnormal = (std::uint64_t{1} << 52) - 1;
  for (std::uint64_t bits = largest_subnormal - 1000; bits <= largest_subnormal + 1000; ++bits) {
    values.push_back(from_bits(bits));
  }
  const auto largest = std::bit_cast<std::uint64_t>(std::numeric_limits<double>::max());
  for (std::uint64_t bits = largest - 1000; bits <= largest; ++bits) {
    values.push_back(from_bits(bits));
  }
  // Short decimals, whose digits come from the multiple of ten, and whole numbers.
  for (int i = 1; i <= 20000; ++i) {
    values.push_back(i);
    values.push_back(i / 1000.0);
    values.push_back(i * 1e-300);
    values.push_back(i * 1e300);
  }
  return values;
}

TEST(ShortestDecimal, MatchesToCharsOnTheEdges) {
  int failures = 0;
  for (double value : edge_cases()) {
    if (ours(value) != library(value) && ++failures <= 20) {
      ADD_FAILURE() << std::bit_cast<std::uint64_t>(value) << ": " << ours(value)
                    << " != " << library(value);
    }
  }
  EXPECT_EQ(failures, 0);
}

TEST(ShortestDecimal, MatchesToCharsOnRandomDoubles) {
  std::mt19937_64 random(20261216);
  int failures = 0;
  for (int i = 0; i < 2000000; ++i) {
    // Every finite positive bit pattern is as likely as another: all exponents alike.
    const double value = from_bits(random() & 0x7FFFFFFFFFFFFFFF);
    if (!std::isfinite(value) || value == 0) continue;
    if (ours(value) != library(value) && ++failures <= 20) {
      ADD_FAILURE() << std::bit_cast<std::uint64_t>(value) << ": " << ours(value)
                    << " != " << library(value);
    }
  }
  EXPECT_EQ(failures, 0);
}

}  // namespace
}  // namespace revori::protocol::detail
