#include <cmath>
#include <cstdint>
#include <memory>
#include <string_view>

#include "protocol.h"
#include "storage.h"
#include "tree_assembler.h"

namespace revori::protocol {

using detail::make_entry;
using detail::Tag;

Builder::Builder()
    : storage_(std::make_unique<detail::Storage>()),
      tree_(std::make_unique<detail::TreeAssembler>(*storage_)) {}

Builder::~Builder() = default;

void Builder::null() { tree_->add(make_entry(Tag::kNull, 0)); }

void Builder::boolean(bool value) { tree_->add(make_entry(value ? Tag::kTrue : Tag::kFalse, 0)); }

void Builder::unsigned_integer(std::uint64_t value) { tree_->add(storage_->unsigned_entry(value)); }

void Builder::negative_integer(std::int64_t value) {
  tree_->add(storage_->negative_entry(0 - static_cast<std::uint64_t>(value)));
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
    tree_->add(storage_->double_entry(value));
  } else {
    null();
  }
}

void Builder::string(std::string_view value) {
  std::size_t offset = storage_->arena.size();
  storage_->arena.append(value);
  tree_->add(storage_->string_entry(offset, value.size()));
}

void Builder::begin_array() { tree_->open(); }
void Builder::end_array() { tree_->close_array(); }
void Builder::begin_object() { tree_->open(); }
void Builder::key(std::string_view key) { string(key); }
void Builder::end_object() { tree_->close_object(); }

// Hands the finished tree over and starts afresh, so a Builder can be used again.
Document Builder::finish() {
  tree_->finish();
  Document document(std::move(storage_));
  storage_ = std::make_unique<detail::Storage>();
  tree_ = std::make_unique<detail::TreeAssembler>(*storage_);
  return document;
}

}  // namespace revori::protocol
