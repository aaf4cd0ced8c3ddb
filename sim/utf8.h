// UTF-8 validity, the precondition of the JSON reader.
#pragma once

#include <string_view>

namespace revori::sim {

// True when `bytes` is well-formed UTF-8: no overlong forms, no surrogates, nothing above
// U+10FFFF.
bool is_valid_utf8(std::string_view bytes);

}  // namespace revori::sim
