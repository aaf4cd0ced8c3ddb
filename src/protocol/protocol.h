// The control protocol: JSON values with their compact and indented text forms, the reader with
// its exact error messages, and the request line sent to the window manager.
//
// Values live in a Document, which owns one whole value tree in a few flat buffers; a Value is a
// cheap read-only view into it. Documents are made by the reader (`parse`) or by a Builder. The
// request needs no Document: its text is written directly.
//
// Memory: the reader and the indented writer, whose memory grows with the reply, report running
// out of it as a value (OutOfMemory). The Builder and compact_text, which make other small
// values, let std::bad_alloc through, as the standard containers they are made of do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "base/argument_value.h"
#include "base/result.h"

namespace revori::protocol {

namespace detail {
struct Storage;       // the flat buffers of one document; defined in the implementation
class TreeAssembler;  // the open containers while a document is built
}  // namespace detail

enum class Kind : std::uint8_t {
  kNull,
  kBoolean,
  kUnsigned,  // 0 to 2^64-1
  kNegative,  // -2^63 to -1
  kDouble,    // finite only
  kString,
  kArray,
  kObject,
};

// A read-only view of one value inside a Document. Valid while the Document that owns it is
// alive; moving the Document does not invalidate it. Accessors other than kind() require the
// matching kind (checked by assertion in debug builds only).
class Value {
 public:
  Kind kind() const;
  bool is_null() const { return kind() == Kind::kNull; }

  bool as_boolean() const;
  std::uint64_t as_unsigned() const;
  std::int64_t as_negative() const;
  double as_double() const;
  std::string_view as_string() const;  // the decoded bytes; may hold U+0000

  // Elements of an array or members of an object; 0 for every other kind.
  std::size_t size() const;
  Value element(std::size_t index) const;
  // Members of an object are kept in ascending byte order of their keys, each key once.
  std::string_view key(std::size_t index) const;
  Value member(std::size_t index) const;

  // Key lookup: the member with exactly this key, or nothing when this is not an object or
  // has no such member.
  std::optional<Value> find(std::string_view key) const;

  // Deep equality of kind and content (the number forms are distinct: 1 is not 1.0).
  friend bool operator==(Value a, Value b);

 private:
  friend class Document;
  friend struct detail::Storage;
  Value(const detail::Storage* storage, std::size_t node) : storage_(storage), node_(node) {}
  const detail::Storage* storage_;
  std::size_t node_;
};

// Owns one complete value tree. A default-constructed Document holds null.
class Document {
 public:
  Document();
  ~Document();
  Document(Document&&) noexcept;
  Document& operator=(Document&&) noexcept;
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  Value root() const;

 private:
  friend class Builder;
  friend class Reader;
  explicit Document(std::unique_ptr<detail::Storage> storage);
  std::unique_ptr<detail::Storage> storage_;
};

// Builds a Document from a sequence of events, in text order: scalars, begin/end of arrays and
// objects, and inside an object a key before each value. Object members may come in any order;
// they are sorted by key when the object ends, and a repeated key keeps the last value.
// Using it out of that order (a value without a key inside an object, unbalanced ends, finish()
// before the one top-level value is complete) is a programming error.
class Builder {
 public:
  Builder();
  ~Builder();
  Builder(const Builder&) = delete;
  Builder& operator=(const Builder&) = delete;

  void null();
  void boolean(bool value);
  void unsigned_integer(std::uint64_t value);
  void negative_integer(std::int64_t value);  // value < 0
  void integer(std::int64_t value);           // the unsigned form when value >= 0
  void number(double value);                  // null when value is infinite or NaN
  void string(std::string_view value);
  void begin_array();
  void end_array();
  void begin_object();
  void key(std::string_view key);
  void end_object();

  Document finish();

 private:
  // The tree under construction, started afresh on the first event after finish().
  detail::TreeAssembler& tree();
  detail::Storage& storage();

