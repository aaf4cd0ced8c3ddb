// The shortest decimal of a double, chosen among four candidates.
//
// A positive double is c × 2^q. The decimals that read back as it fill its rounding interval,
// from halfway to the double below to halfway to the double above (the double below a power of
// two is only half as far as the one above), both ends included when c is even, as a halfway
// value reads back as the double with the even c. Scaled by 10^-k, with k chosen so that the
// interval's width is at least 1 and below 10, the interval holds at least one integer and at
// most one multiple of ten. A multiple of ten in it has a digit fewer than any other integer
// in it, so it is the answer; failing one, the answer is the nearer to the scaled value v' of
// floor(v') and floor(v') + 1, the only integers that can be nearest to v'.
//
// The scaled value and ends are kept in quarters, so that all three are whole multiples of
// 2^q × 10^-k, and are computed as products with g, a 126-bit overestimate of 10^-k. Such a
// product is whole only when the true one is: a true product that is not whole lies farther
// from every integer than the overestimate can move it, which is what makes 126 bits enough
// for doubles. So a product whose fraction is no more than the overestimate can add is the
// whole number it stands for, and any other has its lowest bit set as the mark of a fraction;
// compared with the multiples of four the candidates become, the mark decides as the fraction
// would.
#include "protocol/shortest_decimal.h"

#include <bit>
#include <cstdint>

#if !defined(__SIZEOF_INT128__)
#error "shortest_decimal.cpp needs a 128-bit integer type"
#endif

