// The text of a double as both writers print it.
#pragma once

namespace revori::protocol::detail {

// Room that write_float_form needs at `out`: the longest form, a sign, 17 digits, ".", "e-" and
// three digits, is 24 bytes, and the exponent's digits are stored as up to eight bytes.
inline constexpr int kFloatFormRoom = 32;

// Writes the finite `value` as the shortest digits that read back as it (the nearest such when
// several do), laid out by decimal exponent E: "0.000ddd" for E from -5 to -1, "ddd.0" or
// "dd.ddd" for E from 0 to 15, "d.ddde+X" / "de-X" otherwise; -0.0 as "-0.0". A non-finite value
// is written as null. Returns the end of what was written.
char* write_float_form(double value, char* out);

}  // namespace revori::protocol::detail
