// The flat representation behind Document and Value, shared by the reader, the Builder, the
// writers and the accessors.
//
// Every value is one 64-bit entry: a 4-bit tag and a 60-bit payload. Scalars that fit sit in the
// payload; doubles and the rare huge integers or strings spill into `wide`. A container's entry
// holds the index of its block in `entries`: a count, then the elements, or for an object the
// members as key entry and value entry side by side, already sorted and free of duplicates.
// Blocks are written when their container closes, so children always precede their parent and
// entries[0] is reserved for the root.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "protocol/protocol.h"
#include "protocol/words.h"

namespace revori::protocol::detail {

enum class Tag : std::uint8_t {
  kNull,
  kFalse,
  kTrue,
  kUnsigned,      // payload: the value, below 2^60
  kUnsignedWide,  // payload: index into wide
  kNegative,      // payload: the magnitude, below 2^60
  kNegativeWide,  // payload: index into wide, which holds the magnitude
  kDouble,        // payload: index into wide, which holds the bits
  kString,        // payload: offset (low 36 bits) and length (high 24 bits) in the arena
  kStringWide,    // payload: index into wide, which holds offset then length
  kArray,         // payload: index of the block
  kObject,        // payload: index of the block
  // As kString, for a string known to hold no byte that the writers escape (a string the
  // reader found without any escape), so that it is written by copying alone. Scanning every
  // string again in the writers instead costs 18 % more instructions per reply (1 MB reply:
  // 24.86 -> 29.34 per byte, bench/json/instructions.sh 1).
  kPlainString,
};

inline constexpr unsigned kTagBits = 4;
inline constexpr std::uint64_t kPayloadLimit = std::uint64_t{1} << 60;
inline constexpr unsigned kOffsetBits = 36;
inline constexpr std::uint64_t kOffsetLimit = std::uint64_t{1} << kOffsetBits;
inline constexpr std::uint64_t kLengthLimit = std::uint64_t{1} << 24;

constexpr std::uint64_t make_entry(Tag tag, std::uint64_t payload) {
  return payload << kTagBits | static_cast<std::uint64_t>(tag);
}
constexpr Tag tag_of(std::uint64_t entry) { return static_cast<Tag>(entry & 15U); }
constexpr std::uint64_t payload_of(std::uint64_t entry) { return entry >> kTagBits; }

struct Storage {
  Storage() { entries.push_back(make_entry(Tag::kNull, 0)); }

  // The bytes of every string and key: the reader's text with strings decoded in place, or
  // the strings a Builder appended.
  std::string arena;
  Words entries;
  Words wide;

  // `plain`: the bytes hold no '"', no '\\' and no byte below 0x20.
  std::uint64_t string_entry(std::size_t offset, std::size_t length, bool plain = false) {
    if (offset < kOffsetLimit && length < kLengthLimit) {
      return make_entry(plain ? Tag::kPlainString : Tag::kString,
                        offset | std::uint64_t{length} << kOffsetBits);
    }
    wide.push_back(offset);
    wide.push_back(length);
    return make_entry(Tag::kStringWide, wide.size() - 2);
  }
  std::uint64_t unsigned_entry(std::uint64_t value) {
    if (value < kPayloadLimit) return make_entry(Tag::kUnsigned, value);
    wide.push_back(value);
    return make_entry(Tag::kUnsignedWide, wide.size() - 1);
  }
  // `magnitude` is -value, from 1 to 2^63.
  std::uint64_t negative_entry(std::uint64_t magnitude) {
    if (magnitude < kPayloadLimit) return make_entry(Tag::kNegative, magnitude);
    wide.push_back(magnitude);
    return make_entry(Tag::kNegativeWide, wide.size() - 1);
  }
  std::uint64_t double_entry(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    wide.push_back(bits);
    return make_entry(Tag::kDouble, wide.size() - 1);
  }

  std::string_view string_of(std::uint64_t entry) const {
    std::uint64_t payload = payload_of(entry);
    if (tag_of(entry) != Tag::kStringWide) {
      return {arena.data() + (payload & (kOffsetLimit - 1)), payload >> kOffsetBits};
    }
    return {arena.data() + wide[payload], wide[payload + 1]};
  }
  std::uint64_t unsigned_of(std::uint64_t entry) const {
    return tag_of(entry) == Tag::kUnsigned ? payload_of(entry) : wide[payload_of(entry)];
  }
  std::uint64_t magnitude_of(std::uint64_t entry) const {
    return tag_of(entry) == Tag::kNegative ? payload_of(entry) : wide[payload_of(entry)];
  }
  double double_of(std::uint64_t entry) const {
    double value;
    std::memcpy(&value, wide.data() + payload_of(entry), sizeof value);
    return value;
  }

  // What a Value views; a null storage stands for the null of a default Document.
  static const Storage* storage_of(Value value) { return value.storage_; }
  static std::size_t node_of(Value value) { return value.node_; }
};

}  // namespace revori::protocol::detail
