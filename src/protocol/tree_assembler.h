// Building a document's entries from values in text order, shared by the reader and the Builder
// so that both sort and deduplicate object members alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "protocol/member_order.h"
#include "protocol/storage.h"
#include "protocol/words.h"

namespace revori::protocol::detail {

// Collects the entries of the open containers and writes each container's block when it
// closes: the count, then the elements, or the members sorted by key with the last of a
// repeated key kept.
class TreeAssembler {
 public:
  explicit TreeAssembler(Storage& storage) : storage_(&storage) {}

  void add(std::uint64_t entry) { pending_.push_back(entry); }
  void open() { frames_.push_back(pending_.size()); }
  void close_array();
  // The pending entries of the object are key, value, key, value...
  void close_object();
  // Stores the one finished top-level value as the root.
  void finish();

 private:
  std::size_t close(std::size_t start, std::uint64_t count);

  Storage* storage_;
  Words pending_;
  std::vector<std::size_t> frames_;
  MemberOrder order_;
};

}  // namespace revori::protocol::detail
