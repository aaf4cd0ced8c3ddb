// The shortest decimal that reads back as a given double.
#pragma once

#include <cstdint>

namespace revori::protocol::detail {

// digits × 10^exponent, with no trailing zero in `digits` (1 to 17 digits).
struct ShortestDecimal {
  std::uint64_t digits;
  int exponent;
};

// For a finite `value` above zero: of the decimals that read back as `value` (rounding to the
// nearest double, ties to even), the one with the fewest significant digits, and of several
// such the one nearest to `value`, the even last digit when two are equally near. These are
// the digits of std::to_chars' shortest form.
ShortestDecimal shortest_decimal(double value);

}  // namespace revori::protocol::detail
