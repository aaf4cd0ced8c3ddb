#include "protocol/string_literal.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/utf8.h"
#include "protocol/byte_scan.h"

namespace revori::protocol::detail {

namespace {

constexpr int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The decoding part, from the first escape on.
class Decoder {
 public:
  Decoder(char* text, std::size_t size, std::size_t start) : text_(text), size_(size) {
    begin_ = text + start + 1;
  }

  StringLiteral run(std::size_t r);

 private:
  bool escape(std::size_t& r, char*& out);
  bool unicode_escape(std::size_t& r, char*& out);
  // Reads the four hexadecimal digits at `at`, which the caller has checked are in the text.
  bool hex(std::size_t at, std::uint32_t& value);
  bool fail(ReadErrorCode code, std::size_t position) { return fail(code, position, position - 1); }
  // A failure whose position lies past `unread`, the first of the bytes after a "\u".
  bool fail(ReadErrorCode code, std::size_t position, std::size_t unread) {
    result_ = string_failure(code, position, unread);
    return false;
  }

  char* text_;
  std::size_t size_;
  char* begin_;
  StringLiteral result_{};
};

StringLiteral Decoder::run(std::size_t r) {
  char* out = text_ + r;
  for (;;) {
    if (r + 16 <= size_) {
      // As below, sixteen bytes at a time while they last. Byte by byte only, the whole run
      // takes 1.1 % more instructions (16 MB reply: 24.01 -> 24.27 per byte,
      // bench/json/instructions.sh).
      // The block goes through a local copy because the decoded text is written in place:
      // `out` trails `r` by what the escapes so far have saved, so the sixteen bytes stored at
      // `out` may overlap the sixteen read at `r`, which one memcpy between them must not.
      char bytes[16];
      std::memcpy(bytes, text_ + r, 16);
      const unsigned special = special_bytes_16(bytes);
      if (special == 0) {
        std::memcpy(out, bytes, 16);
        out += 16;
        r += 16;
        continue;
      }
      const auto plain = static_cast<unsigned>(std::countr_zero(special));
      std::memcpy(out, bytes, plain);
      out += plain;
      r += plain;
    }
    auto c = static_cast<unsigned char>(text_[r]);
    if (c == '"') return {true, static_cast<std::size_t>(out - begin_), r + 1, {}, 0, false};
    if (c < 0x20) {
      if (r == size_) return string_failure(ReadErrorCode::kEofWhileParsingString, size_);
      return string_failure(ReadErrorCode::kControlCharacterWhileParsingString, r + 1);
    }
    if (c != '\\') {
      *out++ = static_cast<char>(c);
      ++r;
      continue;
    }
    ++r;
    if (r == size_) return string_failure(ReadErrorCode::kEofWhileParsingString, size_);
    if (!escape(r, out)) return result_;
  }
}

// Decodes the escape whose letter is at `r` to `out`; advances both past it.
bool Decoder::escape(std::size_t& r, char*& out) {
  char letter = text_[r];
  char decoded;
  switch (letter) {
    case '"':
    case '\\':
    case '/':
      decoded = letter;
      break;
    case 'b':
      decoded = '\b';
      break;
    case 'f':
      decoded = '\f';
      break;
    case 'n':
      decoded = '\n';
      break;
    case 'r':
      decoded = '\r';
      break;
    case 't':
      decoded = '\t';
      break;
    case 'u':
      return unicode_escape(r, out);
    default:
      return fail(ReadErrorCode::kInvalidEscape, r + 1);
  }
  *out++ = decoded;
  ++r;
  return true;
}

// One "u" escape, or a surrogate pair of two; `r` is at the first "u".
bool Decoder::unicode_escape(std::size_t& r, char*& out) {
  if (size_ - (r + 1) < 4) return fail(ReadErrorCode::kEofWhileParsingString, size_, r + 1);
  std::uint32_t code_point;
  if (!hex(r + 1, code_point)) return false;
  r += 5;
  if (code_point >= 0xDC00 && code_point <= 0xDFFF) {
    return fail(ReadErrorCode::kLoneLeadingSurrogateInHexEscape, r);
  }
  if (code_point >= 0xD800 && code_point <= 0xDBFF) {
    if (r == size_) return fail(ReadErrorCode::kEofWhileParsingString, size_);
    if (text_[r] != '\\') return fail(ReadErrorCode::kUnexpectedEndOfHexEscape, r + 1);
    if (r + 1 == size_) return fail(ReadErrorCode::kEofWhileParsingString, size_);
    if (text_[r + 1] != 'u') return fail(ReadErrorCode::kUnexpectedEndOfHexEscape, r + 2);
    if (size_ - (r + 2) < 4) return fail(ReadErrorCode::kEofWhileParsingString, size_, r + 2);
    std::uint32_t low;
    if (!hex(r + 2, low)) return false;
    r += 6;
    if (low < 0xDC00 || low > 0xDFFF) {
      return fail(ReadErrorCode::kLoneLeadingSurrogateInHexEscape, r);
    }
    code_point = 0x10000 + ((code_point - 0xD800) << 10) + (low - 0xDC00);
  }
  out = utf8::encode(code_point, out);
  return true;
}

bool Decoder::hex(std::size_t at, std::uint32_t& value) {
  value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    int digit = hex_value(text_[at + i]);
    if (digit < 0) return fail(ReadErrorCode::kInvalidEscape, at + 4, at);
    value = value << 4 | static_cast<std::uint32_t>(digit);
  }
  return true;
}

}  // namespace

StringLiteral decode_string_literal(char* text, std::size_t size, std::size_t start,
                                    std::size_t escape) {
  return Decoder(text, size, start).run(escape);
}

}  // namespace revori::protocol::detail
