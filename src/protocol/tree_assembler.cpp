#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "storage.h"

namespace revori::protocol::detail {

namespace {

struct Member {
  std::uint64_t key;
  std::uint64_t value;
};

// Objects from a window manager are small and often already in order, so a linear check and
// an insertion sort cover the common cases; larger ones go through a stable sort.
constexpr std::size_t kInsertionSortLimit = 16;

}  // namespace

void TreeAssembler::close_array() {
  assert(!frames_.empty());
  std::size_t start = frames_.back();
  frames_.pop_back();
  std::vector<std::uint64_t>& entries = storage_->entries;
  std::size_t block = entries.size();
  entries.push_back(pending_.size() - start);
  entries.insert(entries.end(), pending_.begin() + static_cast<std::ptrdiff_t>(start),
                 pending_.end());
  pending_.resize(start);
  pending_.push_back(make_entry(Tag::kArray, block));
}

void TreeAssembler::close_object() {
  assert(!frames_.empty());
  std::size_t start = frames_.back();
  frames_.pop_back();
  assert((pending_.size() - start) % 2 == 0);
  sort_members(start);
  std::vector<std::uint64_t>& entries = storage_->entries;
  std::size_t block = entries.size();
  entries.push_back((pending_.size() - start) / 2);
  entries.insert(entries.end(), pending_.begin() + static_cast<std::ptrdiff_t>(start),
                 pending_.end());
  pending_.resize(start);
  pending_.push_back(make_entry(Tag::kObject, block));
}

// Orders the members from `start` by key, stably, then keeps only the last of equal keys, so
// that a repeated key holds the value given last.
void TreeAssembler::sort_members(std::size_t start) {
  const Storage& storage = *storage_;
  std::uint64_t* first = pending_.data() + start;
  std::size_t count = (pending_.size() - start) / 2;
  auto key = [&](std::size_t i) { return storage.string_of(first[2 * i]); };

  bool ordered = true;
  for (std::size_t i = 1; i < count && ordered; ++i) ordered = key(i - 1) < key(i);
  if (ordered) return;

  if (count <= kInsertionSortLimit) {
    for (std::size_t i = 1; i < count; ++i) {
      std::uint64_t k = first[2 * i];
      std::uint64_t v = first[2 * i + 1];
      std::string_view text = storage.string_of(k);
      std::size_t j = i;
      for (; j > 0 && text < key(j - 1); --j) {
        first[2 * j] = first[2 * j - 2];
        first[2 * j + 1] = first[2 * j - 1];
      }
      first[2 * j] = k;
      first[2 * j + 1] = v;
    }
  } else {
    std::vector<Member> members(count);
    for (std::size_t i = 0; i < count; ++i) members[i] = {first[2 * i], first[2 * i + 1]};
    std::stable_sort(members.begin(), members.end(), [&](const Member& a, const Member& b) {
      return storage.string_of(a.key) < storage.string_of(b.key);
    });
    for (std::size_t i = 0; i < count; ++i) {
      first[2 * i] = members[i].key;
      first[2 * i + 1] = members[i].value;
    }
  }

  std::size_t kept = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (i + 1 < count && key(i) == key(i + 1)) continue;
    first[2 * kept] = first[2 * i];
    first[2 * kept + 1] = first[2 * i + 1];
    ++kept;
  }
  pending_.resize(start + 2 * kept);
}

void TreeAssembler::finish() {
  assert(frames_.empty() && pending_.size() == 1);
  storage_->entries[0] = pending_.back();
  pending_.clear();
}

}  // namespace revori::protocol::detail
