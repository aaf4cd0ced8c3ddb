// UTF-8 checks shared by the reader of the reply line and the error texts.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace revori::platform::detail {

// The length of the well-formed UTF-8 sequence at the start of `bytes`, or 0 when it does not
// start with one. `bytes` must not be empty.
std::size_t valid_sequence_length(std::string_view bytes);

// The length of the longest prefix of `bytes` that could still begin a well-formed sequence (at
// least 1): the part that one U+FFFD stands for when the sequence is broken.
std::size_t broken_sequence_length(std::string_view bytes);

// `bytes` with every broken sequence replaced by U+FFFD, one replacement per maximal broken
// part, as the Unicode standard recommends.
std::string replace_invalid_utf8(std::string_view bytes);

}  // namespace revori::platform::detail
