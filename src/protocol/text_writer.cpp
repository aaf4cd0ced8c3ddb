// The compact and the indented writer: one routine, the indented form adding line feeds and
// indentation. It walks the flat entries with an explicit stack of open containers, so depth
// costs no machine stack, and stores the text through a raw pointer, `out`, with no capacity
// check per byte.
//
// What makes those stores safe is one invariant, the step's room: whenever the walk stands
// before a step, at least kStepRoom bytes are free at `out`. A step is what comes between two
// values' heads: closing one container, or the comma, the line feed and indentation, the key
// and ": " before the next element or member, followed by that value's head (a scalar other
// than a string, "[]" or "{}", or an opening bracket). Those parts fit in kStepRoom, as the
// static_assert below adds up. The parts that can be longer make room of their own with
// Output::ensure and leave the rest of the step's room free after them: strings other than
// short plain ones, and indentation deeper than 31 levels. Before each step the walk makes the
// step's room again, which is also where it hands a full block to the sink.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/byte_scan.h"
#include "protocol/digit_text.h"
#include "protocol/float_form.h"
#include "protocol/protocol.h"
#include "protocol/storage.h"
#include "protocol/string_text.h"

namespace revori::protocol {

using detail::Storage;
using detail::Tag;

namespace {

constexpr std::size_t kInitialCapacity = 128;
// write_indented hands the sink a block once this much has gathered.
constexpr std::size_t kBlockSize = 64 * 1024;
// Strings are escaped in pieces of this many bytes, so that the room made for the worst case
// (six bytes for each) stays small however long the string.
constexpr std::size_t kStringPiece = 4096;

// The step's room (see the top of this file) and the parts of a step it must hold. A line feed
// and the indentation of up to 31 levels, written as one copy of fixed size:
constexpr std::size_t kIndentCopy = 64;
// A short plain string (most keys), written between its quotes as one copy of fixed size:
constexpr std::size_t kShortCopy = 32;
// Any scalar other than a string, a float form or a sign and what write_unsigned stores:
constexpr std::size_t kScalarRoom = 40;
static_assert(kScalarRoom >= detail::kFloatFormRoom && kScalarRoom >= 1 + 24);
constexpr std::size_t kStepRoom = 192;
static_assert(kStepRoom >= 1 + kIndentCopy + (1 + kShortCopy + 1) + 2 + kScalarRoom,
              "a comma, the indentation, a short key, \": \" and a scalar");

// For each byte, 0 when it is written as itself, else the letter after the backslash
// ('u' for the \u00XX form).
constexpr auto kEscapes = [] {
  struct Table {
    char letter[256];
  } table{};
  for (int c = 0; c < 0x20; ++c) table.letter[c] = 'u';
  table.letter[0x08] = 'b';
  table.letter[0x09] = 't';
  table.letter[0x0A] = 'n';
  table.letter[0x0C] = 'f';
  table.letter[0x0D] = 'r';
  table.letter[0x22] = '"';
  table.letter[0x5C] = '\\';
  return table;
}();

constexpr char kHexDigits[] = "0123456789abcdef";

// The bytes of the one copy of kIndentCopy; deeper levels take the slow path. Writing every
// indentation with memset instead costs 3.3 % more instructions per reply (1 MB reply: 24.86 ->
// 25.67 per byte, bench/json/instructions.sh 1).
constexpr auto kLineFeedAndSpaces = [] {
  struct Text {
    char bytes[kIndentCopy];
  } text{};
  text.bytes[0] = '\n';
  for (std::size_t i = 1; i < kIndentCopy; ++i) text.bytes[i] = ' ';
  return text;
}();

// The growing buffer behind a raw write pointer. `ensure` returns the pointer to write at,
// moved if the buffer had to grow, with at least `room` bytes free after it.
class Output {
 public:
  // `blocks`: the text is handed over in blocks as it gathers.
  Output(std::string& text, bool blocks)
      : text_(&text), begin_(text.data()), limit_(text.data() + text.size()), blocks_(blocks) {
    update_step_end();
  }

  char* begin() { return begin_; }
  // Whether a step from `at` needs a look first: to make the step's room, or, with blocks, to
  // hand over the full block before it. One comparison tells both.
  bool step_needs_look(const char* at) const { return at - begin_ > step_end_; }
  char* ensure(char* at, std::size_t room) {
    if (static_cast<std::size_t>(limit_ - at) >= room) return at;
    return grow(at, room);
  }
  void finish(char* at) { text_->resize(static_cast<std::size_t>(at - text_->data())); }

