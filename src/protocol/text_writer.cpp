// The compact and the indented writer: one routine, the indented form adding line feeds and
// indentation. It walks the flat entries with an explicit stack of open containers, so depth
// costs no machine stack, and writes through raw pointers into one growing buffer.
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "protocol.h"
#include "storage.h"

namespace revori::protocol {

using detail::Storage;
using detail::Tag;

namespace {

constexpr std::size_t kInitialCapacity = 128;
// write_indented hands the sink a block once this much has gathered.
constexpr std::size_t kBlockSize = 64 * 1024;

// For each byte, 0 when it is written as itself, else the letter after the backslash
// ('u' for the \u00XX form).
constexpr auto kEscapes = [] {
  struct Table {
    char letter[256];
  } table{};
  for (int c = 0; c < 0x20; ++c) table.letter[c] = 'u';
  table.letter['\b'] = 'b';
  table.letter['\t'] = 't';
  table.letter['\n'] = 'n';
  table.letter['\f'] = 'f';
  table.letter['\r'] = 'r';
  table.letter['"'] = '"';
  table.letter['\\'] = '\\';
  return table;
}();

constexpr char kHexDigits[] = "0123456789abcdef";
constexpr std::string_view kSpaces =
    "                                                                                "
    "                                                                                ";

// A growing byte buffer written through raw pointers: callers reserve room for a piece, write
// it, and commit the new end.
class Output {
 public:
  explicit Output(std::string& text) : text_(&text), size_(text.size()) {}
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  ~Output() { text_->resize(size_); }

  char* reserve(std::size_t room) {
    if (text_->size() - size_ < room) {
      std::size_t wanted = size_ + room;
      std::size_t grown = text_->capacity() * 2;
      text_->resize(grown > wanted ? grown : wanted);
    }
    return text_->data() + size_;
  }
  void commit(char* end) { size_ = static_cast<std::size_t>(end - text_->data()); }
  void append(std::string_view bytes) {
    char* out = reserve(bytes.size());
    std::memcpy(out, bytes.data(), bytes.size());
    commit(out + bytes.size());
  }
  void append(char c) {
    char* out = reserve(1);
    *out = c;
    commit(out + 1);
  }
  std::size_t size() const { return size_; }
  std::string_view written() const { return {text_->data(), size_}; }
  void clear() { size_ = 0; }

