/*
 * Pairs a JSON value with the path that led to it, so that a failed check can say where it failed.
 * Stepping into an array or object gives a new pair with a longer path, and the typed readers test
 * the kind before they call the matching accessor. Failures come back as results built by fail(),
 * which puts the path in front.
 */
#include "sim/path_value.h"

#include <limits>

namespace revori::sim {

namespace {

using protocol::Kind;

// `text` in double quotes. Appended piece by piece: g++ 12 warns (-Wrestrict, wrongly) about
// the sum "\"" + std::string(text) + "\"" once it is inlined here.
std::string quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  out += text;
  out += '"';
  return out;
}

}  // namespace

Failure PathValue::fail(std::string_view what) const { return {path_ + ": " + std::string(what)}; }

PathValue PathValue::element(std::size_t index) const {
  // Index 0 under ".tree.nodes" gives ".tree.nodes[0]"; under the root it gives ".[0]".
  return {value_.element(index), path_ + "[" + std::to_string(index) + "]"};
}

std::optional<PathValue> PathValue::find(std::string_view key) const {
  std::optional<protocol::Value> found = value_.find(key);
  if (!found) return std::nullopt;
  // The root's "." is dropped before a key is added, so "tree" gives ".tree" and not "..tree".
  return PathValue(*found, (path_ == "." ? "" : path_) + "." + std::string(key));
}

Result<PathValue> PathValue::member(std::string_view key) const {
  // Tested first because find() returns nothing both for a non-object and for an absent key.
  if (value_.kind() != Kind::kObject) return fail("expected an object");
  if (std::optional<PathValue> found = find(key)) return *found;
  return fail(quoted(key) + " is missing");
}

Result<std::string_view> PathValue::string() const {
  if (value_.kind() != Kind::kString) return fail("expected a string");
  return value_.as_string();
}

Result<bool> PathValue::boolean() const {
  if (value_.kind() != Kind::kBoolean) return fail("expected true or false");
  return value_.as_boolean();
}

Result<std::size_t> PathValue::array() const {
  if (value_.kind() != Kind::kArray) return fail("expected an array");
  return value_.size();
}

Result<std::int64_t> PathValue::integer(std::int64_t low, std::int64_t high,
                                        std::string_view what) const {
  std::optional<std::int64_t> number;
  if (value_.kind() == Kind::kNegative) number = value_.as_negative();
  // 9223372036854775808 does not fit the signed type, so `number` stays empty and the value is
  // reported as out of range, not as a non-integer.
  if (value_.kind() == Kind::kUnsigned &&
      value_.as_unsigned() <= std::uint64_t{std::numeric_limits<std::int64_t>::max()}) {
    number = static_cast<std::int64_t>(value_.as_unsigned());
  }
  if (value_.kind() != Kind::kNegative && value_.kind() != Kind::kUnsigned) {
    return fail("expected an integer");
  }
  if (!number || *number < low || *number > high) {
    return fail("expected " + std::string(what) + " from " + std::to_string(low) + " to " +
                std::to_string(high) + ", not " + protocol::compact_text(value_));
  }
  return *number;
}

Result<std::size_t> one_of(const PathValue& object, std::string_view key,
                           std::span<const std::string_view> choices) {
  Result<PathValue> member = object.member(key);
  if (!member.ok()) return member.error();
  Result<std::string_view> text = member.value().string();
  // A member that is not a string skips the comparison; its own failure is replaced below by one
  // that lists the choices.
  for (std::size_t i = 0; text.ok() && i < choices.size(); ++i) {
    if (text.value() == choices[i]) return i;
  }
  std::string expected;
  for (std::size_t i = 0; i < choices.size(); ++i) {
    // Two choices read "a" or "b"; three read "a", "b" or "c".
    if (i > 0) expected += i + 1 == choices.size() ? " or " : ", ";
    expected += quoted(choices[i]);
  }
  if (!text.ok()) return member.value().fail("expected " + expected);
  return member.value().fail("expected " + expected + ", not \"" + std::string(text.value()) +
                             "\"");
}

}  // namespace revori::sim
