// The compact and the indented writer: one routine, the indented form adding line feeds and
// indentation. It walks the flat entries with an explicit stack of open containers, so depth
// costs no machine stack. Each step makes room for everything it may write at once and then
// writes through a raw pointer, so the bytes go out without a capacity check apiece.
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
// Room for any scalar other than a string: a float form, or a sign and what write_unsigned
// stores.
constexpr std::size_t kScalarRoom = 40;
static_assert(kScalarRoom >= detail::kFloatFormRoom && kScalarRoom >= 1 + 24);
// Room made once per step to the next element or member, enough for the comma, a line feed
// and the indentation of up to 31 levels (one copy of 64 bytes), a short plain key with its
// quotes (one copy of 32 bytes), ": " and a scalar other than a string: what goes beyond makes
// its own room.
constexpr std::size_t kStepRoom = 192;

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

// A line feed and the indentation of up to 31 levels, written with one copy of fixed size; deeper
// levels take the slow path. Writing every indentation with memset instead costs 3.3 % more
// instructions per reply (1 MB reply: 24.86 -> 25.67 per byte, bench/json/instructions.sh 1).
constexpr std::size_t kIndentCopy = 64;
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
  // Whether a step from `at` needs a look first: to make room for it, or, with blocks, to hand
  // over the full block before it. A step is kStepRoom bytes; one comparison tells both.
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
// Escapes `size` bytes at `bytes` to `out`, which has room for 6 * size + 16 bytes. Bytes up to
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

// Writes a string with its quotes; makes its own room, with `extra` bytes to spare after it.
char* write_string(std::string_view text, const char* readable, Output& output, char* out,
                   std::size_t extra = 0) {
  const char* bytes = text.data();
  std::size_t left = text.size();
  if (left <= kStringPiece) {
    out = output.ensure(out, 6 * left + 18 + extra);
    *out++ = '"';
    out = escape_piece(bytes, left, readable, out);
    *out++ = '"';
    return out;
  }
  out = output.ensure(out, 1);
  *out++ = '"';
  while (left > 0) {
    std::size_t piece = left < kStringPiece ? left : kStringPiece;
    out = escape_piece(bytes, piece, readable, output.ensure(out, 6 * piece + 17));
    bytes += piece;
    left -= piece;
  }
  out = output.ensure(out, 1 + extra);
  *out++ = '"';
  return out;
}

// A string whose bytes need no escape, with its quotes: copied whole, a short one (most keys)
// with one fixed-size copy that may read on into the arena, up to `readable`. Copying each
// string by its length instead, here and in write_key, costs 4.2 % more instructions per reply
// (1 MB reply: 24.86 -> 25.90 per byte, bench/json/instructions.sh 1).
constexpr std::size_t kShortCopy = 32;
static_assert(kStepRoom >= kIndentCopy + kShortCopy + 2 + 2 + kScalarRoom);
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

// A member's key; leaves room for ": " and a scalar after it. The caller has made room for a
// short plain key.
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
// leaves kStepRoom bytes after it. Kept out of line, away from the writer's loop: inlined, the
// run takes 1.5 % more instructions (1 MB reply: 25.12 -> 25.50 per byte,
// bench/json/instructions.sh 1).
[[gnu::noinline]] char* write_deep_indentation(std::size_t length, Output& output, char* out) {
  out = output.ensure(out, length + kStepRoom);
  *out = '\n';
  std::memset(out + 1, ' ', length - 1);
  return out + length;
}

// The caller has made room for kStepRoom bytes; a deeper indentation makes its own, and leaves
// that much after it.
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

struct Frame {
  std::size_t block;
  std::uint64_t count;
  std::uint64_t next;
  bool object;
};

// Writes `value` from `out` on; with a sink, hands over every full block and returns nullptr
// when the sink refuses one. Otherwise returns the end of the text.
template <bool kIndented>
char* write_value(Value value, Output& output, char* out, TextSink* sink) {
  const Storage* storage = Storage::storage_of(value);
  if (storage == nullptr) return write_literal("null", output.ensure(out, 4));
  const std::uint64_t* entries = storage->entries.data();
  // The arena's bytes and its terminating NUL may all be read.
  const char* readable = storage->arena.data() + storage->arena.size() + 1;
  // The innermost open container is kept apart from the ones around it, in locals that the
  // stores of text cannot alias, so its fields stay in registers.
  std::vector<Frame> around;
  Frame frame{};
  std::size_t depth = 0;  // open containers, `frame` the innermost
  std::uint64_t entry = entries[Storage::node_of(value)];
  // Each step makes room for the next, so that a scalar value needs no check of its own. With a
  // sink, the same one comparison also tells when a full block has gathered.
  out = output.ensure(out, kStepRoom);
  for (;;) {
    switch (detail::tag_of(entry)) {
      case Tag::kNull:
        out = write_literal("null", out);
        break;
      case Tag::kFalse:
        out = write_literal("false", out);
        break;
      case Tag::kTrue:
        out = write_literal("true", out);
        break;
      case Tag::kUnsigned:
      case Tag::kUnsignedWide:
        out = detail::write_unsigned(storage->unsigned_of(entry), out);
        break;
      case Tag::kNegative:
      case Tag::kNegativeWide:
        *out++ = '-';
        out = detail::write_unsigned(storage->magnitude_of(entry), out);
        break;
      case Tag::kDouble:
        out = detail::write_float_form(storage->double_of(entry), out);
        break;
      case Tag::kString:
      case Tag::kStringWide:
      case Tag::kPlainString:
        out = write_string_entry(*storage, entry, readable, output, out);
        break;
      case Tag::kArray:
      case Tag::kObject: {
        bool object = detail::tag_of(entry) == Tag::kObject;
        std::size_t block = detail::payload_of(entry);
        if (entries[block] == 0) {
          out = write_literal(object ? "{}" : "[]", out);
        } else {
          *out++ = object ? '{' : '[';
          if (depth > 0) around.push_back(frame);
          frame = {block, entries[block], 0, object};
          ++depth;
        }
        break;
      }
    }

    // Move on to the next element or member, closing every container that is done.
    for (;;) {
      if (depth == 0) return out;
      if (output.step_needs_look(out)) {
        if (sink != nullptr && static_cast<std::size_t>(out - output.begin()) >= kBlockSize) {
          if (!sink->write({output.begin(), static_cast<std::size_t>(out - output.begin())})) {
            return nullptr;
          }
          out = output.begin();
        }
        out = output.ensure(out, kStepRoom);
      }
      if (frame.next == frame.count) {
        if constexpr (kIndented) out = write_indentation(depth - 1, output, out);
        *out++ = frame.object ? '}' : ']';
        if (--depth > 0) {
          frame = around.back();
          around.pop_back();
        }
        continue;
      }
      if (frame.next > 0) *out++ = ',';
      if constexpr (kIndented) out = write_indentation(depth, output, out);
      if (frame.object) {
        std::size_t at = frame.block + 1 + 2 * frame.next;
        out = write_key(*storage, entries[at], readable, output, out);
        *out++ = ':';
        if constexpr (kIndented) *out++ = ' ';
        entry = entries[at + 1];
      } else {
        entry = entries[frame.block + 1 + frame.next];
      }
      ++frame.next;
      break;
    }
  }
}

}  // namespace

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