 private:
  std::string* text_;
  std::size_t size_;
};

void write_string(std::string_view bytes, Output& out) {
  out.append('"');
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t run = i;
    while (run < bytes.size() && kEscapes.letter[static_cast<unsigned char>(bytes[run])] == 0) {
      ++run;
    }
    out.append(bytes.substr(i, run - i));
    if (run == bytes.size()) break;
    auto c = static_cast<unsigned char>(bytes[run]);
    char letter = kEscapes.letter[c];
    char* p = out.reserve(6);
    *p++ = '\\';
    *p++ = letter;
    if (letter == 'u') {
      *p++ = '0';
      *p++ = '0';
      *p++ = kHexDigits[c >> 4];
      *p++ = kHexDigits[c & 15];
    }
    out.commit(p);
    i = run + 1;
  }
  out.append('"');
}

void write_unsigned(std::uint64_t value, Output& out) {
  char* p = out.reserve(20);
  out.commit(std::to_chars(p, p + 20, value).ptr);
}

void write_double(double value, Output& out) {
  if (!std::isfinite(value)) {
    out.append("null");
    return;
  }
  if (std::signbit(value)) out.append('-');
  if (value == 0.0) {
    out.append("0.0");
    return;
  }
  // The shortest digits that read back as the value, nearest when several do, laid out anew.
  char scientific[32];
  char* end = std::to_chars(scientific, scientific + sizeof scientific, std::fabs(value),
                            std::chars_format::scientific)
                  .ptr;
  char digits[20];
  std::size_t count = 0;
  const char* p = scientific;
  for (; *p != 'e'; ++p) {
    if (*p != '.') digits[count++] = *p;
  }
  int exponent = 0;
  std::from_chars(p[1] == '+' ? p + 2 : p + 1, end, exponent);

  char* o = out.reserve(32);
  if (exponent >= -5 && exponent <= -1) {
    *o++ = '0';
    *o++ = '.';
    for (int i = 0; i < -exponent - 1; ++i) *o++ = '0';
    std::memcpy(o, digits, count);
    o += count;
  } else if (exponent >= 0 && exponent <= 15) {
    auto integer_digits = static_cast<std::size_t>(exponent) + 1;
    if (count <= integer_digits) {
      std::memcpy(o, digits, count);
      o += count;
      for (std::size_t i = count; i < integer_digits; ++i) *o++ = '0';
      *o++ = '.';
      *o++ = '0';
    } else {
      std::memcpy(o, digits, integer_digits);
      o += integer_digits;
      *o++ = '.';
      std::memcpy(o, digits + integer_digits, count - integer_digits);
      o += count - integer_digits;
    }
  } else {
    *o++ = digits[0];
    if (count > 1) {
      *o++ = '.';
      std::memcpy(o, digits + 1, count - 1);
      o += count - 1;
    }
    *o++ = 'e';
    *o++ = exponent < 0 ? '-' : '+';
    o = std::to_chars(o, o + 4, exponent < 0 ? -exponent : exponent).ptr;
  }
  out.commit(o);
}

void write_indentation(std::size_t depth, Output& out) {
  out.append('\n');
  std::size_t spaces = 2 * depth;
  while (spaces > 0) {
    std::size_t piece = spaces < kSpaces.size() ? spaces : kSpaces.size();
    out.append(kSpaces.substr(0, piece));
    spaces -= piece;
  }
}

struct Frame {
  std::size_t block;
  std::uint64_t count;
  std::uint64_t next;
  bool object;
};

// Writes `value`; with a sink, hands over every full block and stops when the sink refuses.
template <bool kIndented>
bool write_value(Value value, Output& out, TextSink* sink) {
  const Storage* storage = Storage::storage_of(value);
  if (storage == nullptr) {
    out.append("null");
    return true;
  }
  const std::uint64_t* entries = storage->entries.data();
  std::vector<Frame> open;
  std::uint64_t entry = entries[Storage::node_of(value)];
  for (;;) {
    if (sink != nullptr && out.size() >= kBlockSize) {
      if (!sink->write(out.written())) return false;
      out.clear();
    }
    switch (detail::tag_of(entry)) {
      case Tag::kNull:
        out.append("null");
        break;
      case Tag::kFalse:
        out.append("false");
        break;
      case Tag::kTrue:
        out.append("true");
        break;
      case Tag::kUnsigned:
      case Tag::kUnsignedWide:
        write_unsigned(storage->unsigned_of(entry), out);
        break;
      case Tag::kNegative:
      case Tag::kNegativeWide:
        out.append('-');
        write_unsigned(storage->magnitude_of(entry), out);
        break;
      case Tag::kDouble:
        write_double(storage->double_of(entry), out);
        break;
      case Tag::kString:
      case Tag::kStringWide:
        write_string(storage->string_of(entry), out);
        break;
      case Tag::kArray:
      case Tag::kObject: {
        bool object = detail::tag_of(entry) == Tag::kObject;
        std::size_t block = detail::payload_of(entry);
        if (entries[block] == 0) {
          out.append(object ? "{}" : "[]");
        } else {
          out.append(object ? '{' : '[');
          open.push_back({block, entries[block], 0, object});
        }
        break;
      }
    }

    // Move on to the next element or member, closing every container that is done.
    for (;;) {
      if (open.empty()) return true;
      Frame& frame = open.back();
      if (frame.next == frame.count) {
        if constexpr (kIndented) write_indentation(open.size() - 1, out);
        out.append(frame.object ? '}' : ']');
        open.pop_back();
        continue;
      }
      if (frame.next > 0) out.append(',');
      if constexpr (kIndented) write_indentation(open.size(), out);
      if (frame.object) {
        std::size_t at = frame.block + 1 + 2 * frame.next;
        write_string(storage->string_of(entries[at]), out);
        out.append(kIndented ? std::string_view(": ") : std::string_view(":"));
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

void write_compact(Value value, std::string& out) {
  Output output(out);
  write_value<false>(value, output, nullptr);
}

std::string compact_text(Value value) {
  std::string text;
  text.reserve(kInitialCapacity);
  write_compact(value, text);
  return text;
}

std::string indented_text(Value value) {
  std::string text;
  text.reserve(kInitialCapacity);
  {
    Output output(text);
    write_value<true>(value, output, nullptr);
  }
  return text;
}

bool write_indented(Value value, TextSink& sink) {
  std::string block;
  block.reserve(kBlockSize + kInitialCapacity);
  Output output(block);
  if (!write_value<true>(value, output, &sink)) return false;
  return output.size() == 0 || sink.write(output.written());
}

}  // namespace revori::protocol
