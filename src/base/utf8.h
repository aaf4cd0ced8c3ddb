// The UTF-8 rules, written once for revori, kiv-sim, the tools and the tests.
//
// Well-formed UTF-8 has no overlong forms, no surrogates (U+D800-U+DFFF) and nothing above
// U+10FFFF. Where bytes are not well formed, each maximal subpart of a broken sequence (the
// longest prefix that could begin a well-formed sequence, or else one byte) stands for one
// U+FFFD, as the Unicode standard recommends.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace revori::utf8 {

inline constexpr char32_t kReplacement = U'\uFFFD';

struct Decoded {
  char32_t scalar;     // kReplacement when the sequence is broken
  std::size_t length;  // bytes consumed: the whole sequence, or its maximal subpart (at least 1)
  bool valid;
};

// The scalar value at the start of `bytes`, which must not be empty.
Decoded decode(std::string_view bytes);

// True when all of `bytes` is well-formed UTF-8. Fast over ASCII, for the reply line.
bool is_valid(std::string_view bytes);

// `bytes` with each maximal subpart of a broken sequence replaced by U+FFFD; well-formed bytes
// are kept as they are.
std::string to_lossy(std::string_view bytes);

// The number of scalar values in `bytes`, each maximal subpart of a broken sequence counting
// as one.
std::size_t scalar_count(std::string_view bytes);

// Writes the UTF-8 form of `scalar` (at most U+10FFFF) at `out`, which has room for four bytes,
// and returns the end of what it wrote. Inline: the reader decodes "\u" escapes through it.
inline char* encode(char32_t scalar, char* out) {
  if (scalar < 0x80) {
    *out++ = static_cast<char>(scalar);
  } else if (scalar < 0x800) {
    *out++ = static_cast<char>(0xC0 | scalar >> 6);
    *out++ = static_cast<char>(0x80 | (scalar & 0x3F));
  } else if (scalar < 0x10000) {
    *out++ = static_cast<char>(0xE0 | scalar >> 12);
    *out++ = static_cast<char>(0x80 | (scalar >> 6 & 0x3F));
    *out++ = static_cast<char>(0x80 | (scalar & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | scalar >> 18);
    *out++ = static_cast<char>(0x80 | (scalar >> 12 & 0x3F));
    *out++ = static_cast<char>(0x80 | (scalar >> 6 & 0x3F));
    *out++ = static_cast<char>(0x80 | (scalar & 0x3F));
  }
  return out;
}

// Appends the UTF-8 form of `scalar` (at most U+10FFFF) to `out`.
void append(std::string& out, char32_t scalar);

namespace detail {

// is_valid without the SSE2 path: the plain twin that builds without SSE2 run, here so that one
// test binary can check that both give the same answers.
bool is_valid_plain(std::string_view bytes);

}  // namespace detail

}  // namespace revori::utf8
