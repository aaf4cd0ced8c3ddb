/*
 * Gives read access to a finished document through small handles, each a storage pointer and the
 * index of one entry. An accessor loads that entry and its tag decides how it is read; for a
 * container the payload is the index of a block that starts with a count, and stepping inside only
 * computes another index. Lookup by key and equality both lean on the members being sorted by key
 * without repeats, as TreeAssembler::close_object leaves them.
 */
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "protocol/protocol.h"
#include "protocol/storage.h"

namespace revori::protocol {

using detail::Storage;
using detail::Tag;

namespace {

// A moved-from or default Document has no storage; its root reads as null.
std::uint64_t entry_at(const Storage* storage, std::size_t node) {
  return storage == nullptr ? detail::make_entry(Tag::kNull, 0) : storage->entries[node];
}

}  // namespace

Kind Value::kind() const {
  switch (detail::tag_of(entry_at(storage_, node_))) {
    case Tag::kNull:
      return Kind::kNull;
    case Tag::kFalse:
    case Tag::kTrue:
      return Kind::kBoolean;
    case Tag::kUnsigned:
    case Tag::kUnsignedWide:
      return Kind::kUnsigned;
    case Tag::kNegative:
    case Tag::kNegativeWide:
      return Kind::kNegative;
    case Tag::kDouble:
      return Kind::kDouble;
    case Tag::kString:
    case Tag::kStringWide:
    case Tag::kPlainString:
      return Kind::kString;
    case Tag::kArray:
      return Kind::kArray;
    case Tag::kObject:
      return Kind::kObject;
  }
  return Kind::kNull;
}

bool Value::as_boolean() const {
  // The kind must be checked first: kind() accepts a null storage, reading it as null, while this
  // accessor and its siblings dereference storage_ directly.
  assert(kind() == Kind::kBoolean);
  return detail::tag_of(storage_->entries[node_]) == Tag::kTrue;
}

std::uint64_t Value::as_unsigned() const {
  assert(kind() == Kind::kUnsigned);
  return storage_->unsigned_of(storage_->entries[node_]);
}

std::int64_t Value::as_negative() const {
  assert(kind() == Kind::kNegative);
  // The magnitude is at most 2^63, so 0 - magnitude wraps to the intended value.
  return static_cast<std::int64_t>(0 - storage_->magnitude_of(storage_->entries[node_]));
}

double Value::as_double() const {
  assert(kind() == Kind::kDouble);
  return storage_->double_of(storage_->entries[node_]);
}

std::string_view Value::as_string() const {
  assert(kind() == Kind::kString);
  return storage_->string_of(storage_->entries[node_]);
}

std::size_t Value::size() const {
  std::uint64_t entry = entry_at(storage_, node_);
  Tag tag = detail::tag_of(entry);
  // Anything but a container has size 0, a string included.
  if (tag != Tag::kArray && tag != Tag::kObject) return 0;
  return storage_->entries[detail::payload_of(entry)];
}

Value Value::element(std::size_t index) const {
  assert(kind() == Kind::kArray && index < size());
  // The 1 steps over the count: with the block at 10, element 2 is node 13.
  return {storage_, detail::payload_of(storage_->entries[node_]) + 1 + index};
}

std::string_view Value::key(std::size_t index) const {
  assert(kind() == Kind::kObject && index < size());
  std::size_t block = detail::payload_of(storage_->entries[node_]);
  return storage_->string_of(storage_->entries[block + 1 + 2 * index]);
}

Value Value::member(std::size_t index) const {
  assert(kind() == Kind::kObject && index < size());
  // Keys and values alternate after the count, so with the block at 10, member 1 has its key at 13
  // and its value at 14.
  return {storage_, detail::payload_of(storage_->entries[node_]) + 2 + 2 * index};
}

std::optional<Value> Value::find(std::string_view key) const {
  if (kind() != Kind::kObject) return std::nullopt;
  // Keys are sorted and unique: a binary search over the members.
  std::size_t low = 0;
  std::size_t high = size();
  // If the key is present, its index lies in [low, high); an empty range means it is absent.
  while (low < high) {
    std::size_t middle = low + (high - low) / 2;
    std::string_view probe = this->key(middle);
    if (probe == key) return member(middle);
    // This comparison must agree with the order the members were sorted in, or present keys would
    // be missed.
    if (probe < key) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return std::nullopt;
}

namespace {

// Both values must be of the same kind, since the accessors called on b assert it.
bool same_scalar(Value a, Value b) {
  switch (a.kind()) {
    case Kind::kNull:
      return true;
    case Kind::kBoolean:
      return a.as_boolean() == b.as_boolean();
    case Kind::kUnsigned:
      return a.as_unsigned() == b.as_unsigned();
    case Kind::kNegative:
      return a.as_negative() == b.as_negative();
    case Kind::kDouble:
      // Numeric comparison: 0.0 equals -0.0, and a NaN would equal nothing, itself included.
      return a.as_double() == b.as_double();
    case Kind::kString:
      return a.as_string() == b.as_string();
    case Kind::kArray:
    case Kind::kObject:
      // Containers compare by size alone here; operator== relies on that to index both sides with
      // one bound.
      return a.size() == b.size();
  }
  return false;
}

}  // namespace

// Walks both trees side by side with an explicit work list, so depth costs no machine stack.
bool operator==(Value a, Value b) {
  std::vector<std::pair<Value, Value>> work{{a, b}};
  while (!work.empty()) {
    auto [x, y] = work.back();
    work.pop_back();
    if (x.kind() != y.kind() || !same_scalar(x, y)) return false;
    if (x.kind() == Kind::kArray) {
      for (std::size_t i = 0; i < x.size(); ++i) work.emplace_back(x.element(i), y.element(i));
    } else if (x.kind() == Kind::kObject) {
      for (std::size_t i = 0; i < x.size(); ++i) {
        // Comparing position by position is enough because both sides are sorted, so the members'
        // order in the source text has no influence.
        if (x.key(i) != y.key(i)) return false;
        work.emplace_back(x.member(i), y.member(i));
      }
    }
  }
  return true;
}

Document::Document() = default;
Document::~Document() = default;
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;
Document::Document(std::unique_ptr<detail::Storage> storage) : storage_(std::move(storage)) {}

// The root is entry 0, where TreeAssembler::finish stores it. The handle does not own the storage,
// so it must not be used once that is destroyed.
Value Document::root() const { return {storage_.get(), 0}; }

}  // namespace revori::protocol
