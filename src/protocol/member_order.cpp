#include "protocol/member_order.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#include "protocol/byte_scan.h"

namespace revori::protocol::detail {

namespace {

using Key = MemberOrder::Key;

// Beyond this many members a shape is not remembered (nor sought): such objects are rare, and
// their keys would make the comparison as costly as a sort.
constexpr std::size_t kLargestShape = 64;
constexpr std::size_t kInsertionSortLimit = 16;

// The first eight bytes of `entry`'s key, zero-padded, the first byte most significant. Reads
// a whole word when the arena allows it (its terminating NUL included), else only the key.
// Sorting by these heads, with the bytes deciding only ties, instead of comparing keys as
// strings costs 18 % more instructions per reply with keys shuffled (1 MB reply: 44.62 ->
// 52.85 per byte, above our goal of at most 50; bench/json/instructions.sh 1 shuffled).
Key key_of(const Storage& storage, std::uint64_t entry, const char* readable) {
  std::string_view text = storage.string_of(entry);
  std::uint64_t word = 0;
  if (text.data() + 8 <= readable) {
    word = load_word(text.data());
    if (text.size() < 8) word &= (std::uint64_t{1} << (8 * text.size())) - 1;
  } else {
    std::uint8_t bytes[8] = {};
    std::memcpy(bytes, text.data(), text.size() < 8 ? text.size() : 8);
    word = load_word(reinterpret_cast<const char*>(bytes));
  }
  // load_word puts the first byte in the least significant lane; reverse the lanes.
  return {__builtin_bswap64(word), text.size(), entry};
}

constexpr std::uint64_t kTagAndLength = ~((kOffsetLimit - 1) << kTagBits);

MemberOrder::ShapeKey shape_key_of(const Storage& storage, std::uint64_t entry) {
  std::string_view text = storage.string_of(entry);
  char bytes[16] = {};
  std::memcpy(bytes, text.data(), text.size() < 16 ? text.size() : 16);
  std::size_t size = text.size();
  constexpr std::uint64_t kAll = ~std::uint64_t{0};
  std::uint64_t first_mask = size < 8 ? (std::uint64_t{1} << (8 * size)) - 1 : kAll;
  std::uint64_t second_mask =
      size <= 8 ? 0 : (size < 16 ? (std::uint64_t{1} << (8 * (size - 8))) - 1 : kAll);
  return {entry & kTagAndLength,
          load_word(bytes) & first_mask,
          load_word(bytes + 8) & second_mask,
          first_mask,
          second_mask,
          entry};
}

// Whether the key `entry` is `key`, for a shape of plain short keys: the tag and length from
// the entry, then two masked words straight from the arena (or a copy near its end). Comparing
// every key whole (string_view ==, a call of memcmp) costs 10 % more instructions per reply
// with keys in one order (1 MB reply: 24.86 -> 27.36 per byte) and 4.5 % with keys shuffled
// (42.70 -> 44.62), bench/json/instructions.sh 1 [shuffled].
inline bool matches_short(const MemberOrder::ShapeKey& key, std::uint64_t entry, const char* arena,
                          std::ptrdiff_t last_whole_load) {
  if ((entry & kTagAndLength) != key.tag_and_length) return false;
  const auto offset = static_cast<std::ptrdiff_t>((entry >> kTagBits) & (kOffsetLimit - 1));
  const char* data = arena + offset;
  std::uint64_t first;
  std::uint64_t second;
  if (offset <= last_whole_load) [[likely]] {
    first = load_word(data);
    second = load_word(data + 8);
  } else {
    char bytes[16] = {};
    std::memcpy(bytes, data, static_cast<std::size_t>(last_whole_load + 16 - offset));
    first = load_word(bytes);
    second = load_word(bytes + 8);
  }
  return (((first & key.first_mask) ^ key.first) | ((second & key.second_mask) ^ key.second)) == 0;
}

bool same_key(const Storage& storage, const Key& a, const Key& b) {
  if (a.head != b.head || a.size != b.size) return false;
  return a.size <= 8 || storage.string_of(a.entry) == storage.string_of(b.entry);
}

// Zero-padding keeps the heads in byte order except where they tie; the bytes then decide.
bool key_less(const Storage& storage, const Key& a, const Key& b) {
  if (a.head != b.head) return a.head < b.head;
  return storage.string_of(a.entry) < storage.string_of(b.entry);
}

}  // namespace

MemberOrder::Order MemberOrder::order_of(const Storage& storage, const std::uint64_t* members,
                                         std::size_t count) {
  if (count < 2) return {nullptr, count};
  const char* readable = storage.arena.data() + storage.arena.size() + 1;
  const Shape* shape = count <= kLargestShape ? find(storage, members, count, readable) : nullptr;
  if (shape == nullptr) shape = &learn(storage, members, count, readable);
  if (shape->identity) return {nullptr, count};
  return {shape->sources.data(), shape->sources.size()};
}

// The remembered shape whose keys are those of `members`, compared key by key in order.
const MemberOrder::Shape* MemberOrder::find(const Storage& storage, const std::uint64_t* members,
                                            std::size_t count, const char* readable) {
  const char* arena = storage.arena.data();
  // The last offset in the arena from which sixteen bytes may be loaded at once.
  const std::ptrdiff_t last_whole_load = readable - arena - 16;
  // Starting from the shape found last, as runs of alike objects are common.
  for (std::size_t k = 0; k < kShapes; ++k) {
    const std::size_t slot = (last_found_ + k) % kShapes;
    const Shape& shape = shapes_[slot];
    if (shape.count != count) continue;
    const ShapeKey* keys = shape.keys.data();
    std::size_t i = 0;
    if (!shape.compared_whole) {
      while (i < count && matches_short(keys[i], members[2 * i], arena, last_whole_load)) ++i;
    } else {
      while (i < count && storage.string_of(keys[i].entry) == storage.string_of(members[2 * i])) {
        ++i;
      }
    }
    if (i == count) {
      last_found_ = slot;
      return &shape;
    }
  }
  return nullptr;
}

const MemberOrder::Shape& MemberOrder::learn(const Storage& storage, const std::uint64_t* members,
                                             std::size_t count, const char* readable) {
  if (keys_.size() < count) keys_.resize(count);
  for (std::size_t i = 0; i < count; ++i) keys_[i] = key_of(storage, members[2 * i], readable);
  auto less = [&](std::uint32_t a, std::uint32_t b) {
    return key_less(storage, keys_[a], keys_[b]);
  };
  std::vector<std::uint32_t> order(count);
  for (std::size_t i = 0; i < count; ++i) order[i] = static_cast<std::uint32_t>(i);
  // Insertion sort for the usual few keys: std::stable_sort for all costs 3.6 % more
  // instructions per reply with keys shuffled (1 MB reply: 43.14 -> 44.71 per byte,
  // bench/json/instructions.sh 1 shuffled).
  if (count <= kInsertionSortLimit) {
    for (std::size_t i = 1; i < count; ++i) {
      std::uint32_t moving = order[i];
      std::size_t j = i;
      for (; j > 0 && less(moving, order[j - 1]); --j) order[j] = order[j - 1];
      order[j] = moving;
    }
  } else {
    std::stable_sort(order.begin(), order.end(), less);
  }

  // Of equal keys, now adjacent and in their original order, only the last is kept.
  Shape fresh;
  for (std::size_t i = 0; i < count; ++i) {
    if (i + 1 < count && same_key(storage, keys_[order[i]], keys_[order[i + 1]])) continue;
    fresh.sources.push_back(order[i]);
  }
  fresh.identity = fresh.sources.size() == count;
  for (std::size_t i = 0; fresh.identity && i < count; ++i) fresh.identity = fresh.sources[i] == i;
  if (count > kLargestShape) {
    unremembered_ = std::move(fresh);
    return unremembered_;
  }
  fresh.keys.resize(count);
  fresh.count = count;
  for (std::size_t i = 0; i < count; ++i) {
    fresh.keys[i] = shape_key_of(storage, members[2 * i]);
    const Tag tag = tag_of(members[2 * i]);
    if (tag == Tag::kStringWide || storage.string_of(members[2 * i]).size() > 16) {
      fresh.compared_whole = true;
    }
  }
  Shape& slot = shapes_[next_slot_];
  last_found_ = next_slot_;
  next_slot_ = (next_slot_ + 1) % kShapes;
  slot = std::move(fresh);
  return slot;
}

}  // namespace revori::protocol::detail
