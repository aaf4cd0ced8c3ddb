// Command lines that parse, and the typed values they give.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "cli/conversion.h"
#include "command_line.h"

namespace revori::cli::testing {
namespace {

// Everything a parsed invocation can hold, so that one comparison covers all of it. Floats are
// compared by their bits: a sign of zero or of a not-a-number counts.
struct Parsed {
  // The order of these fields matters, because the expected rows fill them by position:
  // {"workspace", {}, {}, 3, {}} puts 3 into number. A new field needs a place in each row and in
  // parsed_of.
  std::optional<std::string_view> subcommand;
  std::optional<std::string_view> direction;
  std::optional<std::uint32_t> amount_bits;
  std::optional<std::uint64_t> number;
  std::optional<std::string_view> target;
  // Comparing optionals keeps absent apart from empty: a direction of "" is not equal to no
  // direction, and a number of 0 is not equal to no number.
  bool operator==(const Parsed&) const = default;
};

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the same
// namespace as Parsed. Without it a failed comparison would print raw bytes.
void PrintTo(const Parsed& parsed, std::ostream* out) {
  const auto show = [out](const char* name, const auto& value) {
    *out << name << "=";
    // Tests whether the optional holds something, not what it holds, so an empty word prints as
    // nothing after the equals sign and a missing one as "(none)".
    if (value) {
      *out << *value;
    } else {
      *out << "(none)";
    }
    *out << " ";
  };
  show("subcommand", parsed.subcommand);
  show("direction", parsed.direction);
  // The bits are printed beside the value because two not-a-numbers can look alike in decimal and
  // still compare unequal. Switching back to std::dec matters: the stream would otherwise print
  // number in hexadecimal.
  if (parsed.amount_bits) {
    *out << "amount=" << std::bit_cast<float>(*parsed.amount_bits) << " bits=" << std::hex
         << *parsed.amount_bits << std::dec << " ";
  } else {
    *out << "amount=(none) ";
  }
  show("number", parsed.number);
  show("target", parsed.target);
}

// Carries absence through, so an argument that a subcommand lacks stays empty instead of turning
// into the bits of 0. A plain float, as in the tables, picks the other overload, which is the
// exact match.
std::optional<std::uint32_t> bits(std::optional<float> value) {
  if (!value) return std::nullopt;
  return std::bit_cast<std::uint32_t>(*value);
}

// Reduces one command line to a Parsed. The string views in the result own no text, so the command
// line should stay alive until the comparison is done.
Parsed parsed_of(const CommandLine& line) {
  const auto outcome = line.parse();
  if (!outcome.ok()) {
    // ADD_FAILURE records the failure and carries on, and unlike the ASSERT macros it may be used
    // in a function that returns a value. The empty Parsed that follows has no subcommand, so it
    // cannot equal an expected row, and the loop still reaches the remaining cases.
    ADD_FAILURE() << "not parsed:\n" << strip_escapes(outcome.error().text);
    return {};
  }
  const Invocation& invocation = outcome.value();
  // Asks for each argument by name whatever the subcommand is. One that the subcommand does not
  // define comes back empty, which is what the {} entries in the expected rows stand for.
  return {invocation.subcommand().name, value_of<std::string_view>(invocation, "direction"),
          bits(value_of<float>(invocation, "amount")),
          value_of<std::uint64_t>(invocation, "number"),
          value_of<std::string_view>(invocation, "target")};
}

std::uint32_t bits(float value) { return std::bit_cast<std::uint32_t>(value); }

constexpr float kInfinity = std::numeric_limits<float>::infinity();

TEST(Parse, EverySubcommandWithItsValues) {
  struct Case {
    CommandLine line;
    Parsed expected;
  };
  // The third row leaves the amount out and expects the default, 0.05. The largest workspace
  // number is 2^64 - 1, the top of the type. The "-0" row depends on comparing bits: -0.0f is
  // 0x80000000 and 0.0f is 0, though the two are equal as floats.
  const Case cases[] = {
      {{"focus", "left"}, {"focus", "left", {}, {}, {}}},
      {{"swap", "up"}, {"swap", "up", {}, {}, {}}},
      {{"resize", "left"}, {"resize", "left", bits(0.05f), {}, {}}},
      {{"resize", "right", "1e-2"}, {"resize", "right", bits(0.01f), {}, {}}},
      {{"workspace", "3"}, {"workspace", {}, {}, 3, {}}},
      {{"move-to-workspace", "10"}, {"move-to-workspace", {}, {}, 10, {}}},
      {{"focus-monitor", "DP-1"}, {"focus-monitor", {}, {}, {}, "DP-1"}},
      {{"move-to-monitor", "next"}, {"move-to-monitor", {}, {}, {}, "next"}},
      // Values are not judged beyond their type.
      {{"focus", "sideways"}, {"focus", "sideways", {}, {}, {}}},
      {{"focus", ""}, {"focus", "", {}, {}, {}}},
      {{"focus", "two words\ttab"}, {"focus", "two words\ttab", {}, {}, {}}},
      {{"focus", "-"}, {"focus", "-", {}, {}, {}}},
      {{"workspace", "0"}, {"workspace", {}, {}, 0, {}}},
      {{"workspace", "18446744073709551615"},
       {"workspace", {}, {}, std::numeric_limits<std::uint64_t>::max(), {}}},
      // "--" makes every later word a value, also one that starts with a hyphen.
      {{"focus-monitor", "--", "-weird"}, {"focus-monitor", {}, {}, {}, "-weird"}},
      {{"resize", "left", "--", "-0.1"}, {"resize", "left", bits(-0.1f), {}, {}}},
      {{"resize", "--", "left", "-0"}, {"resize", "left", bits(-0.0f), {}, {}}},
      {{"focus", "--", "--help"}, {"focus", "--help", {}, {}, {}}},
      {{"focus", "--", "-h"}, {"focus", "-h", {}, {}, {}}},
  };
  for (const Case& c : cases) EXPECT_EQ(parsed_of(c.line), c.expected);

  // The subcommands without arguments, whichever the table holds: the name alone.
  for (const SubcommandDef& subcommand : build_cli().subcommands) {
    // Subcommands that take arguments are covered by the table above. Reading the rest from
    // build_cli means that a new one without arguments is tested without an edit here.
    if (!subcommand.arguments.empty()) continue;
    EXPECT_EQ(parsed_of(CommandLine({std::string(subcommand.name)})),
              (Parsed{subcommand.name, {}, {}, {}, {}}));
  }
}

// An optional argument left out takes its default as if it had been typed: one the table got
// wrong is reported like a typed word, never dropped from the request.
TEST(Parse, DefaultsAreConvertedLikeTypedWords) {
  // The default has a comma where a float needs a point, so converting it must fail. The false
  // marks the argument as optional, which is also why the report names it '[AMOUNT]' in square
  // brackets and not in angle ones.
  const ArgumentDef arguments[] = {
      {"amount", "AMOUNT", false, ValueType::kFloat32, "0,05", "Amount"},
  };
  const SubcommandDef subcommands[] = {{std::nullopt, "nudge", "Nudge", "Nudge", arguments}};
  const Cli cli{"tool", "A tool", subcommands};
  // This calls parse directly, so the program name has to be the first word.
  const char* const typed[] = {"tool", "nudge", "0.25"};
  const auto given = parse(cli, typed);
  ASSERT_TRUE(given.ok());
  // A typed word replaces the default before conversion, so the broken default does no harm here.
  // 0.25 is exact in binary, so plain equality is enough.
  EXPECT_EQ(value_of<float>(given.value(), "amount"), 0.25f);

  const char* const left_out[] = {"tool", "nudge"};
  const auto defaulted = parse(cli, left_out);
  // Has to be fatal: the lines below read error(), which makes sense only for a parse that failed.
  ASSERT_FALSE(defaulted.ok());
  EXPECT_EQ(strip_escapes(defaulted.error().text),
            "error: invalid value '0,05' for '[AMOUNT]': invalid float literal\n\n"
            "For more information, try '--help'.\n");
  EXPECT_EQ(defaulted.error().status, ExitStatus::kUsage);
}

// The conversions on their own: the value, or the failure whose reason the report shows.
TEST(Conversion, UnsignedIntegers) {
  using detail::ConversionError;
  struct Case {
    const char* word;
    // Ignored in rows that expect an error; the 0 there only fills the place.
    std::uint64_t value;
    ConversionError error;
  };
  // The limit is judged by value, not by length: 2^64 - 1 passes even behind two dozen zeros, and
  // one more is too large. In "184467440737095516150x" the first twenty digits are exactly the
  // maximum, so the twenty-first overflows before the x is reached. In "1x8446744073709551616" the
  // x comes first and decides.
  const Case cases[] = {
      {"5", 5, ConversionError::kNone},
      {"+5", 5, ConversionError::kNone},
      {"007", 7, ConversionError::kNone},
      {"0", 0, ConversionError::kNone},
      {"18446744073709551615", 18446744073709551615u, ConversionError::kNone},
      {"000000000000000000000000018446744073709551615", 18446744073709551615u,
       ConversionError::kNone},
      {"", 0, ConversionError::kEmptyInteger},
      {"+", 0, ConversionError::kInvalidDigit},
      {"-", 0, ConversionError::kInvalidDigit},
      {"-5", 0, ConversionError::kInvalidDigit},
      {"++5", 0, ConversionError::kInvalidDigit},
      {"1.5", 0, ConversionError::kInvalidDigit},
      {" 5", 0, ConversionError::kInvalidDigit},
      {"5 ", 0, ConversionError::kInvalidDigit},
      {"\xd9\xa3", 0, ConversionError::kInvalidDigit},  // ARABIC-INDIC DIGIT THREE
      {"18446744073709551616", 0, ConversionError::kTooLarge},
      {"99999999999999999999", 0, ConversionError::kTooLarge},
      // Whichever of a non-digit and an overflowing digit comes first decides.
      {"184467440737095516150x", 0, ConversionError::kTooLarge},
      {"1x8446744073709551616", 0, ConversionError::kInvalidDigit},
      {"\xff", 0, ConversionError::kNonUtf8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    const detail::Conversion converted = detail::convert(c.word, ValueType::kUnsigned64);
    EXPECT_EQ(converted.error, c.error);
    // The value is read only after a success, because std::get throws when the variant holds
    // another type.
    if (c.error == ConversionError::kNone) {
      EXPECT_EQ(std::get<std::uint64_t>(converted.value), c.value);
    }
  }
}

TEST(Conversion, Floats) {
  using detail::ConversionError;
  // Negating it flips the sign bit alone, which is what the "-nan" row expects.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* word;
    float value;
    ConversionError error;
  };
  // Out-of-range values round to infinity or zero and are not errors. The pair near 3.40282e38
  // lies on either side of the midpoint between the largest float and 2^128. The word ending in
  // 626 is just above 1 + 2^-24; rounding it to double first would lose that excess and then give
  // 1, so the conversion must go straight to float. Leading spaces, "0x1p3" and "nan(1)" are
  // rejected here although strtof takes them.
  const Case cases[] = {
      {"0.05", 0.0500000007450580596923828125f, ConversionError::kNone},
      {"1e-2", 0.01f, ConversionError::kNone},
      {"+.5", 0.5f, ConversionError::kNone},
      {"5.", 5.0f, ConversionError::kNone},
      {"-0", -0.0f, ConversionError::kNone},
      {"1E+3", 1000.0f, ConversionError::kNone},
      {"1e39", kInfinity, ConversionError::kNone},
      {"-1e39", -kInfinity, ConversionError::kNone},
      {"1e-50", 0.0f, ConversionError::kNone},
      {"-1e-50", -0.0f, ConversionError::kNone},
      {"1e-45", 1e-45f, ConversionError::kNone},  // the smallest subnormal
      {"3.4028235677973366e38", 3.4028234663852886e38f, ConversionError::kNone},
      {"3.4028235677973367e38", kInfinity, ConversionError::kNone},
      // Halfway between 1 and the next float: ties go to the even neighbour, 1.
      {"1.000000059604644775390625", 1.0f, ConversionError::kNone},
      {"1.000000059604644775390626", 1.00000011920928955078125f, ConversionError::kNone},
      {"inf", kInfinity, ConversionError::kNone},
      {"-Infinity", -kInfinity, ConversionError::kNone},
      {"+INF", kInfinity, ConversionError::kNone},
      {"NaN", nan, ConversionError::kNone},
      {"-nan", -nan, ConversionError::kNone},
      {"", 0, ConversionError::kEmptyFloat},
      {"+", 0, ConversionError::kInvalidFloat},
      {"-", 0, ConversionError::kInvalidFloat},
      {".", 0, ConversionError::kInvalidFloat},
      {"abc", 0, ConversionError::kInvalidFloat},
      {" 0.1", 0, ConversionError::kInvalidFloat},
      {"0.1 ", 0, ConversionError::kInvalidFloat},
      {"1e", 0, ConversionError::kInvalidFloat},
      {"1e+", 0, ConversionError::kInvalidFloat},
      {"e5", 0, ConversionError::kInvalidFloat},
      {"1_000", 0, ConversionError::kInvalidFloat},
      {"0x1p3", 0, ConversionError::kInvalidFloat},
      {"infin", 0, ConversionError::kInvalidFloat},
      {"nan(1)", 0, ConversionError::kInvalidFloat},
      {"--1", 0, ConversionError::kInvalidFloat},
      {"1.2.3", 0, ConversionError::kInvalidFloat},
      {"\xff", 0, ConversionError::kNonUtf8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    const detail::Conversion converted = detail::convert(c.word, ValueType::kFloat32);
    EXPECT_EQ(converted.error, c.error);
    if (c.error == ConversionError::kNone) {
      // Plain equality would fail for a correct not-a-number, which is unequal to itself, and
      // would let a wrong sign of zero pass.
      EXPECT_EQ(bits(std::get<float>(converted.value)), bits(c.value));
    }
  }
}

TEST(Conversion, TextKeepsEveryValidWordAsTyped) {
  // Being empty, having spaces around it or holding an escape sequence does not make a word
  // invalid, and nothing is trimmed or stripped at this stage.
  for (const char* word : {"", "left", " spaced out ", "\xe2\x86\x90", "\x1b[31m"}) {
    const detail::Conversion converted = detail::convert(word, ValueType::kText);
    EXPECT_EQ(converted.error, detail::ConversionError::kNone);
    EXPECT_EQ(std::get<std::string_view>(converted.value), word);
  }
  // 0xc3 opens a two-byte sequence that the end of the word cuts off, so a word is refused for an
  // incomplete character as well as for an impossible byte.
  EXPECT_EQ(detail::convert("left\xc3", ValueType::kText).error, detail::ConversionError::kNonUtf8);
}

}  // namespace
}  // namespace revori::cli::testing
