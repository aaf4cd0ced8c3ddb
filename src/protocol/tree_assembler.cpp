#include "protocol/tree_assembler.h"

#include <cassert>
#include <cstddef>
#include <cstdint>

#include "protocol/storage.h"

namespace revori::protocol::detail {

// Moves the pending entries from `start` into a new block headed by `count`; returns the
// block's index.
std::size_t TreeAssembler::close(std::size_t start, std::uint64_t count) {
  Words& entries = storage_->entries;
  std::size_t block = entries.size();
  entries.push_back(count);
  entries.append(pending_.data() + start, pending_.size() - start);
  pending_.truncate(start);
  return block;
}

void TreeAssembler::close_array() {
  assert(!frames_.empty());
  std::size_t start = frames_.back();
  frames_.pop_back();
  std::size_t block = close(start, pending_.size() - start);
  pending_.push_back(make_entry(Tag::kArray, block));
}

void TreeAssembler::close_object() {
  assert(!frames_.empty());
  std::size_t start = frames_.back();
  frames_.pop_back();
  assert((pending_.size() - start) % 2 == 0);
  const std::uint64_t* members = pending_.data() + start;
  MemberOrder::Order order = order_.order_of(*storage_, members, (pending_.size() - start) / 2);
  std::size_t block;
  if (order.sources == nullptr) {
    block = close(start, order.kept);
  } else {
    // The members go to the block in key order straight away, with no reordering in place.
    Words& entries = storage_->entries;
    block = entries.size();
    std::uint64_t* to = entries.extend(1 + 2 * order.kept);
    *to++ = order.kept;
    for (std::size_t i = 0; i < order.kept; ++i) {
      to[2 * i] = members[2 * order.sources[i]];
      to[2 * i + 1] = members[2 * order.sources[i] + 1];
    }
    pending_.truncate(start);
  }
  pending_.push_back(make_entry(Tag::kObject, block));
}

void TreeAssembler::finish() {
  assert(frames_.empty() && pending_.size() == 1);
  storage_->entries[0] = pending_.back();
  pending_.clear();
}

}  // namespace revori::protocol::detail
