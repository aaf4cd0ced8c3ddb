/*
 * Turns a ReadError into the words a user sees. One function maps the code to a fixed phrase, and
 * the other appends the stored line and column to it, so the position is printed just as the
 * reader computed it.
 */
#include <cstddef>
#include <string>
#include <string_view>

#include "protocol/protocol.h"

namespace revori::protocol {

// The view points at a string literal, so it stays valid after the ReadError is gone.
std::string_view ReadError::message() const {
  switch (code) {
    case ReadErrorCode::kEofWhileParsingList:
      return "EOF while parsing a list";
    case ReadErrorCode::kEofWhileParsingObject:
      return "EOF while parsing an object";
    case ReadErrorCode::kEofWhileParsingString:
      return "EOF while parsing a string";
    case ReadErrorCode::kEofWhileParsingValue:
      return "EOF while parsing a value";
    case ReadErrorCode::kExpectedColon:
      return "expected `:`";
    case ReadErrorCode::kExpectedListCommaOrEnd:
      return "expected `,` or `]`";
    case ReadErrorCode::kExpectedObjectCommaOrEnd:
      return "expected `,` or `}`";
    case ReadErrorCode::kExpectedIdent:
      return "expected ident";
    case ReadErrorCode::kExpectedValue:
      return "expected value";
    case ReadErrorCode::kInvalidEscape:
      return "invalid escape";
    case ReadErrorCode::kInvalidNumber:
      return "invalid number";
    case ReadErrorCode::kNumberOutOfRange:
      return "number out of range";
    case ReadErrorCode::kControlCharacterWhileParsingString:
      // The doubled backslash prints as one; a single one would begin a universal character name.
      return "control character (\\u0000-\\u001F) found while parsing a string";
    case ReadErrorCode::kKeyMustBeAString:
      return "key must be a string";
    case ReadErrorCode::kLoneLeadingSurrogateInHexEscape:
      return "lone leading surrogate in hex escape";
    case ReadErrorCode::kTrailingComma:
      return "trailing comma";
    case ReadErrorCode::kTrailingCharacters:
      return "trailing characters";
    case ReadErrorCode::kUnexpectedEndOfHexEscape:
      return "unexpected end of hex escape";
    case ReadErrorCode::kRecursionLimitExceeded:
      return "recursion limit exceeded";
  }
  // Reached only when code holds no named enumerator, since each has its case above.
  return "unknown error";
}

std::string ReadError::text() const {
  std::string out(message());
  out += " at line ";
  out += std::to_string(line);
  out += " column ";
  out += std::to_string(column);
  return out;
}

}  // namespace revori::protocol
