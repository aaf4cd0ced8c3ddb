// The reader's conversion of a decimal literal to a double. It is deliberately not a correctly
// rounded conversion: a literal's value is whatever these few fixed steps give, the same on
// every machine, and the tests pin those values.
#pragma once

#include <cstdint>
#include <optional>

namespace revori::protocol::detail {

// `significand` × 10^`exponent`: the significand rounded to the nearest double, then multiplied
// or divided by the double nearest to the power of ten (repeatedly by 1e308 while the exponent
// is below -308). Zero for a zero significand whatever the exponent; nothing when the exponent
// is above 308 or the product is infinite.
std::optional<double> scale_decimal(std::uint64_t significand, std::int32_t exponent);

}  // namespace revori::protocol::detail
