#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "indented_text.h"
#include "protocol/protocol.h"

namespace revori::protocol {
namespace {

using testing::indented_text;

// The compact text of what `text` reads as, or the reader's error text.
std::string read_back(const std::string& text) {
  auto result = parse(text);
  if (!result.ok()) return "error: " + std::get<ReadError>(result.error()).text();
  return compact_text(result.value().root());
}

struct Case {
  std::string text;
  std::string expected;
};

void check(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(read_back(c.text), c.expected) << "input: " << c.text;
}

TEST(Reader, AcceptsValuesWithWhiteSpaceAround) {
  check({
      {"{\"success\":true}\n", "{\"success\":true}"},
      {" \t\r\n{ \"a\" : [ 1 , 2 ] , \"b\" : { } } \n", "{\"a\":[1,2],\"b\":{}}"},
      {"[]", "[]"},
      {"[[[]],{}]", "[[[]],{}]"},
      {"null", "null"},
      {"true", "true"},
      {"false", "false"},
      {"\"\"", "\"\""},
      {"{\"\":0}", "{\"\":0}"},
  });
}

TEST(Reader, SortsMembersAndKeepsTheLastOfARepeatedKey) {
  check({
      {"{\"b\":1,\"a\":[true,null]}", "{\"a\":[true,null],\"b\":1}"},
      {"{\"a\":1,\"a\":2}", "{\"a\":2}"},
      {"{\"a\":1,\"b\":2,\"a\":3}", "{\"a\":3,\"b\":2}"},
      {"{\"b\":1,\"ab\":2,\"a\":3,\"\":4,\"\xc3\xa9\":5,\"B\":6}",
       "{\"\":4,\"B\":6,\"a\":3,\"ab\":2,\"b\":1,\"\xc3\xa9\":5}"},
      // More members than the small-object path takes, in reverse order and with repeats.
      {"{\"t\":0,\"s\":0,\"r\":0,\"q\":0,\"p\":0,\"o\":0,\"n\":0,\"m\":0,\"l\":0,\"k\":0,\"j\":0,"
       "\"i\":0,\"h\":0,\"g\":0,\"f\":0,\"e\":0,\"d\":0,\"c\":0,\"b\":0,\"a\":0,\"k\":1,\"a\":2}",
       "{\"a\":2,\"b\":0,\"c\":0,\"d\":0,\"e\":0,\"f\":0,\"g\":0,\"h\":0,\"i\":0,\"j\":0,\"k\":1,"
       "\"l\":0,\"m\":0,\"n\":0,\"o\":0,\"p\":0,\"q\":0,\"r\":0,\"s\":0,\"t\":0}"},
      {"[{\"b\":{\"d\":1,\"c\":2},\"a\":0},{\"z\":[]}]",
       "[{\"a\":0,\"b\":{\"c\":2,\"d\":1}},{\"z\":[]}]"},
  });
}

// Objects of recurring and of changing key sequences, with repeats, against a plain map: the
// order found for one sequence must be reused only for exactly the same sequence.
TEST(Reader, OrdersManyObjectsOfRecurringShapes) {
  // Keys past sixteen bytes are compared whole, so two of them differ only after those.
  const std::vector<std::string> pool = {"id",
                                         "name",
                                         "rect",
                                         "x",
                                         "y",
                                         "width",
                                         "id2",
                                         "",
                                         "a",
                                         "b",
                                         "\xc3\xa9",
                                         "ab",
                                         "name ",
                                         "Name",
                                         "a key of more than sixteen bytes",
                                         "a key of more than sixteen byteS"};
  std::uint64_t state = 12345;
  auto next = [&](std::uint64_t bound) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return (state >> 33) % bound;
  };
  std::vector<std::vector<std::size_t>> shapes;
  for (int i = 0; i < 40; ++i) {
    std::vector<std::size_t> keys(1 + next(pool.size() + 70));
    for (std::size_t& key : keys) key = next(pool.size());
    shapes.push_back(keys);
  }
  // Variants of the first five that differ in one key of the same length only.
  for (std::size_t i = 0; i < 5; ++i) {
    std::vector<std::size_t> keys = shapes[i];
    for (std::size_t& key : keys) {
      std::size_t twin = (key + 1) % pool.size();
      while (pool[twin].size() != pool[key].size()) twin = (twin + 1) % pool.size();
      if (twin != key) {
        key = twin;
        break;
      }
    }
    shapes.push_back(keys);
  }
  std::string text = "[";
  std::string expected = "[";
  for (std::size_t object = 0; object < 2000; ++object) {
    // Runs of one of the first five shapes, mixed with its variant and with any of the others.
    std::size_t run = object / 50 % 5;
    const std::vector<std::size_t>& keys =
        shapes[object % 7 == 0 ? next(shapes.size()) : (object % 3 == 1 ? 40 + run : run)];
    std::map<std::string, std::size_t> members;
    text += object > 0 ? ",{" : "{";
    for (std::size_t i = 0; i < keys.size(); ++i) {
      std::size_t value = object * 100 + i;
      text += (i > 0 ? ",\"" : "\"") + pool[keys[i]] + "\":" + std::to_string(value);
      members[pool[keys[i]]] = value;
    }
    text += "}";
    expected += object > 0 ? ",{" : "{";
    bool first = true;
    for (const auto& [key, value] : members) {
      expected += (first ? "\"" : ",\"") + key + "\":" + std::to_string(value);
      first = false;
    }
    expected += "}";
  }
  EXPECT_EQ(read_back(text + "]"), expected + "]");
}

TEST(Reader, DecodesStrings) {
  check({
      {"\"a\\\"b\\\\c\\/d\\b\\f\\n\\r\\t\"", "\"a\\\"b\\\\c/d\\b\\f\\n\\r\\t\""},
      {"\"\\u00e9\\u00E9\"", "\"\xc3\xa9\xc3\xa9\""},
      {"\"\\u0041\\u07ff\\u0800\\uffff\"", "\"A\xdf\xbf\xe0\xa0\x80\xef\xbf\xbf\""},
      {"\"\\ud83d\\ude00\"", "\"\xf0\x9f\x98\x80\""},
      {"\"\\uDBFF\\uDFFF\"", "\"\xf4\x8f\xbf\xbf\""},
      {"\"\\u0000\"", "\"\\u0000\""},
      {"\"\x7f \xc3\xa9 /\"", "\"\x7f \xc3\xa9 /\""},
      // Decoding shrinks the string in place; the bytes after it must stay intact.
      {"[\"\\n\\u0041x\",\"plain\",\"\\\\\"]", "[\"\\nAx\",\"plain\",\"\\\\\"]"},
      {"{\"k\\u0065y\":\"v\"}", "{\"key\":\"v\"}"},
  });
  // Escapes throughout a long string, across every word boundary of the scan.
  std::string escaped;
  std::string decoded;
  for (int i = 0; i < 300; ++i) {
    escaped += "ab\\ncd\\u00e9" + std::string(static_cast<std::size_t>(i % 9), 'z');
    decoded += "ab\ncd\xc3\xa9" + std::string(static_cast<std::size_t>(i % 9), 'z');
  }
  auto long_string = parse("[\"" + escaped + "\",\"" + escaped + "\"]");
  ASSERT_TRUE(long_string.ok());
  EXPECT_EQ(long_string.value().root().element(0).as_string(), decoded);
  EXPECT_EQ(long_string.value().root().element(1).as_string(), decoded);

  auto nul = parse("\"a\\u0000b\"");
  ASSERT_TRUE(nul.ok());
  EXPECT_EQ(nul.value().root().as_string(), std::string("a\0b", 3));
}

TEST(Reader, ReadsNumbersInTheirThreeForms) {
  check({
      {"0", "0"},
      {"-0", "-0.0"},
      {"1E2", "100.0"},
      {"1e+2", "100.0"},
      {"1.5e-3", "0.0015"},
      {"18446744073709551615", "18446744073709551615"},
      {"18446744073709551616", "1.8446744073709552e+19"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"-9223372036854775809", "-9.223372036854776e+18"},
      {"1e-400", "0.0"},
      {"-1e-400", "-0.0"},
      {"0e400", "0.0"},
      {"0e99999999999", "0.0"},
      {"1e-99999999999", "0.0"},
      {"-1e-99999999999", "-0.0"},
      {"1e-2147483648", "0.0"},
      {"1.7976931348623157e308", "1.7976931348623157e+308"},
      {"4.9e-324", "5e-324"},
      {"123456789012345678901234567890", "1.2345678901234568e+29"},
      {"0.000000000000000000000000000001234", "1.234e-30"},
      {"1.00000000000000000000000000001", "1.0"},
      // Either side of the 19 digits that are accumulated without a check.
      {"1234567890123456789", "1234567890123456789"},
      {"12345678901234567890", "12345678901234567890"},
      {"99999999999999999999", "1e+20"},
      {"-9223372036854775807", "-9223372036854775807"},
      {"0.1234567890123456789", "0.12345678901234568"},
      {"1.5e0010", "15000000000.0"},
      {"1.5e00010", "15000000000.0"},
      {"1e-0", "1.0"},
      // The fixed conversion steps, not a correctly rounded one.
      {"9007199254740993.0", "9007199254740994.0"},
      {"2.2250738585072011e-308", "2.2250738585072014e-308"},
      {"1.2345678901234567e-300", "1.234567890123457e-300"},
  });

  struct KindCase {
    const char* text;
    Kind kind;
  };
  for (KindCase c : {KindCase{"18446744073709551615", Kind::kUnsigned},
                     {"-1", Kind::kNegative},
                     {"1.0", Kind::kDouble},
                     {"-0", Kind::kDouble},
                     {"1e0", Kind::kDouble},
                     {"18446744073709551616", Kind::kDouble}}) {
    auto result = parse(c.text);
    ASSERT_TRUE(result.ok()) << c.text;
    EXPECT_EQ(result.value().root().kind(), c.kind) << c.text;
  }
  auto smallest = parse("-9223372036854775808");
  ASSERT_TRUE(smallest.ok());
  EXPECT_EQ(smallest.value().root().as_negative(), INT64_MIN);
}

// Digits are taken a word of eight bytes at a time: integers of every length, ending anywhere
// in a word or at the end of the text, must read as their value.
TEST(Reader, ReadsIntegersOfEveryLength) {
  const std::string digits = "8765432109876543210";  // 19 digits, negated still above -2^63
  const struct {
    const char* after;
    const char* written_after;
  } endings[] = {{"", ""}, {"]", "]"}, {",0]", ",0]"}, {" ]", "]"}};
  for (std::size_t length = 1; length <= digits.size(); ++length) {
    for (const char* sign : {"", "-"}) {
      const std::string literal = sign + digits.substr(0, length);
      for (const auto& ending : endings) {
        const std::string open = *ending.after == 0 ? "" : "[";
        EXPECT_EQ(read_back(open + literal + ending.after), open + literal + ending.written_after)
            << literal << ending.after;
      }
    }
  }
}

// Fraction digits are taken eight at a time while eight are there: every length, and the bytes
// either side of the digits after them, must give the digits' value or the error at that byte.
TEST(Reader, ReadsFractionsOfEveryLength) {
  const std::string digits = "987654321098765432";
  for (std::size_t length = 1; length <= digits.size(); ++length) {
    std::string fraction = digits.substr(0, length);
    std::uint64_t significand = 1;  // the integer part
    double power = 1.0;
    for (char c : fraction) {
      significand = significand * 10 + static_cast<std::uint64_t>(c - '0');
      power *= 10.0;
    }
    double expected = static_cast<double>(significand) / power;
    for (const char* after : {"", "]", ",0]", " ]"}) {
      std::string text = (*after == 0 ? "1." : "[1.") + fraction + after;
      auto result = parse(text);
      ASSERT_TRUE(result.ok()) << text;
      Value root = result.value().root();
      EXPECT_EQ((*after == 0 ? root : root.element(0)).as_double(), expected) << text;
    }
  }
  check({
      {"[0.12345678/]", "error: expected `,` or `]` at line 1 column 12"},
      {"[0.12345678:]", "error: expected `,` or `]` at line 1 column 12"},
      {"[0.12345678\xc3\xa9]", "error: expected `,` or `]` at line 1 column 12"},
      {"0.1234567812345678/", "error: trailing characters at line 1 column 19"},
  });
}

std::string nested(std::size_t depth, const std::string& inner = "") {
  return std::string(depth, '[') + inner + std::string(depth, ']');
}

TEST(Reader, ReportsEachErrorWithItsLineAndColumn) {
  check({
      {"", "error: EOF while parsing a value at line 1 column 0"},
      {"\n", "error: EOF while parsing a value at line 2 column 0"},
      {" \t", "error: EOF while parsing a value at line 1 column 2"},
      {"{\"success\":true} {}", "error: trailing characters at line 1 column 18"},
      {"[]]", "error: trailing characters at line 1 column 3"},
      {"nulls", "error: trailing characters at line 1 column 5"},
      {std::string("1\0", 2), "error: trailing characters at line 1 column 2"},
      // A NUL inside the text is a byte like any other, not its end.
      {std::string("\0", 1), "error: expected value at line 1 column 1"},
      {std::string("[\0", 2), "error: expected value at line 1 column 2"},
      {std::string("[1,\0", 4), "error: expected value at line 1 column 4"},
      {std::string("[1\0", 3), "error: expected `,` or `]` at line 1 column 3"},
      {std::string("{\"a\"\0", 5), "error: expected `:` at line 1 column 5"},
      {std::string("{\"a\":1\0", 7), "error: expected `,` or `}` at line 1 column 7"},
      {std::string("{\"a\":1,\0", 8), "error: key must be a string at line 1 column 8"},
      {"{\"a\":1,}", "error: trailing comma at line 1 column 8"},
      {"[1,]", "error: trailing comma at line 1 column 4"},
      {"[1, }", "error: trailing comma at line 1 column 5"},
      {"{\"a\":1,]", "error: trailing comma at line 1 column 8"},
      {"[1 2]", "error: expected `,` or `]` at line 1 column 4"},
      {"[1}", "error: expected `,` or `]` at line 1 column 3"},
      {"[\"\xc3\xa9\" x]", "error: expected `,` or `]` at line 1 column 7"},
      {"{\"a\":1]", "error: expected `,` or `}` at line 1 column 7"},
      {"{\"a\" 1}", "error: expected `:` at line 1 column 6"},
      {"{\n\"a\" 1}", "error: expected `:` at line 2 column 5"},
      {"{1:2}", "error: key must be a string at line 1 column 2"},
      {"{,", "error: key must be a string at line 1 column 2"},
      {"{\"a\":1,2}", "error: key must be a string at line 1 column 8"},
      {"[", "error: EOF while parsing a list at line 1 column 1"},
      {"[1", "error: EOF while parsing a list at line 1 column 2"},
      {"[\n1,\n2\n", "error: EOF while parsing a list at line 4 column 0"},
      {"[1,", "error: EOF while parsing a value at line 1 column 3"},
      {"{", "error: EOF while parsing an object at line 1 column 1"},
      {"{\"a\"", "error: EOF while parsing an object at line 1 column 4"},
      {"{\"a\":1", "error: EOF while parsing an object at line 1 column 6"},
      {"{\"a\":", "error: EOF while parsing a value at line 1 column 5"},
      {"{\"a\":1, ", "error: EOF while parsing a value at line 1 column 8"},
      {"tru", "error: EOF while parsing a value at line 1 column 3"},
      {"fals", "error: EOF while parsing a value at line 1 column 4"},
      {"trUe", "error: expected ident at line 1 column 3"},
      {"nulx", "error: expected ident at line 1 column 4"},
      {"True", "error: expected value at line 1 column 1"},
      {"[,1]", "error: expected value at line 1 column 2"},
      {".5", "error: expected value at line 1 column 1"},
      {"+1", "error: expected value at line 1 column 1"},
      {"\xef\xbb\xbf{}", "error: expected value at line 1 column 1"},
      {"\f1", "error: expected value at line 1 column 1"},
      {"-", "error: EOF while parsing a value at line 1 column 1"},
      {"1.", "error: EOF while parsing a value at line 1 column 2"},
      {"1e", "error: EOF while parsing a value at line 1 column 2"},
      {"1e+", "error: EOF while parsing a value at line 1 column 3"},
      {"01", "error: invalid number at line 1 column 2"},
      {"-01", "error: invalid number at line 1 column 3"},
      {"-x", "error: invalid number at line 1 column 2"},
      {"-.5", "error: invalid number at line 1 column 2"},
      {"1.x", "error: invalid number at line 1 column 3"},
      {"1ex", "error: invalid number at line 1 column 3"},
      {"1e-x", "error: invalid number at line 1 column 4"},
      {"[1.5.3]", "error: expected `,` or `]` at line 1 column 5"},
      {"1e309", "error: number out of range at line 1 column 5"},
      {"[1e2147483647]", "error: number out of range at line 1 column 13"},
      {"1.7976931348623159e308", "error: number out of range at line 1 column 22"},
      {"-1e309", "error: number out of range at line 1 column 6"},
      {"1e99999999999", "error: number out of range at line 1 column 12"},
      {"1e2147483648", "error: number out of range at line 1 column 12"},
      {"\"\t\"",
       "error: control character (\\u0000-\\u001F) found while parsing a string at line 1 "
       "column 2"},
      {std::string("\"a\0\"", 4),
       "error: control character (\\u0000-\\u001F) found while parsing "
       "a string at line 1 column 3"},
      // A raw line feed is itself among the bytes counted.
      {"\"a\nb\"",
       "error: control character (\\u0000-\\u001F) found while parsing a string at "
       "line 2 column 0"},
      // Decoded line feeds are not line feeds of the text.
      {"[\"\\n\\n\", x]", "error: expected value at line 1 column 10"},
      {"\"abc", "error: EOF while parsing a string at line 1 column 4"},
      {"\"\\", "error: EOF while parsing a string at line 1 column 2"},
      {"\"\\u12", "error: EOF while parsing a string at line 1 column 5"},
      {"\"\\x\"", "error: invalid escape at line 1 column 3"},
      {"\"\\U0041\"", "error: invalid escape at line 1 column 3"},
      {"\"\\u12x\"", "error: invalid escape at line 1 column 7"},
      {"\"\\uZ000\"", "error: invalid escape at line 1 column 7"},
      {"\"\\udc00\"", "error: lone leading surrogate in hex escape at line 1 column 7"},
      {"\"\\ud800\\u0041\"", "error: lone leading surrogate in hex escape at line 1 column 13"},
      {"\"\\ud800\\ud800\"", "error: lone leading surrogate in hex escape at line 1 column 13"},
      {"\"\\ud800\"", "error: unexpected end of hex escape at line 1 column 8"},
      {"\"\\ud800x\"", "error: unexpected end of hex escape at line 1 column 8"},
      {"\"\\ud800\\n\"", "error: unexpected end of hex escape at line 1 column 9"},
      {"\"\\ud800", "error: EOF while parsing a string at line 1 column 7"},
      {"\"\\ud800\\", "error: EOF while parsing a string at line 1 column 8"},
      {"\"\\ud800\\u12", "error: EOF while parsing a string at line 1 column 11"},
      {"\"\\ud800\\u12x\"", "error: invalid escape at line 1 column 13"},
  });
}

TEST(Reader, OpensAtMost127ContainersAtOnce) {
  check({
      {nested(127), nested(127)},
      {nested(127, "1"), nested(127, "1")},
      {nested(128), "error: recursion limit exceeded at line 1 column 128"},
      {std::string(127, '[') + "{", "error: recursion limit exceeded at line 1 column 128"},
      {nested(100000), "error: recursion limit exceeded at line 1 column 128"},
  });
  std::string objects;
  for (int i = 0; i < 126; ++i) objects += "{\"a\":";
  objects += "[1]";
  for (int i = 0; i < 126; ++i) objects += "}";
  EXPECT_TRUE(parse(objects).ok());
}

// An error inside a \u escape lies up to four bytes past where reading stopped; a raw line feed
// among those bytes still starts a new line (found by fuzzing).
TEST(Reader, CountsALineFeedThatAHexEscapeErrorJumpsOver) {
  check({
      {"\"\\u\n000\"", "error: invalid escape at line 2 column 3"},
      {"\"\\u\n0", "error: EOF while parsing a string at line 2 column 1"},
      {"\"\\ud83d\\u0\n00\"", "error: invalid escape at line 2 column 2"},
      {"\"\\ud83d\\u\n0", "error: EOF while parsing a string at line 2 column 1"},
      {"[\"\\ud83d\\ude39\\u\nudc8d\"]", "error: invalid escape at line 2 column 3"},
  });
}

// After an escape, the decoder copies the plain bytes that follow a word or sixteen bytes at a
// time, and the last few words of the text take other paths than the rest. Each escape is
// followed here by multi-byte UTF-8 text of every length up to 40 bytes, in a string that ends
// at every distance from the end of the text; the reader and both writers must give back the
// bytes in their order (a word stored in the wrong byte order reversed them on big-endian
// machines).
TEST(Reader, KeepsTheOrderOfTextAfterEscapesAtEveryDistanceFromTheEnd) {
  // Characters of two, three and four bytes among ASCII (cut anywhere: the reader takes the
  // bytes as they come, the reply line's UTF-8 is checked before it).
  const std::string text =
      "\xc3\xbc"
      "n"
      "\xc3\xaf"
      "c"
      "\xc3\xb6"
      "d"
      "\xc3\xa9"
      " \xe6\x97\xa5"
      "\xe6\x9c\xac \xf0\x9f\x8e\x89\xf0\x9f\x9a\x80 \xd0\x9f\xd1\x80\xd0\xb8";
  struct Escape {
    const char* escaped;
    const char* decoded;
  };
  const Escape escapes[] = {
      {"\\u00e9", "\xc3\xa9"},
      {"\\ud83d\\ude00", "\xf0\x9f\x98\x80"},
      {"\\u65e5", "\xe6\x97\xa5"},
      {"\\n", "\\n"},
      {"\\\"", "\\\""},
  };
  for (const Escape& escape : escapes) {
    for (std::size_t length = 0; length <= 40; ++length) {
      const std::string tail = text.substr(0, length);
      const std::string string = std::string(escape.escaped) + tail + "\\/" + tail;
      const std::string written = std::string(escape.decoded) + tail + "/" + tail;
      for (std::size_t after = 0; after <= 17; ++after) {
        const std::string padding(after, ' ');
        const std::string input = "{\"k" + string + "\":\"" + string + "\"}" + padding;
        auto result = parse(input);
        ASSERT_TRUE(result.ok()) << input;
        EXPECT_EQ(compact_text(result.value().root()), "{\"k" + written + "\":\"" + written + "\"}")
            << input;
        EXPECT_EQ(indented_text(result.value().root()),
                  "{\n  \"k" + written + "\": \"" + written + "\"\n}")
            << input;
        EXPECT_EQ(read_back("\"" + string + "\"" + padding), "\"" + written + "\"") << input;
      }
    }
  }
}

}  // namespace
}  // namespace revori::protocol
