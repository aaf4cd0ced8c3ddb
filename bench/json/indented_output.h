// Buffered output of indented JSON text for the peer printers: the same bytes as revori's
// indented writer (two spaces per level, ": " after keys, its escapes and float form), written
// to standard output in large blocks. The printers walk their own library's document and call
// these pieces; only the parsing differs between them.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

namespace revori::bench {

namespace detail {
inline constexpr std::size_t kMaxDepth = 127;
// A line feed followed by the indentation of the deepest level; a prefix serves every level.
inline constexpr std::array<char, 1 + 2 * kMaxDepth> kLines = [] {
  std::array<char, 1 + 2 * kMaxDepth> text{};
  text.fill(' ');
  text[0] = '\n';
  return text;
}();
}  // namespace detail

class IndentedOutput {
 public:
  IndentedOutput();
  IndentedOutput(const IndentedOutput&) = delete;
  IndentedOutput& operator=(const IndentedOutput&) = delete;

  void raw(char byte) {
    reserve(1);
    buffer_[size_++] = byte;
  }
  void raw(std::string_view bytes) {
    if (kCapacity - size_ < bytes.size()) {
      flush();
      if (bytes.size() > kCapacity) {
        write_through(bytes);
        return;
      }
    }
    std::memcpy(buffer_.get() + size_, bytes.data(), bytes.size());
    size_ += bytes.size();
  }
  // A line feed and the indentation of `depth` levels; deeper levels than revori reads are
  // indented as the deepest one.
  void line(std::size_t depth) {
    raw(std::string_view(detail::kLines.data(), 1 + 2 * std::min(depth, detail::kMaxDepth)));
  }

  void string(std::string_view content);  // quoted, with revori's escapes
  void unsigned_integer(std::uint64_t value);
  void negative_integer(std::int64_t value);
  void real(double value);  // revori's float form of the shortest round-trip digits

  // Writes what is buffered to standard output. False once any write has failed.
  bool flush();

 private:
  static constexpr std::size_t kCapacity = 1 << 16;

  void write_through(std::string_view bytes);

  void reserve(std::size_t bytes) {
    if (kCapacity - size_ < bytes) flush();
  }

  std::unique_ptr<char[]> buffer_;
  std::size_t size_ = 0;
  bool failed_ = false;
};

}  // namespace revori::bench
