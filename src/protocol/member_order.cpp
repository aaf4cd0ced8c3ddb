#include "member_order.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

namespace revori::protocol::detail {

namespace {

// Beyond this many members a shape is not remembered (nor sought): such objects are rare, and
// their keys would make the comparison as costly as a sort.
constexpr std::size_t kLargestShape = 64;
constexpr std::size_t kInsertionSortLimit = 16;

}  // namespace

std::size_t MemberOrder::arrange(const Storage& storage, std::uint64_t* members,
                                 std::size_t count) {
  auto key = [&](std::size_t i) { return storage.string_of(members[2 * i]); };
  std::size_t ordered = 1;
  while (ordered < count && key(ordered - 1) < key(ordered)) ++ordered;
  if (ordered >= count) return count;

  const Shape* shape = count <= kLargestShape ? find(storage, members, count) : nullptr;
  if (shape == nullptr) shape = &learn(storage, members, count);

  scratch_.clear();
  for (std::uint32_t source : shape->sources) {
    scratch_.push_back(members[2 * source]);
    scratch_.push_back(members[2 * source + 1]);
  }
  std::copy(scratch_.begin(), scratch_.end(), members);
  return shape->sources.size();
}

const MemberOrder::Shape* MemberOrder::find(const Storage& storage, const std::uint64_t* members,
                                            std::size_t count) {
  // Starting from the shape found last, as runs of alike objects are common.
  for (std::size_t k = 0; k < kShapes; ++k) {
    std::size_t slot = (last_found_ + k) % kShapes;
    const Shape& shape = shapes_[slot];
    if (shape.keys.size() != count) continue;
    std::size_t i = 0;
    while (i < count && storage.string_of(shape.keys[i]) == storage.string_of(members[2 * i])) {
      ++i;
    }
    if (i == count) {
      last_found_ = slot;
      return &shape;
    }
  }
  return nullptr;
}

const MemberOrder::Shape& MemberOrder::learn(const Storage& storage, const std::uint64_t* members,
                                             std::size_t count) {
  auto key = [&](std::uint32_t i) { return storage.string_of(members[2 * i]); };
  std::vector<std::uint32_t> order(count);
  for (std::size_t i = 0; i < count; ++i) order[i] = static_cast<std::uint32_t>(i);
  if (count <= kInsertionSortLimit) {
    for (std::size_t i = 1; i < count; ++i) {
      std::uint32_t moving = order[i];
      std::string_view moving_key = key(moving);
      std::size_t j = i;
      for (; j > 0 && moving_key < key(order[j - 1]); --j) order[j] = order[j - 1];
      order[j] = moving;
    }
  } else {
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return key(a) < key(b); });
  }

  // Of equal keys, now adjacent and in their original order, only the last is kept.
  Shape fresh;
  for (std::size_t i = 0; i < count; ++i) {
    if (i + 1 < count && key(order[i]) == key(order[i + 1])) continue;
    fresh.sources.push_back(order[i]);
  }
  if (count > kLargestShape) {
    scratch_shape_ = std::move(fresh);
    return scratch_shape_;
  }
  fresh.keys.reserve(count);
  for (std::size_t i = 0; i < count; ++i) fresh.keys.push_back(members[2 * i]);
  Shape& slot = shapes_[next_slot_];
  next_slot_ = (next_slot_ + 1) % kShapes;
  slot = std::move(fresh);
  return slot;
}

}  // namespace revori::protocol::detail
