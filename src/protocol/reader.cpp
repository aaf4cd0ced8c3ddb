// The reader: one pass over the text, no recursion. Open containers are tracked in a fixed
// array of at most 127 frames; their children wait in the TreeAssembler until they close.
// Strings are decoded in place, inside the text buffer that the Document then keeps as its
// arena, which is safe because a decoded string is never longer than its escaped form.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "protocol/number_literal.h"
#include "protocol/protocol.h"
#include "protocol/storage.h"
#include "protocol/string_literal.h"
#include "protocol/tree_assembler.h"

namespace revori::protocol {

using detail::make_entry;
using detail::Tag;

namespace {

constexpr std::size_t kMaxOpen = 127;

}  // namespace

class Reader {
 public:
  explicit Reader(std::string text)
      : storage_(std::make_unique<detail::Storage>()), tree_(*storage_) {
    storage_->arena = std::move(text);
    text_ = storage_->arena.data();
    size_ = storage_->arena.size();
    // A window tree needs about one entry per eight bytes of text; reserving that at once
    // spares the copies of growing step by step: 2.1 % of the instructions per reply (1 MB
    // reply: 24.86 -> 25.39 per byte without it, bench/json/instructions.sh 1).
    storage_->entries.reserve(size_ / 8 + 64);
  }

  Result<Document, ReadError> run();

 private:
  // Where the reader stands after one of its steps.
  enum class Step : std::uint8_t {
    kValueBegins,    // a value must begin at pos_, after white space
    kValueComplete,  // a value was read whole; what follows may close containers
    kTextComplete,   // the one top-level value is complete and only white space followed it
    kFailed,         // error_ tells why
  };
  // The steps are inlined into run, so that the loop over the text is one function whose step
  // results the compiler turns into plain jumps: left to the compiler, three of them stay out of
  // line and the run takes 11.6 % more instructions (1 MB reply: 25.14 -> 28.06 per byte,
  // bench/json/instructions.sh 1).
  [[gnu::always_inline]] Step read_value();
  [[gnu::always_inline]] Step open(bool object);
  [[gnu::always_inline]] Step close_completed();
  [[gnu::always_inline]] Step next_after_comma(bool in_object);
  void close(bool object) {
    if (object) {
      tree_.close_object();
    } else {
      tree_.close_array();
    }
  }

  // The std::string's terminating NUL stops every scan loop at the end of the text; each loop
  // then tells the end from a NUL inside the text by its position.
  void skip_white_space() {
    for (;;) {
      char c = text_[pos_];
      if (static_cast<unsigned char>(c) > ' ') return;  // most often: compact text
      if (c == ' ' || c == '\t' || c == '\r') {
        ++pos_;
      } else if (c == '\n') {
        ++pos_;
        ++line_feeds_;
        line_start_ = pos_;
      } else {
        return;
      }
    }
  }
  bool at_end() const { return pos_ == size_; }

  // Records the error at byte offset `position` (see ReadError) and returns false. Line feeds
  // in text_[unread, position) have not been counted yet: by default only the byte before the
  // position, but an error inside a \u escape lies up to four bytes past the last one read.
  bool fail(ReadErrorCode code, std::size_t position) {
    return fail(code, position, position == 0 ? 0 : position - 1);
  }
  bool fail(ReadErrorCode code, std::size_t position, std::size_t unread);
  Step failed(ReadErrorCode code, std::size_t position) {
    fail(code, position);
    return Step::kFailed;
  }

  bool read_literal(const char* word, std::size_t length, Tag tag);
  // Strings, keys and numbers are most of a reply: inlined, they cost no call apiece. Left to
  // the compiler, the run takes 6.1 % more instructions (1 MB reply: 24.86 -> 26.37 per byte,
  // bench/json/instructions.sh 1).
  [[gnu::always_inline]] bool read_number();
  [[gnu::always_inline]] bool read_string();
  [[gnu::always_inline]] bool read_key();

