// A string's text as both writers write it, for text made without a document (the request line).
#pragma once

#include <string>
#include <string_view>

namespace revori::protocol::detail {

// Appends `value` to `text` in quotes, escaped by the writers' own escaping: the bytes either
// writer writes for a string value holding `value`.
void append_string_text(std::string& text, std::string_view value);

}  // namespace revori::protocol::detail
