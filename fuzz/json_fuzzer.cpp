// Fuzzes the JSON reader and both writers with any valid UTF-8 text (the driver checks a reply
// line for UTF-8 before it parses it, so nothing else reaches the reader).
//
// An accepted text must survive a round trip: reading its compact text, and its indented text,
// gives the same value again; the indented text is the compact text plus white space, and a sink
// that refuses a block stops the writer; objects hold each key once, in byte order.
//
// Doubles are the one exception to "the same value again". The reader does not round correctly:
// it multiplies or divides a 64-bit significand by a power of ten from a table of doubles, two
// roundings in a row. The writer's shortest text of a double x reads back as x under correct
// rounding, but the reader may land one step away. So a double must read back as exactly what
// that algorithm gives for the writer's text (reread_double below), and a round trip may fail
// only with "number out of range" when that algorithm overflows on some double's text.
//
// A rejected text must give one of the reader's messages at a position inside the text, and the
// end of the text for every "EOF while ..." message.
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/utf8.h"
#include "property.h"
#include "protocol/protocol.h"

namespace {

using revori::protocol::Kind;
using revori::protocol::Value;

// The powers of ten 1e0 to 1e308 as the compiler reads them: correctly rounded, like the
// reader's table.
const std::array<double, 309>& powers_of_ten() {
  static const std::array<double, 309> table = [] {
    std::array<double, 309> powers{};
    for (std::size_t e = 0; e < powers.size(); ++e) {
      powers[e] = std::strtod(("1e" + std::to_string(e)).c_str(), nullptr);
    }
    return powers;
  }();
  return table;
}

// What the reader's number algorithm gives for a double literal, or nothing when it reports
// "number out of range". The literal is one the writer produced, so it is well formed and its
// significand has at most 17 digits.
std::optional<double> reread_double(std::string_view literal) {
  std::size_t i = 0;
  const bool negative = literal[i] == '-';
  if (negative) ++i;
  std::uint64_t significand = 0;
  std::int64_t exponent = 0;
  const auto digit = [&](std::size_t at) {
    return at < literal.size() && literal[at] >= '0' && literal[at] <= '9';
  };
  for (; digit(i); ++i) significand = significand * 10 + static_cast<unsigned>(literal[i] - '0');
  if (i < literal.size() && literal[i] == '.') {
    for (++i; digit(i); ++i) {
      significand = significand * 10 + static_cast<unsigned>(literal[i] - '0');
      --exponent;
    }
  }
  if (i < literal.size() && (literal[i] == 'e' || literal[i] == 'E')) {
    ++i;
    const bool negative_exponent = literal[i] == '-';
    if (literal[i] == '-' || literal[i] == '+') ++i;
    std::int64_t explicit_exponent = 0;
    for (; digit(i); ++i) explicit_exponent = explicit_exponent * 10 + (literal[i] - '0');
    exponent += negative_exponent ? -explicit_exponent : explicit_exponent;
  }
  double value = static_cast<double>(significand);
  if (significand != 0) {
    while (exponent < -308) {
      value /= powers_of_ten()[308];
      exponent += 308;
    }
    if (exponent > 308) return std::nullopt;
    value = exponent >= 0 ? value * powers_of_ten()[static_cast<std::size_t>(exponent)]
                          : value / powers_of_ten()[static_cast<std::size_t>(-exponent)];
    if (std::isinf(value)) return std::nullopt;
  }
  return negative ? -value : value;
}

// Whether `reread`, read from a writer's text of `original`, is what it must be.
bool reads_back(Value original, Value reread) {
  if (original.kind() == Kind::kDouble) {
    const auto expected = reread_double(revori::protocol::compact_text(original));
    return expected && reread.kind() == Kind::kDouble &&
           std::bit_cast<std::uint64_t>(reread.as_double()) ==
               std::bit_cast<std::uint64_t>(*expected);
  }
  if (original.kind() != reread.kind() || original.size() != reread.size()) return false;
  switch (original.kind()) {
    case Kind::kArray:
      for (std::size_t i = 0; i < original.size(); ++i) {
        if (!reads_back(original.element(i), reread.element(i))) return false;
      }
      return true;
    case Kind::kObject:
      for (std::size_t i = 0; i < original.size(); ++i) {
        if (original.key(i) != reread.key(i)) return false;
        if (!reads_back(original.member(i), reread.member(i))) return false;
      }
      return true;
    default:
      return original == reread;
  }
}

// Whether some double in the tree has a text that the reader's algorithm cannot read back.
bool has_unreadable_double(Value value) {
  switch (value.kind()) {
    case Kind::kDouble:
      return !reread_double(revori::protocol::compact_text(value));
    case Kind::kArray:
      for (std::size_t i = 0; i < value.size(); ++i) {
        if (has_unreadable_double(value.element(i))) return true;
      }
      return false;
    case Kind::kObject:
      for (std::size_t i = 0; i < value.size(); ++i) {
        if (has_unreadable_double(value.member(i))) return true;
      }
      return false;
    default:
      return false;
  }
}

void check_round_trip(Value original, std::string text, std::string_view form) {
  auto reread = revori::protocol::parse(text);
  if (!reread.ok()) {
    const auto* error = std::get_if<revori::protocol::ReadError>(&reread.error());
    require(error != nullptr && error->code == revori::protocol::ReadErrorCode::kNumberOutOfRange &&
                has_unreadable_double(original),
            "the writer's text is rejected by the reader", text);
    return;
  }
  require(reads_back(original, reread.value().root()), "the writer's text reads back changed",
          form);
}

// Strings are valid UTF-8; object keys are unique, ascending, and found by key lookup.
void check_tree(Value value, std::string_view input) {
  switch (value.kind()) {
    case Kind::kString:
      require(revori::utf8::is_valid(value.as_string()), "a string is not UTF-8", input);
      return;
    case Kind::kArray:
      for (std::size_t i = 0; i < value.size(); ++i) check_tree(value.element(i), input);
      return;
    case Kind::kObject:
      for (std::size_t i = 0; i < value.size(); ++i) {
        require(revori::utf8::is_valid(value.key(i)), "a key is not UTF-8", input);
        require(i == 0 || value.key(i - 1) < value.key(i), "keys out of order", input);
        const auto found = value.find(value.key(i));
        require(found && *found == value.member(i), "key lookup misses a member", input);
        check_tree(value.member(i), input);
      }
      return;
    default:
      require(value.size() == 0, "a scalar has a size", input);
      return;
  }
}

// The text without white space outside strings.
std::string without_layout(std::string_view text) {
  std::string out;
  bool in_string = false;
  bool escaped = false;
  for (const char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == ' ' || c == '\n') {
      continue;
    }
    out += c;
  }
  return out;
}