  std::unique_ptr<detail::Storage> storage_;
  detail::TreeAssembler tree_;
  char* text_;
  std::size_t size_;
  std::size_t pos_ = 0;
  // Line feeds can only stand in white space (a raw one inside a string is an error at once),
  // so counting them while skipping white space gives the line of an error position, but for
  // the few bytes an error may lie past (see fail).
  std::uint64_t line_feeds_ = 0;
  std::size_t line_start_ = 0;
  std::size_t depth_ = 0;  // open arrays and objects
  bool is_object_[kMaxOpen] = {};
  std::optional<ReadError> error_;
};

bool Reader::fail(ReadErrorCode code, std::size_t position, std::size_t unread) {
  std::uint64_t line = 1 + line_feeds_;
  std::size_t start = line_start_;
  for (std::size_t i = std::max(unread, start); i < position && i < size_; ++i) {
    if (text_[i] == '\n') {
      ++line;
      start = i + 1;
    }
  }
  error_ = ReadError{code, line, position - start};
  return false;
}

// The text alternates between two steps until it fails or ends: where a value must begin, it
// is read (a scalar whole, a container only opened), and once a value is complete, the
// containers it completes are closed, up to where the next value must begin.
Result<Document, ReadError> Reader::run() {
  for (;;) {
    Step step = read_value();
    if (step == Step::kValueComplete) step = close_completed();
    if (step == Step::kValueBegins) continue;
    if (step == Step::kFailed) return *error_;
    tree_.finish();
    return Document(std::move(storage_));
  }
}

inline Reader::Step Reader::read_value() {
  skip_white_space();
  // The end of the text reads as its NUL, which begins no value.
  switch (text_[pos_]) {
    case '[':
      return open(false);
    case '{':
      return open(true);
    case '"':
      return read_string() ? Step::kValueComplete : Step::kFailed;
    case 't':
      return read_literal("true", 4, Tag::kTrue) ? Step::kValueComplete : Step::kFailed;
    case 'f':
      return read_literal("false", 5, Tag::kFalse) ? Step::kValueComplete : Step::kFailed;
    case 'n':
      return read_literal("null", 4, Tag::kNull) ? Step::kValueComplete : Step::kFailed;
    case '-':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
      return read_number() ? Step::kValueComplete : Step::kFailed;
    default:
      if (at_end()) return failed(ReadErrorCode::kEofWhileParsingValue, size_);
      return failed(ReadErrorCode::kExpectedValue, pos_ + 1);
  }
}

// The bracket at pos_ opens an array or an object: an empty one is complete at once; otherwise
// its first element, or its first member's value after the key, begins.
inline Reader::Step Reader::open(bool object) {
  if (depth_ == kMaxOpen) return failed(ReadErrorCode::kRecursionLimitExceeded, pos_ + 1);
  ++pos_;
  skip_white_space();
  if (at_end()) {
    return failed(
        object ? ReadErrorCode::kEofWhileParsingObject : ReadErrorCode::kEofWhileParsingList,
        size_);
  }
  tree_.open();
  if (text_[pos_] == (object ? '}' : ']')) {
    ++pos_;
    close(object);
    return Step::kValueComplete;
  }
  is_object_[depth_++] = object;
  if (object && !read_key()) return Step::kFailed;
  return Step::kValueBegins;
}

// After a complete value: each closing bracket completes its container, and so one more value,
// until a comma says that the next element or member begins, or, with nothing left open, only
// white space may follow.
inline Reader::Step Reader::close_completed() {
  for (;;) {
    skip_white_space();
    if (depth_ == 0) {
      if (!at_end()) return failed(ReadErrorCode::kTrailingCharacters, pos_ + 1);
      return Step::kTextComplete;
    }
    const bool in_object = is_object_[depth_ - 1];
    // The common cases first; the end of the text, read as its NUL, falls through to the
    // checks below them.
    const char c = text_[pos_];
    if (c == ',') {
      ++pos_;
      return next_after_comma(in_object);
    }
    if (c == (in_object ? '}' : ']')) {
      ++pos_;
      --depth_;
      close(in_object);
      continue;
    }
    if (at_end()) {
      return failed(
          in_object ? ReadErrorCode::kEofWhileParsingObject : ReadErrorCode::kEofWhileParsingList,
          size_);
    }
    return failed(in_object ? ReadErrorCode::kExpectedObjectCommaOrEnd
                            : ReadErrorCode::kExpectedListCommaOrEnd,
                  pos_ + 1);
  }
}

// After the comma between two elements or members: the next element, or the next member's value
// after its key, begins.
inline Reader::Step Reader::next_after_comma(bool in_object) {
  skip_white_space();
  const char next = text_[pos_];
  if (in_object && next == '"') return read_key() ? Step::kValueBegins : Step::kFailed;
  if (at_end()) return failed(ReadErrorCode::kEofWhileParsingValue, size_);
  if (next == ']' || next == '}') return failed(ReadErrorCode::kTrailingComma, pos_ + 1);
  if (in_object && !read_key()) return Step::kFailed;
  return Step::kValueBegins;
}

bool Reader::read_literal(const char* word, std::size_t length, Tag tag) {
  for (std::size_t i = 1; i < length; ++i) {
    std::size_t at = pos_ + i;
    if (at == size_) return fail(ReadErrorCode::kEofWhileParsingValue, size_);
    if (text_[at] != word[i]) return fail(ReadErrorCode::kExpectedIdent, at + 1);
  }
  pos_ += length;
  tree_.add(make_entry(tag, 0));
  return true;
}

// A member's key, then the colon; leaves the position before the member's value.
inline bool Reader::read_key() {
  if (text_[pos_] != '"') return fail(ReadErrorCode::kKeyMustBeAString, pos_ + 1);
  if (!read_string()) return false;
  skip_white_space();
  if (text_[pos_] != ':') {
    if (at_end()) return fail(ReadErrorCode::kEofWhileParsingObject, size_);
    return fail(ReadErrorCode::kExpectedColon, pos_ + 1);
  }
  ++pos_;
  return true;
}

inline bool Reader::read_number() {
  detail::NumberLiteral literal;
  // Most literals take the short way, inline; the rest, errors included, start over on the
  // full way.
  if (!detail::read_plain_number_literal(text_, size_, pos_, literal)) {
    literal = detail::read_number_literal(text_, size_, pos_);
  }
  switch (literal.form) {
    case detail::NumberLiteral::Form::kUnsigned:
      tree_.add(storage_->unsigned_entry(literal.integer));
      break;
    case detail::NumberLiteral::Form::kNegative:
      tree_.add(storage_->negative_entry(literal.integer));
      break;
    case detail::NumberLiteral::Form::kDouble:
      tree_.add(storage_->double_entry(literal.real));
      break;
    case detail::NumberLiteral::Form::kError:
      return fail(literal.error, literal.end);
  }
  pos_ = literal.end;
  return true;
}

// A string, added to the open container (as a value or a member's key).
inline bool Reader::read_string() {
  detail::StringLiteral literal = detail::read_string_literal(text_, size_, pos_);
  if (!literal.ok) return fail(literal.error, literal.end, literal.unread);
  tree_.add(storage_->string_entry(pos_ + 1, literal.length, literal.plain));
  pos_ = literal.end;
  return true;
}

Result<Document, ParseError> parse(std::string text) {
  // Every buffer of the document grows with the text; whichever runs out first, the reader and
  // all it built are gone by the time the failure is handed back.
  try {
    Result<Document, ReadError> read = Reader(std::move(text)).run();
    if (!read.ok()) return ParseError(read.error());
    return std::move(read).value();
  } catch (const std::bad_alloc&) {
    return ParseError(OutOfMemory{});
  }
}

}  // namespace revori::protocol
