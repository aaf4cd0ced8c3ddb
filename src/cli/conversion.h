// Turning an argument word into a value of its argument's type.
#pragma once

#include <cstdint>
#include <string_view>

#include "cli/cli.h"

namespace revori::cli::detail {

enum class ConversionError : std::uint8_t {
  kNone,
  kNonUtf8,  // reported as its own kind, so it has no reason text
  kEmptyInteger,
  kInvalidDigit,
  kTooLarge,
  kEmptyFloat,
  kInvalidFloat,
};

struct Conversion {
  ArgumentValue value;
  ConversionError error = ConversionError::kNone;
};

// Converts the word as typed. Text keeps the word's bytes (it views `word`); numbers follow the
// decimal grammars of revori's arguments; a float out of range becomes an infinity or a zero
// with its sign rather than an error.
Conversion convert(std::string_view word, ValueType type);

// The reason a failed conversion gives in its report; empty for kNone and kNonUtf8.
std::string_view reason_text(ConversionError error);

}  // namespace revori::cli::detail
