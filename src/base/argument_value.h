// The typed value of one argument of a command, as the command line produces it and the request
// carries it. The kinds are few and fixed; ValueType names them in the order of the variant.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <variant>

namespace revori {

enum class ValueType : std::uint8_t {
  kText,        // any valid UTF-8 word, kept byte for byte
  kUnsigned64,  // decimal digits, one leading "+" allowed
  kFloat32,     // decimal float text or inf/infinity/nan, rounded to the nearest 32-bit float
};

// A text value views the word it was typed as, which lives as long as the process.
using ArgumentValue = std::variant<std::string_view, std::uint64_t, float>;

template <ValueType type>
using ValueOf = std::variant_alternative_t<static_cast<std::size_t>(type), ArgumentValue>;

static_assert(std::is_same_v<ValueOf<ValueType::kText>, std::string_view>);
static_assert(std::is_same_v<ValueOf<ValueType::kUnsigned64>, std::uint64_t>);
static_assert(std::is_same_v<ValueOf<ValueType::kFloat32>, float>);
static_assert(std::variant_size_v<ArgumentValue> == 3, "a new kind needs a ValueType");

constexpr ValueType type_of(const ArgumentValue& value) {
  return static_cast<ValueType>(value.index());
}

}  // namespace revori
