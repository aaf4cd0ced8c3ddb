// Reading a layout's members out of the parsed document, each with its place in jq's path
// syntax (".tree.nodes[0].name"), so that every complaint names the member at fault.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "base/result.h"
#include "protocol/protocol.h"

namespace revori::sim {

// A value of the document and its path. Every failure reads "PATH: what is wrong".
class PathValue {
 public:
  PathValue(protocol::Value value, std::string path) : value_(value), path_(std::move(path)) {}

  protocol::Value value() const { return value_; }
  const std::string& path() const { return path_; }
  // "PATH: " and `what`.
  Failure fail(std::string_view what) const;

  // The element at `index` of an array, which must have one there.
  PathValue element(std::size_t index) const;
  // The member `key` of an object, or nothing when it has none (or is not an object).
  std::optional<PathValue> find(std::string_view key) const;
  // The member `key`; fails with "expected an object" or "\"KEY\" is missing".
  Result<PathValue> member(std::string_view key) const;

  // The value as each kind; each fails with what was expected ("expected a string", "expected
  // true or false", "expected an array").
  Result<std::string_view> string() const;
  Result<bool> boolean() const;
  Result<std::size_t> array() const;  // the number of elements
  // An integer from `low` to `high`: fails with "expected an integer", or "expected WHAT from
  // LOW to HIGH, not VALUE".
  Result<std::int64_t> integer(std::int64_t low, std::int64_t high, std::string_view what) const;

 private:
  protocol::Value value_;
  std::string path_;
};

// The string member `key` of `object`, which must be one of `choices`: the index of the one it
// is. Fails with the member's own failure when it is missing, else with "expected \"a\", \"b\"
// or \"c\"" and, when the member is a string, ", not \"VALUE\"".
Result<std::size_t> one_of(const PathValue& object, std::string_view key,
                           std::span<const std::string_view> choices);

}  // namespace revori::sim
