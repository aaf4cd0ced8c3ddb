// UTF-8 over raw argument bytes, which need not be valid.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace revori::cli::detail {

inline constexpr char32_t kReplacementCharacter = U'\uFFFD';

struct DecodedScalar {
  char32_t value;      // kReplacementCharacter for an invalid sequence
  std::size_t length;  // bytes consumed, at least 1
  bool valid;
};

// Decodes the scalar value starting at text[position] (position < text.size()). An invalid
// sequence consumes its maximal subpart: the longest prefix that could begin a valid sequence,
// or one byte.
DecodedScalar decode_scalar(std::string_view text, std::size_t position);

bool is_valid_utf8(std::string_view text);

// The text with every invalid sequence replaced by U+FFFD.
std::string to_utf8_lossy(std::string_view text);

// The number of scalar values, counting each invalid sequence as one.
std::size_t scalar_count(std::string_view text);

void append_utf8(std::string& out, char32_t scalar);

}  // namespace revori::cli::detail