class CollectingSink : public revori::protocol::TextSink {
 public:
  explicit CollectingSink(std::size_t accepted_blocks) : accepted_blocks_(accepted_blocks) {}
  bool write(std::string_view block) override {
    require(!refused_, "the writer went on after a refused block", block);
    if (blocks_ == accepted_blocks_) {
      refused_ = true;
      return false;
    }
    ++blocks_;
    text_ += block;
    return true;
  }
  const std::string& text() const { return text_; }
  bool refused() const { return refused_; }

 private:
  std::size_t accepted_blocks_;
  std::size_t blocks_ = 0;
  bool refused_ = false;
  std::string text_;
};

void check_writers(Value value, std::string_view input) {
  const std::string compact = revori::protocol::compact_text(value);
  CollectingSink whole(std::numeric_limits<std::size_t>::max());
  require(
      revori::protocol::write_indented(value, whole) == revori::protocol::WriteOutcome::kWritten,
      "a sink taking everything refused", input);
  const std::string& indented = whole.text();
  require(without_layout(compact) == compact, "white space in the compact text", compact);
  require(without_layout(indented) == compact, "the indented text differs from the compact one",
          indented);
  require(indented.find(" \n") == std::string::npos && indented.back() != '\n' &&
              indented.back() != ' ',
          "trailing white space in the indented text", indented);

  CollectingSink refusing(input.size() % 3);
  const bool written =
      revori::protocol::write_indented(value, refusing) == revori::protocol::WriteOutcome::kWritten;
  require(written != refusing.refused(), "a refused block is not reported", input);

  check_round_trip(value, compact, compact);
  check_round_trip(value, indented, indented);
}

constexpr std::array<std::string_view, 19> kMessages = {
    "EOF while parsing a list",
    "EOF while parsing an object",
    "EOF while parsing a string",
    "EOF while parsing a value",
    "expected `:`",
    "expected `,` or `]`",
    "expected `,` or `}`",
    "expected ident",
    "expected value",
    "invalid escape",
    "invalid number",
    "number out of range",
    "control character (\\u0000-\\u001F) found while parsing a string",
    "key must be a string",
    "lone leading surrogate in hex escape",
    "trailing comma",
    "trailing characters",
    "unexpected end of hex escape",
    "recursion limit exceeded",
};

void check_error(const revori::protocol::ReadError& error, std::string_view text) {
  const std::string_view message = error.message();
  const std::string input = error.text() + " in: " + std::string(text);
  bool known = false;
  for (const auto m : kMessages) known = known || m == message;
  require(known, "an unknown message", message);
  require(error.text() == std::string(message) + " at line " + std::to_string(error.line) +
                              " column " + std::to_string(error.column),
          "the error text has the wrong form", error.text());

  // Walk to the start of the reported line, then along it by the column.
  require(error.line >= 1, "line 0", input);
  std::size_t line_start = 0;
  for (std::uint64_t line = 1; line < error.line; ++line) {
    const std::size_t feed = text.find('\n', line_start);
    require(feed != std::string_view::npos, "the line lies beyond the text", input);
    line_start = feed + 1;
  }
  require(error.column <= text.size() - line_start, "the column lies beyond the text", input);
  const std::size_t position = line_start + error.column;
  require(text.substr(line_start, error.column).find('\n') == std::string_view::npos,
          "the column runs past the end of its line", input);
  if (message.starts_with("EOF")) {
    require(position == text.size(), "an EOF error before the end of the text", input);
  } else {
    require(position >= 1, "an error before the first byte", input);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (!revori::utf8::is_valid(input)) return -1;  // keeps it out of the corpus
  auto result = revori::protocol::parse(std::string(input));
  if (!result.ok()) {
    const auto* error = std::get_if<revori::protocol::ReadError>(&result.error());
    require(error != nullptr, "out of memory", input);
    check_error(*error, input);
    return 0;
  }
  const Value root = result.value().root();
  check_tree(root, input);
  check_writers(root, input);
  return 0;
}
