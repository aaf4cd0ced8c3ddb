/*
 * Turns a run of calls into a Document: scalars become tagged entries added to a tree assembler,
 * while string bytes go to the arena of the storage it was built on. Both objects are made on
 * first use and given up by finish(), after which the Builder can start another document. Entries
 * are added in call order, so a key must directly precede its value.
 */
#include <cmath>
#include <cstdint>
#include <memory>
#include <string_view>

#include "protocol/protocol.h"
#include "protocol/storage.h"
#include "protocol/tree_assembler.h"

namespace revori::protocol {

using detail::make_entry;
using detail::Tag;

Builder::Builder() = default;

Builder::~Builder() = default;

detail::TreeAssembler& Builder::tree() {
  if (!tree_) {
    storage_ = std::make_unique<detail::Storage>();
    tree_ = std::make_unique<detail::TreeAssembler>(*storage_);
  }
  return *tree_;
}

detail::Storage& Builder::storage() {
  tree();
  return *storage_;
}

void Builder::null() { tree().add(make_entry(Tag::kNull, 0)); }

void Builder::boolean(bool value) { tree().add(make_entry(value ? Tag::kTrue : Tag::kFalse, 0)); }

void Builder::unsigned_integer(std::uint64_t value) { tree().add(storage().unsigned_entry(value)); }

void Builder::negative_integer(std::int64_t value) {
  // Subtracting in unsigned arithmetic gives the magnitude: -5 becomes 5, and INT64_MIN becomes
  // 2^63 without signed overflow.
  tree().add(storage().negative_entry(0 - static_cast<std::uint64_t>(value)));
}

void Builder::integer(std::int64_t value) {
  if (value >= 0) {
    unsigned_integer(static_cast<std::uint64_t>(value));
  } else {
    negative_integer(value);
  }
}

void Builder::number(double value) {
  if (std::isfinite(value)) {
    tree().add(storage().double_entry(value));
  } else {
    null();
  }
}

void Builder::string(std::string_view value) {
  detail::Storage& kept = storage();
  std::size_t offset = kept.arena.size();
  kept.arena.append(value);
  tree().add(kept.string_entry(offset, value.size()));
}

void Builder::begin_array() { tree().open(); }
void Builder::end_array() { tree().close_array(); }
void Builder::begin_object() { tree().open(); }
void Builder::key(std::string_view key) { string(key); }
void Builder::end_object() { tree().close_object(); }

// Hands the finished tree over. The next tree is made only if the Builder is used again: most
// Builders make one document, and a fresh storage is an allocation or two.
Document Builder::finish() {
  tree().finish();
  // tree() tests this pointer, so clearing it makes the next call start a new storage.
  tree_.reset();
  return Document(std::move(storage_));
}

}  // namespace revori::protocol
