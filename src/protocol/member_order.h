// Putting an object's members in key order, keeping the last of a repeated key.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "protocol/storage.h"

namespace revori::protocol::detail {

// Replies hold many objects of the same few shapes (every window has the same keys, written in
// the same order), so the permutation found for a sequence of keys is remembered and reused
// whenever the same sequence comes again: checking that the keys match costs one comparison
// per key, sorting them several. Measured against sorting every object's keys afresh, in
// whole-process instructions per reply byte (bench/json/instructions.sh BUILD 1 [shuffled]):
// with keys in one order, as window managers write them, 37.81 -> 25.27 (33 % fewer, and only
// so within our goal of at most 30 instructions per byte of a 1 MB reply); with each object's
// keys in an order of its own, where no shape comes again, the lookups and the remembering cost
// 14 % (37.72 -> 43.14, within the goal of at most 50 for shuffled keys).
class MemberOrder {
 public:
  // Where each member goes: `sources` lists the original index of each member kept, in key
  // order, `kept` of them; a null `sources` keeps all `kept` members where they are. Valid
  // until the next call.
  struct Order {
    const std::uint32_t* sources;
    std::size_t kept;
  };
  // `members` holds `count` pairs of key entry and value entry. Orders them by key bytes,
  // stably, dropping each member whose key a later member repeats.
  Order order_of(const Storage& storage, const std::uint64_t* members, std::size_t count);

  // A key with its first eight bytes as a number that orders as the bytes do, which settles
  // most comparisons without touching the bytes again.
  struct Key {
    std::uint64_t head;
    std::size_t size;
    std::uint64_t entry;
  };
  // A remembered key as find compares it: most keys are plain, non-wide and at most sixteen
  // bytes long, and then the tag and length in the entry and two masked words of the bytes
  // tell whether a key is this one.
  struct ShapeKey {
    std::uint64_t tag_and_length;  // the entry's bits of both
    std::uint64_t first;           // the key's first sixteen bytes, zero past its end
    std::uint64_t second;
    std::uint64_t first_mask;  // which bits of two words loaded at a key's start are its own
    std::uint64_t second_mask;
    std::uint64_t entry;  // the key as first read
  };

 private:
  struct Shape {
    std::vector<ShapeKey> keys;          // in their original order
    std::vector<std::uint32_t> sources;  // the original index of each member kept, in order
    std::size_t count = 0;               // keys.size()
    bool identity = false;               // the keys are already in order, each once
    // Some key is longer than sixteen bytes or held in `wide`: keys are compared whole.
    bool compared_whole = false;
  };
  static constexpr std::size_t kShapes = 16;

  const Shape* find(const Storage& storage, const std::uint64_t* members, std::size_t count,
                    const char* readable);
  const Shape& learn(const Storage& storage, const std::uint64_t* members, std::size_t count,
                     const char* readable);

  std::vector<Key> keys_;  // of the object being arranged, in its first `count` (learn)
  std::array<Shape, kShapes> shapes_;
  std::size_t next_slot_ = 0;
  std::size_t last_found_ = 0;
  Shape unremembered_;  // the order of an object too large to remember
};

}  // namespace revori::protocol::detail
