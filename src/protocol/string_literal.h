// Reading one string literal of the reader's grammar, decoding it in place.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "protocol/byte_scan.h"
#include "protocol/protocol.h"

namespace revori::protocol::detail {

struct StringLiteral {
  bool ok;
  std::size_t length;  // ok: the decoded length
  std::size_t end;     // ok: the index just past the closing quote; else the error's offset
  ReadErrorCode error;
  // Failure: bytes from here up to `end` are text the error position covers that no one has
  // looked at for line feeds (the byte at the position, or the bytes after a "\u").
  std::size_t unread;
  // ok: the literal held no escape, so its bytes need none when written
  bool plain;
};

// The part of read_string_literal from the first backslash, at `escape`, on.
StringLiteral decode_string_literal(char* text, std::size_t size, std::size_t start,
                                    std::size_t escape);

inline StringLiteral string_failure(ReadErrorCode code, std::size_t position, std::size_t unread) {
  return {false, 0, position, code, unread, false};
}
inline StringLiteral string_failure(ReadErrorCode code, std::size_t position) {
  return string_failure(code, position, position - 1);
}

// Reads the string whose opening quote is at `start` in `text`, which holds `size` bytes
// followed by a NUL. The decoded bytes are written over the literal from start + 1 on: a
// decoded string is never longer than its escaped form, and nothing is written at or past a
// byte not yet read. Bytes after the decoded string, up to the closing quote, are left
// undefined.
//
// Plain bytes are only scanned, sixteen at a time while sixteen are left (special_bytes_16);
// the first escape hands over to the decoder. Scanning byte by byte instead costs 6.5 % more
// instructions per reply (1 MB reply: 24.86 -> 26.48 per byte, bench/json/instructions.sh 1).
inline StringLiteral read_string_literal(char* text, std::size_t size, std::size_t start) {
  std::size_t r = start + 1;
  for (;;) {
    if (r + 16 <= size) {
      unsigned special = special_bytes_16(text + r);
      if (special == 0) {
        r += 16;
        continue;
      }
      r += static_cast<unsigned>(std::countr_zero(special));
    }
    auto c = static_cast<unsigned char>(text[r]);
    if (c == '"') return {true, r - (start + 1), r + 1, {}, 0, true};
    if (c == '\\') return decode_string_literal(text, size, start, r);
    if (c < 0x20) {
      if (r == size) return string_failure(ReadErrorCode::kEofWhileParsingString, size);
      return string_failure(ReadErrorCode::kControlCharacterWhileParsingString, r + 1);
    }
    ++r;
  }
}

}  // namespace revori::protocol::detail
