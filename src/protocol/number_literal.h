// Reading one number literal of the reader's grammar and computing its value.
#pragma once

#include <cstddef>
#include <cstdint>

#include "protocol.h"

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
// significant digits.
NumberLiteral read_number_literal(const char* text, std::size_t size, std::size_t start);

}  // namespace revori::protocol::detail