 private:
  char* grow(char* at, std::size_t room) {
    std::size_t used = static_cast<std::size_t>(at - text_->data());
    // The first growth takes up the capacity already reserved; later ones double it.
    std::size_t grown =
        text_->size() < text_->capacity() ? text_->capacity() : 2 * text_->capacity();
    text_->resize(grown > used + room ? grown : used + room);
    begin_ = text_->data();
    limit_ = begin_ + text_->size();
    update_step_end();
    return begin_ + used;
  }
  void update_step_end() {
    step_end_ = (limit_ - begin_) - static_cast<std::ptrdiff_t>(kStepRoom);
    if (blocks_ && step_end_ > static_cast<std::ptrdiff_t>(kBlockSize)) {
      step_end_ = static_cast<std::ptrdiff_t>(kBlockSize);
    }
  }

  std::string* text_;
  char* begin_;  // text_->data()
  char* limit_;  // the end of the room written into, text_->data() + text_->size()
  bool blocks_;
  // The last offset from begin_ from which a step fits, or at which, with blocks, the block is
  // not yet full; below zero while there is not room for one step.
  std::ptrdiff_t step_end_ = 0;
};

// The room escape_piece needs for `size` bytes: six for each (a control byte becomes \u00XX),
// and sixteen more because it copies whole blocks of sixteen, the last of which may end up to
// sixteen bytes past what it keeps.
constexpr std::size_t kEscapeBlock = 16;
constexpr std::size_t escaped_room(std::size_t size) { return 6 * size + kEscapeBlock; }

// Escapes `size` bytes at `bytes` to `out`, which has escaped_room(size) bytes. Bytes up to
// `readable` may be read, so that short strings are scanned as one block of sixteen whose bytes
// past the string are ignored.
//
// Plain bytes are found and copied sixteen at a time (special_bytes_16). Escaping byte by byte
// instead costs 1.8 % more instructions per reply (16 MB reply: 24.01 -> 24.44 per byte,
// bench/json/instructions.sh).
char* escape_piece(const char* bytes, std::size_t size, const char* readable, char* out) {
  std::size_t i = 0;
  for (;;) {
    while (bytes + i + 16 <= readable) {
      const std::size_t left = size - i;
      unsigned special = detail::special_bytes_16(bytes + i);
      if (left < 16) special &= (1U << left) - 1;
      std::memcpy(out, bytes + i, 16);
      const std::size_t plain =
          special == 0 ? (left < 16 ? left : 16) : static_cast<unsigned>(std::countr_zero(special));
      out += plain;
      i += plain;
      if (special != 0 || i == size) break;
    }
    if (i == size) return out;
    auto c = static_cast<unsigned char>(bytes[i++]);
    char letter = kEscapes.letter[c];
    if (letter == 0) {
      *out++ = static_cast<char>(c);
      continue;
    }
    *out++ = '\\';
    *out++ = letter;
    if (letter == 'u') {
      *out++ = '0';
      *out++ = '0';
      *out++ = kHexDigits[c >> 4];
      *out++ = kHexDigits[c & 15];
    }
  }
}

// Writes a string with its quotes; makes its own room, with `extra` bytes free after it.
char* write_string(std::string_view text, const char* readable, Output& output, char* out,
                   std::size_t extra = 0) {
  const char* bytes = text.data();
  std::size_t left = text.size();
  if (left <= kStringPiece) {
    // The opening quote, the escaped bytes, the closing quote.
    out = output.ensure(out, 1 + escaped_room(left) + 1 + extra);
    *out++ = '"';
    out = escape_piece(bytes, left, readable, out);
    *out++ = '"';
    return out;
  }
  out = output.ensure(out, 1);
  *out++ = '"';
  while (left > 0) {
    std::size_t piece = left < kStringPiece ? left : kStringPiece;
    out = escape_piece(bytes, piece, readable, output.ensure(out, escaped_room(piece)));
    bytes += piece;
    left -= piece;
  }
  out = output.ensure(out, 1 + extra);
  *out++ = '"';
  return out;
}

// A string whose bytes need no escape, with its quotes, making its own room with `extra` bytes
// free after it: copied whole, a short one with the one copy of kShortCopy bytes, which may
// read on into the arena up to `readable`. Copying each string by its length instead, here and
// in write_key, costs 4.2 % more instructions per reply (1 MB reply: 24.86 -> 25.90 per byte,
// bench/json/instructions.sh 1).
char* write_plain_string(std::string_view text, const char* readable, Output& output, char* out,
                         std::size_t extra) {
  std::size_t size = text.size();
  out = output.ensure(out, size + kShortCopy + 2 + extra);
  *out = '"';
  if (size <= kShortCopy && text.data() + kShortCopy <= readable) {
    std::memcpy(out + 1, text.data(), kShortCopy);
  } else {
    std::memcpy(out + 1, text.data(), size);
  }
  out += 1 + size;
  *out++ = '"';
  return out;
}

// Kept inline, so that a plain string costs no call.
inline char* write_string_entry(const Storage& storage, std::uint64_t entry, const char* readable,
                                Output& output, char* out, std::size_t extra = 0) {
  if (detail::tag_of(entry) == Tag::kPlainString) {
    return write_plain_string(storage.string_of(entry), readable, output, out, extra);
  }
  return write_string(storage.string_of(entry), readable, output, out, extra);
}

// A member's key: a short plain one within the step's room, any other with room of its own and
// the rest of the step's room (": " and a scalar) after it.
inline char* write_key(const Storage& storage, std::uint64_t entry, const char* readable,
                       Output& output, char* out) {
  if (detail::tag_of(entry) == Tag::kPlainString) {
    std::string_view text = storage.string_of(entry);
    if (text.size() <= kShortCopy && text.data() + kShortCopy <= readable) {
      *out = '"';
      std::memcpy(out + 1, text.data(), kShortCopy);
      out += 1 + text.size();
      *out++ = '"';
      return out;
    }
  }
  return write_string_entry(storage, entry, readable, output, out, 2 + kScalarRoom);
}

// A line feed and `length` - 1 spaces, beyond what one copy writes: makes its own room, and
// leaves the step's room after it. Kept out of line, away from the writer's loop: inlined, the
// run takes 1.5 % more instructions (1 MB reply: 25.12 -> 25.50 per byte,
// bench/json/instructions.sh 1).
[[gnu::noinline]] char* write_deep_indentation(std::size_t length, Output& output, char* out) {
  out = output.ensure(out, length + kStepRoom);
  *out = '\n';
  std::memset(out + 1, ' ', length - 1);
  return out + length;
}

// A line feed and the indentation of `depth` levels: up to 31 within the step's room.
inline char* write_indentation(std::size_t depth, Output& output, char* out) {
  std::size_t length = 1 + 2 * depth;
  if (length <= kIndentCopy) {
    std::memcpy(out, kLineFeedAndSpaces.bytes, kIndentCopy);
    return out + length;
  }
  return write_deep_indentation(length, output, out);
}

char* write_literal(std::string_view literal, char* out) {
  std::memcpy(out, literal.data(), literal.size());
  return out + literal.size();
}

// What a walk reads: the entries, and the strings' bytes, which may be read up to `readable`
// (the arena and its terminating NUL) so that short ones go as one copy.
struct Source {
  const Storage& storage;
  const std::uint64_t* entries;
  const char* readable;
};

// An open array or object: its block, its size, and the element or member to write next.
struct Frame {
  std::size_t block;
  std::uint64_t count;
  std::uint64_t next;
  bool object;
};

// A value's head, within the step's room but for a string: a scalar whole, an empty container
// as "[]" or "{}", or the opening bracket of a container that becomes the innermost open one.
inline char* write_head(Source source, std::uint64_t entry, Output& output,
                        std::vector<Frame>& open, char* out) {
  switch (detail::tag_of(entry)) {
    case Tag::kNull:
      return write_literal("null", out);
    case Tag::kFalse:
      return write_literal("false", out);
    case Tag::kTrue:
      return write_literal("true", out);
    case Tag::kUnsigned:
    case Tag::kUnsignedWide:
      return detail::write_unsigned(source.storage.unsigned_of(entry), out);
    case Tag::kNegative:
    case Tag::kNegativeWide:
      *out++ = '-';
      return detail::write_unsigned(source.storage.magnitude_of(entry), out);
    case Tag::kDouble:
      return detail::write_float_form(source.storage.double_of(entry), out);
    case Tag::kString:
    case Tag::kStringWide:
    case Tag::kPlainString:
      return write_string_entry(source.storage, entry, source.readable, output, out);
    case Tag::kArray:
    case Tag::kObject:
      break;
  }
  const bool object = detail::tag_of(entry) == Tag::kObject;
  const std::size_t block = detail::payload_of(entry);
  const std::uint64_t count = source.entries[block];
  if (count == 0) return write_literal(object ? "{}" : "[]", out);
  *out++ = object ? '{' : '[';
  open.push_back({block, count, 0, object});
  return out;
}

// The steps after a value's head: each closes a container that is complete, or writes the comma,
// indentation and key before the next element or member and stops there. Makes the step's room
// before each, handing a full block to the sink first. True when the next value, in `entry`, is
// to be written at `out`; false when the text is complete, or when the sink refused a block, and
// then `out` is nullptr.
template <bool kIndented>
inline bool step_to_next_value(Source source, Output& output, TextSink* sink,
                               std::vector<Frame>& open, char*& out, std::uint64_t& entry) {
  for (;;) {
    if (open.empty()) return false;
    const std::size_t depth = open.size();
    Frame& frame = open.back();
    if (output.step_needs_look(out)) {
      if (sink != nullptr && static_cast<std::size_t>(out - output.begin()) >= kBlockSize) {
        if (!sink->write({output.begin(), static_cast<std::size_t>(out - output.begin())})) {
          out = nullptr;
          return false;
        }
        out = output.begin();
      }
      out = output.ensure(out, kStepRoom);
    }
    if (frame.next == frame.count) {
      if constexpr (kIndented) out = write_indentation(depth - 1, output, out);
      *out++ = frame.object ? '}' : ']';
      open.pop_back();
      continue;
    }
    if (frame.next > 0) *out++ = ',';
    if constexpr (kIndented) out = write_indentation(depth, output, out);
    if (frame.object) {
      const std::size_t at = frame.block + 1 + 2 * frame.next;
      out = write_key(source.storage, source.entries[at], source.readable, output, out);
      *out++ = ':';
      if constexpr (kIndented) *out++ = ' ';
      entry = source.entries[at + 1];
    } else {
      entry = source.entries[frame.block + 1 + frame.next];
    }
    ++frame.next;
    return true;
  }
}

// Writes `value` from `out` on, alternating a value's head and the steps to the next value; with
// a sink, hands over every full block. Returns the end of the text, or nullptr when the sink
// refused a block.
template <bool kIndented>
char* write_value(Value value, Output& output, char* out, TextSink* sink) {
  const Storage* storage = Storage::storage_of(value);
  if (storage == nullptr) return write_literal("null", output.ensure(out, 4));
  const Source source{*storage, storage->entries.data(),
                      storage->arena.data() + storage->arena.size() + 1};
  std::vector<Frame> open;  // the innermost last
  std::uint64_t entry = source.entries[Storage::node_of(value)];
  out = output.ensure(out, kStepRoom);
  for (;;) {
    out = write_head(source, entry, output, open, out);
    if (!step_to_next_value<kIndented>(source, output, sink, open, out, entry)) return out;
  }
}

}  // namespace

void detail::append_string_text(std::string& text, std::string_view value) {
  Output output(text, false);
  // Nothing past the string may be read: it is not in an arena.
  output.finish(
      write_string(value, value.data() + value.size(), output, text.data() + text.size()));
}

std::string compact_text(Value value) {
  std::string text;
  text.reserve(kInitialCapacity);
  Output output(text, false);
  output.finish(write_value<false>(value, output, output.begin(), nullptr));
  return text;
}

WriteOutcome write_indented(Value value, TextSink& sink) {
  // The block grows only for a string longer than the room left in it, and that is where memory
  // can run out.
  try {
    std::string block;
    // Room for a full block and the step that ends it: only a string longer than what is left
    // makes the block grow.
    block.reserve(kBlockSize + kStepRoom + kInitialCapacity);
    Output output(block, true);
    char* end = write_value<true>(value, output, output.begin(), &sink);
    if (end == nullptr) return WriteOutcome::kRefused;
    std::size_t size = static_cast<std::size_t>(end - output.begin());
    return size == 0 || sink.write({output.begin(), size}) ? WriteOutcome::kWritten
                                                           : WriteOutcome::kRefused;
  } catch (const std::bad_alloc&) {
    return WriteOutcome::kOutOfMemory;
  }
}

}  // namespace revori::protocol