namespace revori::protocol::detail {
namespace {

__extension__ typedef unsigned __int128 Uint128;

// floor(e × log2(10)), floor(q × log10(2)) and floor(log10(3/4 × 2^q)) for the exponents of
// doubles; the table below checks the first at compile time, the tests the other two.
constexpr int floor_log2_pow10(int e) { return (e * 1741647) >> 19; }
constexpr int floor_log10_pow2(int q) {
  return static_cast<int>((std::int64_t{q} * 1292913986) >> 32);
}
constexpr int floor_log10_three_quarters_pow2(int q) {
  return static_cast<int>((std::int64_t{q} * 1292913986 - 536607788) >> 32);
}

// -k runs from -292 (for the largest doubles) to 324 (for the smallest).
constexpr int kLeastPower = -292;
constexpr int kGreatestPower = 324;

// g = floor(10^e × 2^(125 - floor(log2(10^e)))) + 1: the power's leading 126 bits, plus one so
// that it is never below the power (not even when the power is exact in 126 bits).
struct Power {
  std::uint64_t high;
  std::uint64_t low;
};

// Unsigned integers of up to 36 × 32 bits for building the table, the least significant limb
// first.
constexpr int kLimbs = 36;
struct Big {
  std::uint32_t limb[kLimbs];
};

constexpr int bit_length(const Big& n) {
  for (int i = kLimbs - 1; i >= 0; --i) {
    if (n.limb[i] != 0) return 32 * i + static_cast<int>(std::bit_width(n.limb[i]));
  }
  return 0;
}

constexpr void multiply_by_ten(Big& n) {
  std::uint64_t carry = 0;
  for (std::uint32_t& limb : n.limb) {
    const std::uint64_t product = std::uint64_t{limb} * 10 + carry;
    limb = static_cast<std::uint32_t>(product);
    carry = product >> 32;
  }
}

constexpr void divide_by_ten(Big& n) {
  std::uint64_t remainder = 0;
  for (int i = kLimbs - 1; i >= 0; --i) {
    const std::uint64_t dividend = remainder << 32 | n.limb[i];
    n.limb[i] = static_cast<std::uint32_t>(dividend / 10);
    remainder = dividend % 10;
  }
}

constexpr Power leading_bits_plus_one(const Big& n) {
  const int shift = bit_length(n) - 126;
  Uint128 bits = 0;
  if (shift <= 0) {
    for (int i = 3; i >= 0; --i) bits = bits << 32 | n.limb[i];
    bits <<= -shift;
  } else {
    const int word = shift / 32;
    const int offset = shift % 32;
    for (int i = 3; i >= 0; --i) {
      const std::uint64_t pair = std::uint64_t{n.limb[word + i + 1]} << 32 | n.limb[word + i];
      bits = bits << 32 | static_cast<std::uint32_t>(pair >> offset);
    }
  }
  bits += 1;
  return {static_cast<std::uint64_t>(bits >> 64), static_cast<std::uint64_t>(bits)};
}

constexpr auto kPowers = [] {
  struct Table {
    Power power[kGreatestPower - kLeastPower + 1];
    bool logs_agree;  // floor_log2_pow10 is right for every power in the table
  } table{};
  table.logs_agree = true;
  Big power{};
  power.limb[0] = 1;
  for (int e = 0; e <= kGreatestPower; ++e) {
    if (e > 0) multiply_by_ten(power);
    table.power[e - kLeastPower] = leading_bits_plus_one(power);
    if (bit_length(power) - 1 != floor_log2_pow10(e)) table.logs_agree = false;
  }
  // floor(2^1100 / 10^m), dividing by ten again for each m: the floor of a floor's quotient is
  // the floor of the whole quotient. 2^1100 leaves more than 126 bits for the smallest power.
  constexpr int kScale = 1100;
  Big quotient{};
  quotient.limb[kScale / 32] = std::uint32_t{1} << (kScale % 32);
  for (int e = -1; e >= kLeastPower; --e) {
    divide_by_ten(quotient);
    table.power[e - kLeastPower] = leading_bits_plus_one(quotient);
    if (bit_length(quotient) - 1 - kScale != floor_log2_pow10(e)) table.logs_agree = false;
  }
  return table;
}();
static_assert(kPowers.logs_agree);

// floor(g × scaled / 2^127), with the lowest bit set when the true product (with 10^e in
// place of g) is not whole: g exceeds the power by less than one, so the product exceeds the
// true one by less than `scaled`.
std::uint64_t product_with_mark(const Power& g, std::uint64_t scaled) {
  const Uint128 low = Uint128{g.low} * scaled;
  const Uint128 upper = Uint128{g.high} * scaled + (low >> 64);  // the product / 2^64
  const auto whole = static_cast<std::uint64_t>(upper >> 63);
  const std::uint64_t fraction_high =
      static_cast<std::uint64_t>(upper) & ~(~std::uint64_t{0} << 63);
  const bool fractional = fraction_high != 0 || static_cast<std::uint64_t>(low) > scaled;
  return whole | static_cast<std::uint64_t>(fractional);
}

// `digits` × 10^`exponent` without the trailing zeros of `digits`, a multiple of ten below
// 10^17.
ShortestDecimal without_trailing_zeros(std::uint64_t digits, int exponent) {
  digits /= 10;
  ++exponent;
  if (digits % 100000000 == 0) {
    digits /= 100000000;
    exponent += 8;
  }
  if (digits % 10000 == 0) {
    digits /= 10000;
    exponent += 4;
  }
  if (digits % 100 == 0) {
    digits /= 100;
    exponent += 2;
  }
  if (digits % 10 == 0) {
    digits /= 10;
    exponent += 1;
  }
  return {digits, exponent};
}

}  // namespace

ShortestDecimal shortest_decimal(double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const auto biased_exponent = static_cast<int>(bits >> 52);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  const std::uint64_t c = biased_exponent == 0 ? fraction : fraction | std::uint64_t{1} << 52;
  const int q = biased_exponent == 0 ? -1074 : biased_exponent - 1075;

  const bool closer_below = fraction == 0 && biased_exponent > 1;
  const std::uint64_t middle = c << 2;
  const std::uint64_t lower = closer_below ? middle - 1 : middle - 2;
  const std::uint64_t upper = middle + 2;
  const int k = closer_below ? floor_log10_three_quarters_pow2(q) : floor_log10_pow2(q);
  // Shifted by h, the quarters meet g's scale: the products below are then the quarters of
  // v × 10^-k, and h is 2 to 5, which keeps them within 64 bits.
  const int h = q + floor_log2_pow10(-k) + 2;
  const Power& g = kPowers.power[-k - kLeastPower];
  const std::uint64_t scaled_middle = product_with_mark(g, middle << h);
  const std::uint64_t scaled_lower = product_with_mark(g, lower << h);
  const std::uint64_t scaled_upper = product_with_mark(g, upper << h);
  // With an odd c the ends are left out: one more than the end must still be in.
  const std::uint64_t open = c & 1;

  const std::uint64_t floor = scaled_middle >> 2;
  const std::uint64_t ten_below = floor / 10 * 10;
  const std::uint64_t ten_above = ten_below + 10;
  const bool ten_below_in = scaled_lower + open <= ten_below << 2;
  const bool ten_above_in = (ten_above << 2) + open <= scaled_upper;
  if (ten_below_in != ten_above_in) {
    return without_trailing_zeros(ten_below_in ? ten_below : ten_above, k);
  }

  const std::uint64_t ceiling = floor + 1;
  const bool floor_in = scaled_lower + open <= floor << 2;
  const bool ceiling_in = (ceiling << 2) + open <= scaled_upper;
  if (floor_in != ceiling_in) return {floor_in ? floor : ceiling, k};
  // Both are in: the nearer, or the even one when v' lies halfway, which only a whole
  // scaled_middle can tell.
  const auto above_half = static_cast<std::int64_t>(scaled_middle - ((floor << 2) + 2));
  const bool take_floor = above_half < 0 || (above_half == 0 && floor % 2 == 0);
  return {take_floor ? floor : ceiling, k};
}

}  // namespace revori::protocol::detail
