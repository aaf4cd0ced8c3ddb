/*
 * Pins the exact text that the compact and indented writers make from a Document. Documents come
 * by two routes: a Builder, which can hold what JSON text or the reader would not allow, such as
 * infinities and very deep nesting, and parse, which also covers how strings that were read are
 * written back. Expected texts are literals or are assembled without the writers. The streaming
 * tests collect the blocks given to a sink and compare them, joined, with the text made in one
 * piece.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "indented_text.h"
#include "protocol/protocol.h"

namespace revori::protocol {
namespace {

using testing::indented_text;

// The value is the root itself, so the compact text is nothing but the number's form. Infinities
// and NaN can only come this way, as JSON cannot spell them.
Document number_document(double value) {
  Builder builder;
  builder.number(value);
  return builder.finish();
}

Document string_document(std::string_view value) {
  Builder builder;
  builder.string(value);
  return builder.finish();
}

// A text that does not parse is recorded as a failure but does not end the test: the caller goes
// on with an empty Document, which writes as "null". ASSERT_TRUE would not compile here, because
// it returns without a value.
Document parsed(const std::string& text) {
  auto result = parse(text);
  EXPECT_TRUE(result.ok()) << text;
  return result.ok() ? std::move(result.value()) : Document();
}

// The rows fix where the layout turns: 1e15 is still written out and 1e16 is not, 0.00001 is and
// 1.5e-6 is not. Whole numbers written out keep ".0", an exponent has a sign but no padding zeros,
// and negative zero keeps its minus.
TEST(FloatForm, LaysOutTheShortestDigitsByTheirExponent) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {0.05, "0.05"},
      {0.00001, "0.00001"},
      {0.000015, "0.000015"},
      {0.1, "0.1"},
      {1.0, "1.0"},
      {2.5, "2.5"},
      {100.0, "100.0"},
      {123.45600128173828, "123.45600128173828"},
      {1e15, "1000000000000000.0"},
      {1234567890123456.0, "1234567890123456.0"},
      {123456789012345.6, "123456789012345.6"},
      {1e16, "1e+16"},
      {1.25e16, "1.25e+16"},
      {1e21, "1e+21"},
      {1e-6, "1e-6"},
      {1.5e-6, "1.5e-6"},
      {5e-324, "5e-324"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {-2.5, "-2.5"},
      {-1e-7, "-1e-7"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {static_cast<double>(0.05F), "0.05000000074505806"},
      {static_cast<double>(0.1F), "0.10000000149011612"},
      {static_cast<double>(1e-7F), "1.0000000116860974e-7"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
      {std::nan(""), "null"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compact_text(number_document(c.value).root()), c.text) << c.text;
  }
}

// Integers are written in pieces of eight digits after counting their digits: every digit
// count, and each side of every power of ten, must come out as std::to_string has it.
TEST(IntegerForm, WritesEveryDigitCount) {
  std::vector<std::uint64_t> magnitudes = {0, std::numeric_limits<std::uint64_t>::max()};
  std::uint64_t power = 1;
  // Powers run from 1 to 10^18, each with its neighbours and one number further in, such as 7003
  // for 1000. The loop must stop there, since 7 * 10^19 would overflow 64 bits.
  for (int digits = 1; digits <= 19; ++digits, power *= 10) {
    for (std::uint64_t near : {power - 1, power, power + 1, 7 * power + 3}) {
      magnitudes.push_back(near);
    }
  }
  magnitudes.push_back(power);  // 10^19
  std::string text = "[";
  for (std::uint64_t magnitude : magnitudes) {
    text += std::to_string(magnitude);
    text += ',';
    // The negative twin is added only down to -2^63, the least signed 64-bit integer. Zero has
    // none, since "-0" is not how an integer zero is written.
    if (magnitude != 0 && magnitude <= std::uint64_t{1} << 63) {
      text += '-';
      text += std::to_string(magnitude);
      text += ',';
    }
  }
  // Replaces the comma after the last number, so the text is already in compact form and can serve
  // as its own expected result.
  text.back() = ']';
  EXPECT_EQ(compact_text(parsed(text).root()), text);
}

TEST(StringForm, EscapesQuotesBackslashesAndControlBytesOnly) {
  std::string every_byte;
  // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
  // never end.
  for (int c = 0; c < 256; ++c) every_byte += static_cast<char>(c);
  std::string expected =
      "\"\\u0000\\u0001\\u0002\\u0003\\u0004\\u0005\\u0006\\u0007\\b\\t\\n\\u000b\\f\\r\\u000e"
      "\\u000f\\u0010\\u0011\\u0012\\u0013\\u0014\\u0015\\u0016\\u0017\\u0018\\u0019\\u001a"
      "\\u001b\\u001c\\u001d\\u001e\\u001f !\\\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRS"
      "TUVWXYZ[\\\\]^_`abcdefghijklmnopqrstuvwxyz{|}~";
  // From 0x7F on, bytes are expected unchanged: DEL is not escaped, and lone high bytes pass
  // through although they are not valid UTF-8.
  for (int c = 0x7F; c < 256; ++c) expected += static_cast<char>(c);
  expected += '"';
  EXPECT_EQ(compact_text(string_document(every_byte).root()), expected);
  EXPECT_EQ(indented_text(string_document(every_byte).root()), expected);
}

// Adds the quotes only; the caller must pass text that is already escaped.
std::string in_quotes(std::string_view text) {
  std::string quoted(1, '"');
  quoted.append(text);
  quoted += '"';
  return quoted;
}

std::string repeated(std::string_view piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

// Long strings are escaped piece by piece; escapes must come out whole across the pieces.
TEST(StringForm, EscapesLongStringsWhole) {
  // The piece is three bytes long, so 1365 and 1366 repeats give 4095 and 4098 bytes, either side
  // of 4096. Each piece grows to nine bytes when escaped.
  for (std::size_t times : {1U, 3U, 1365U, 1366U, 5000U}) {
    EXPECT_EQ(compact_text(string_document(repeated("a\"\x1f", times)).root()),
              in_quotes(repeated("a\\\"\\u001f", times)))
        << times;
  }
  std::string plain(3 * 4096 + 5, 'x');
  EXPECT_EQ(indented_text(string_document(plain).root()), in_quotes(plain));
}

// Strings from 2^24 bytes on are held apart from the other entries; they read and write the same.
TEST(StringForm, KeepsVeryLongStrings) {
  std::string huge(std::size_t{1} << 24, 'h');
  // One line feed makes the reader decode an escape inside the huge string. The escaped form is
  // therefore one byte longer than the 2^24 bytes held.
  huge[12345] = '\n';
  std::string escaped = huge;
  escaped.replace(12345, 1, "\\n");
  auto result = parse("[\"" + escaped + "\",\"after\"]");
  ASSERT_TRUE(result.ok());
  Value array = result.value().root();
  EXPECT_EQ(array.element(0).as_string(), huge);
  EXPECT_EQ(array.element(1).as_string(), "after");
  EXPECT_EQ(compact_text(array), "[\"" + escaped + "\",\"after\"]");
  // The same length plus one, this time through a Builder and not the reader.
  EXPECT_EQ(compact_text(string_document(huge + "!").root()), in_quotes(escaped + "!"));
}

// Strings read without escapes are written by copying; those read with escapes are escaped
// again. Both as keys and values, at lengths around the short copies, and at the text's end.
TEST(StringForm, WritesParsedStringsBackAsRead) {
  struct Case {
    std::string text;
    std::string compact;
  };
  std::vector<Case> cases = {
      {R"({"":""})", R"({"":""})"},
      {R"({"k\u00e9\/":"a\tb\"c\\d\u001F"})", "{\"k\xc3\xa9/\":\"a\\tb\\\"c\\\\d\\u001f\"}"},
      {R"(["\ud83d\ude00 x"])", "[\"\xf0\x9f\x98\x80 x\"]"},
  };
  for (std::size_t length : {1U, 15U, 16U, 17U, 31U, 32U, 33U, 4097U}) {
    std::string key(length, 'k');
    std::string value(length, 'v');
    std::string text = "{\"" + key + "\":\"" + value + "\",\"z\":[\"" + value + "\"]}";
    // The key of k's sorts before "z" and nothing needs escaping, so the text must come back
    // unchanged.
    cases.push_back({text, text});
  }
  for (const Case& c : cases) {
    EXPECT_EQ(compact_text(parsed(c.text).root()), c.compact) << c.text;
  }
  EXPECT_EQ(indented_text(parsed(R"({"b":"x\"y","a":"plain"})").root()),
            "{\n  \"a\": \"plain\",\n  \"b\": \"x\\\"y\"\n}");
}

TEST(CompactWriter, WritesNoWhiteSpace) {
  EXPECT_EQ(
      compact_text(parsed(" { \"b\" : [ 1 , -2 , 2.5 , \"x y\" ] , \"a\" : { } , \"c\" : [ ] ,"
                          "\"d\" : [ null , true , false , { \"e\" : [ [ ] ] } ] } ")
                       .root()),
      "{\"a\":{},\"b\":[1,-2,2.5,\"x y\"],\"c\":[],\"d\":[null,true,false,{\"e\":[[]]}]}");
  EXPECT_EQ(compact_text(Document().root()), "null");
}

TEST(IndentedWriter, IndentsTwoSpacesPerLevel) {
  struct Case {
    const char* text;
    const char* indented;
  };
  const Case cases[] = {
      {"{\"b\":1,\"a\":[true,null]}", "{\n  \"a\": [\n    true,\n    null\n  ],\n  \"b\": 1\n}"},
      {"{\"a\":[1,{}],\"b\":\"x\"}", "{\n  \"a\": [\n    1,\n    {}\n  ],\n  \"b\": \"x\"\n}"},
      {"[]", "[]"},
      {"{}", "{}"},
      {"\"ok\"", "\"ok\""},
      {"-1.5e300", "-1.5e+300"},
      {"[[[]],[{\"k\":[]}]]", "[\n  [\n    []\n  ],\n  [\n    {\n      \"k\": []\n    }\n  ]\n]"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(indented_text(parsed(c.text).root()), c.indented) << c.text;
  }
}

TEST(Writers, HandleDepthBeyondTheReadersLimit) {
  // A Builder may nest deeper than the reader allows; neither writer recurses.
  auto nested = [](std::size_t depth) {
    Builder builder;
    for (std::size_t i = 0; i < depth; ++i) builder.begin_array();
    for (std::size_t i = 0; i < depth; ++i) builder.end_array();
    return builder.finish();
  };
  constexpr std::size_t kDeep = 200000;
  // Only the innermost array is empty, so it supplies the "[]" and the other kDeep - 1 levels
  // supply one bracket on each side.
  EXPECT_EQ(compact_text(nested(kDeep).root()),
            std::string(kDeep - 1, '[') + "[]" + std::string(kDeep - 1, ']'));

  // Level d of the 1000 adds "[", a line feed and 2(d+1) spaces before its child, and a line
  // feed, 2d spaces and "]" after it; the innermost level is "[]".
  constexpr std::size_t kLevels = 1000;
  std::string indented = indented_text(nested(kLevels).root());
  std::string expected;
  for (std::size_t d = 0; d + 1 < kLevels; ++d) expected.append("[\n").append(2 * (d + 1), ' ');
  expected += "[]";
  // The test comes before the decrement, so d runs from 998 down to 0 and the unsigned counter is
  // not used after it wraps.
  for (std::size_t d = kLevels - 1; d-- > 0;) expected.append("\n").append(2 * d, ' ').append("]");
  EXPECT_EQ(indented, expected);
}

// Takes the first `accept` blocks and refuses from then on. The number of blocks kept is also the
// counter, so emptying `blocks` would let it accept again. Each block is copied, so nothing
// depends on how long the writer's view stays valid.
class CollectingSink : public TextSink {
 public:
  explicit CollectingSink(std::size_t accept) : accept_(accept) {}
  bool write(std::string_view block) override {
    if (blocks.size() == accept_) return false;
    blocks.emplace_back(block);
    return true;
  }
  std::vector<std::string> blocks;

 private:
  std::size_t accept_;
};

// Gives about 249,000 bytes, and more once indented, well beyond the 70 KiB that a single block
// may hold in the streaming test.
std::string big_array_text() {
  std::string text = "[";
  for (int i = 0; i < 20000; ++i) {
    if (i > 0) text += ',';
    text.append("\"item ").append(std::to_string(i)).append("\"");
  }
  return text + "]";
}

TEST(IndentedWriter, StreamsLargeValuesInBlocks) {
  Document document = parsed(big_array_text());
  std::string whole = indented_text(document.root());

  CollectingSink sink(1000);
  EXPECT_EQ(write_indented(document.root(), sink), WriteOutcome::kWritten);
  std::string joined;
  for (const std::string& block : sink.blocks) joined += block;
  EXPECT_EQ(joined, whole);
  EXPECT_GT(sink.blocks.size(), 1U);
  for (const std::string& block : sink.blocks) EXPECT_LE(block.size(), 70U * 1024U);

  CollectingSink small(1000);
  EXPECT_EQ(write_indented(parsed("{\"a\":1}").root(), small), WriteOutcome::kWritten);
  // A value this small must arrive as one block, not in fragments.
  EXPECT_EQ(small.blocks, std::vector<std::string>{"{\n  \"a\": 1\n}"});
}

TEST(IndentedWriter, StopsWhenTheSinkRefuses) {
  Document document = parsed(big_array_text());
  CollectingSink refusing_second(1);
  // Relies on the text needing more than one block; if it fitted in the first, the sink would
  // never refuse. The block already taken stays with the sink.
  EXPECT_EQ(write_indented(document.root(), refusing_second), WriteOutcome::kRefused);
  EXPECT_EQ(refusing_second.blocks.size(), 1U);

  // Even two bytes must be offered to the sink, and a refusal of the very first block must be
  // reported.
  CollectingSink refusing_all(0);
  EXPECT_EQ(write_indented(parsed("[]").root(), refusing_all), WriteOutcome::kRefused);
}

}  // namespace
}  // namespace revori::protocol