  std::unique_ptr<detail::Storage> storage_;
  std::unique_ptr<detail::TreeAssembler> tree_;
};

// Memory ran out: the step stopped and gave back what it had taken. It is kept apart from the
// step's own errors, since the text that tells a user about it is the system's.
struct OutOfMemory {};

// ---------------------------------------------------------------------------------------------
// Reader

enum class ReadErrorCode : std::uint8_t {
  kEofWhileParsingList,
  kEofWhileParsingObject,
  kEofWhileParsingString,
  kEofWhileParsingValue,
  kExpectedColon,
  kExpectedListCommaOrEnd,
  kExpectedObjectCommaOrEnd,
  kExpectedIdent,
  kExpectedValue,
  kInvalidEscape,
  kInvalidNumber,
  kNumberOutOfRange,
  kControlCharacterWhileParsingString,
  kKeyMustBeAString,
  kLoneLeadingSurrogateInHexEscape,
  kTrailingComma,
  kTrailingCharacters,
  kUnexpectedEndOfHexEscape,
  kRecursionLimitExceeded,
};

struct ReadError {
  ReadErrorCode code;
  std::uint64_t line;    // 1-based
  std::uint64_t column;  // bytes since the last line feed before the error position

  std::string_view message() const;  // for example "EOF while parsing a value"
  std::string text() const;          // message, " at line ", line, " column ", column
};

// Why parse gave no document: the text is not exactly one JSON value, or the document did not
// fit in memory.
using ParseError = std::variant<ReadError, OutOfMemory>;

// Reads `text` (valid UTF-8, checked by the caller) as exactly one JSON value with optional
// white space around it. Takes the text by value: its buffer is reused for the decoded strings,
// so the caller's copy is released as soon as the document no longer needs it. Never reads out
// of bounds, never recurses, and opens at most 127 arrays and objects at once.
Result<Document, ParseError> parse(std::string text);

// ---------------------------------------------------------------------------------------------
// Writers. Neither fails; neither writes a line feed after the outermost value.

// The compact text (no white space) in a new buffer whose initial capacity is 128 bytes.
std::string compact_text(Value value);

// Appends `value` to `text` as a JSON string: in quotes, with the writers' escapes, the bytes
// either writer writes for a string holding `value` (which must be valid UTF-8).
void append_string_text(std::string& text, std::string_view value);

// Receives the indented text in large blocks, so that a huge value is never held twice.
class TextSink {
 public:
  virtual ~TextSink() = default;
  // Returns false when the block could not be taken; writing then stops at once.
  virtual bool write(std::string_view block) = 0;
};
enum class WriteOutcome : std::uint8_t {
  kWritten,      // the whole text went to the sink
  kRefused,      // the sink refused a block; nothing was written after it
  kOutOfMemory,  // there was no memory for the text of a long string; nothing was written after it
};
// Streams the indented text (two spaces per level) of `value` into `sink`.
[[nodiscard]] WriteOutcome write_indented(Value value, TextSink& sink);

// ---------------------------------------------------------------------------------------------
// Requests

// The wire name of a command: its subcommand name with every "-" replaced by "_"
// ("move-to-workspace" goes out as "move_to_workspace").
std::string wire_name(std::string_view subcommand_name);

// One member of a request's "args": the argument's id and its value.
struct RequestArgument {
  std::string_view id;
  ArgumentValue value;
};

// The compact text of the request {"args":{...},"command":wire name}, without a line feed,
// written straight from the arguments: the bytes the compact writer would write for that value.
// The members of "args" come in ascending byte order of their ids (an id given twice keeps its
// last value); text goes out as a string with the writers' escapes, an unsigned integer as is,
// and a 32-bit float widened exactly to a double in the writers' shortest form, or as null when
// it is infinite or NaN. The text starts with a capacity of 128 bytes. Cannot fail.
std::string request_text(std::string_view subcommand_name,
                         std::span<const RequestArgument> arguments);

}  // namespace revori::protocol
