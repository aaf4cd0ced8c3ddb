// The UTF-8 rules: which bytes are well formed, the scalar values they decode to, what a broken
// sequence becomes, and the fast check agreeing with its plain twin.
#include "base/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace revori::utf8 {
namespace {

using namespace std::string_view_literals;

// The scalar values of `bytes`, walked with decode.
std::u32string decode_all(std::string_view bytes) {
  std::u32string scalars;
  while (!bytes.empty()) {
    const Decoded decoded = decode(bytes);
    scalars.push_back(decoded.scalar);
    bytes.remove_prefix(decoded.length);
  }
  return scalars;
}

std::string encode_all(std::u32string_view scalars) {
  std::string bytes;
  for (const char32_t scalar : scalars) append(bytes, scalar);
  return bytes;
}

// Each case: the bytes, whether they are well formed, and the scalar values they decode to,
// U+FFFD standing for each maximal subpart of a broken sequence. The lossy text is those
// scalars encoded (append is checked on its own below), so it is the bytes themselves exactly
// when they are well formed.
TEST(Utf8, DecodesChecksAndReplacesByTheRules) {
  const struct {
    std::string_view bytes;
    bool valid;
    std::u32string_view scalars;
  } cases[] = {
      {"", true, U""},
      {"plain ascii, longer than one word of eight bytes", true,
       U"plain ascii, longer than one word of eight bytes"},
      {"\0"sv, true, U"\0"sv},
      {"\x7F", true, U"\x7F"},
      {"\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF", true,
       U"\u00E9 \u20AC \U0001F600 \U0010FFFF"},
      // The edges of each length and of the ranges the second byte may take.
      {"\xC2\x80", true, U"\u0080"},
      {"\xDF\xBF", true, U"\u07FF"},
      {"\xE0\xA0\x80", true, U"\u0800"},
      {"\xED\x9F\xBF", true, U"\uD7FF"},
      {"\xEE\x80\x80", true, U"\uE000"},
      {"\xEF\xBF\xBD", true, U"\uFFFD"},
      {"\xEF\xBF\xBF", true, U"\uFFFF"},
      {"\xF0\x90\x80\x80", true, U"\U00010000"},
      // Overlong forms: the lead byte C0 or C1 never starts a sequence; after E0 or F0 the
      // second byte is out of range, so the lead byte alone is the broken part.
      {"\xC0\x80", false, U"\uFFFD\uFFFD"},
      {"\xC0\xAF", false, U"\uFFFD\uFFFD"},
      {"\xC1\xBF", false, U"\uFFFD\uFFFD"},
      {"\xE0\x80\xAF", false, U"\uFFFD\uFFFD\uFFFD"},
      {"\xE0\x9F\xBF", false, U"\uFFFD\uFFFD\uFFFD"},
      {"\xF0\x8F\xBF\xBF", false, U"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"\xF0\x80\x80", false, U"\uFFFD\uFFFD\uFFFD"},
      // Surrogates.
      {"\xED\xA0\x80", false, U"\uFFFD\uFFFD\uFFFD"},
      {"\xED\xBF\xBF", false, U"\uFFFD\uFFFD\uFFFD"},
      // Above U+10FFFF, and bytes that start nothing.
      {"\xF4\x90\x80\x80", false, U"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"\xF5\x80\x80\x80", false, U"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"\xF8\x88\x80\x80\x80", false, U"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"\xFF", false, U"\uFFFD"},
      {"\x80", false, U"\uFFFD"},
      {"\xBF\x80", false, U"\uFFFD\uFFFD"},
      // Cut short at the end: the whole prefix is one broken part.
      {"\xC3", false, U"\uFFFD"},
      {"\xE0\xA0", false, U"\uFFFD"},
      {"\xE2\x82", false, U"\uFFFD"},
      {"\xF0\x9F\x98", false, U"\uFFFD"},
      {"\xF4\x8F\xBF", false, U"\uFFFD"},
      {"\xC3\xA9\xC3", false, U"\u00E9\uFFFD"},
      {"0123456789abcdef\xC3", false, U"0123456789abcdef\uFFFD"},
      // Cut short by what follows.
      {"\xC3\x28", false, U"\uFFFD("},
      {"\xE2\x82x", false, U"\uFFFDx"},
      {"a\xFF"
       "b",
       false, U"a\uFFFDb"},
      {"eight ok\xFF", false, U"eight ok\uFFFD"},
      {"Broken \xF0\x9F\x98\x80\xF0\x9F pipe", false, U"Broken \U0001F600\uFFFD pipe"},
      // The Unicode standard's example of maximal subparts.
      {"a\xF1\x80\x80\xE1\x80\xC2"
       "b\x80"
       "c\x80\xBF"
       "d",
       false, U"a\uFFFD\uFFFD\uFFFDb\uFFFDc\uFFFD\uFFFDd"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(is_valid(c.bytes), c.valid);
    EXPECT_EQ(detail::is_valid_plain(c.bytes), c.valid);
    EXPECT_EQ(decode_all(c.bytes), c.scalars);
    EXPECT_EQ(scalar_count(c.bytes), c.scalars.size());
    EXPECT_EQ(to_lossy(c.bytes), encode_all(c.scalars));
    if (c.valid) {
      EXPECT_EQ(to_lossy(c.bytes), c.bytes);
    }
  }
}

TEST(Utf8, EncodesEachLength) {
  const struct {
    char32_t scalar;
    std::string_view bytes;
  } cases[] = {
      {U'\0', "\0"sv},
      {U'\x7F', "\x7F"},
      {U'\u0080', "\xC2\x80"},
      {U'\u07FF', "\xDF\xBF"},
      {U'\u0800', "\xE0\xA0\x80"},
      {U'\uFFFD', "\xEF\xBF\xBD"},
      {U'\uFFFF', "\xEF\xBF\xBF"},
      {U'\U00010000', "\xF0\x90\x80\x80"},
      {U'\U0010FFFF', "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<unsigned>(c.scalar));
    char buffer[4];
    EXPECT_EQ(std::string_view(buffer, encode(c.scalar, buffer)), c.bytes);
    std::string appended = "x";
    append(appended, c.scalar);
    EXPECT_EQ(appended, std::string("x").append(c.bytes));
  }
}

// The fast check skips ASCII 16 and 64 bytes at a time with SSE2, eight at a time without: a
// sequence, well formed or broken, must be judged the same wherever it falls relative to those
// blocks, by the fast check and by its plain twin (the same function where there is no SSE2).
TEST(Utf8, FastAndPlainChecksAgreeWhereverASequenceFalls) {
  const std::string after_a_good_one = "\xC3\xA9" + std::string(70, 'x') + "\xFF";
  const struct {
    std::string_view sequence;
    bool valid;
  } sequences[] = {
      {"\xC3\xA9", true},
      {"\xE2\x82\xAC", true},
      {"\xF0\x9F\x98\x80", true},
      {"\xF4\x8F\xBF\xBF", true},
      {"\xFF", false},
      {"\x80", false},
      {"\xC3", false},
      {"\xC3\x28", false},
      {"\xE2\x82", false},
      {"\xF0\x9F\x98", false},
      {"\xC0\x80", false},
      {"\xED\xA0\x80", false},
      {"\xF4\x90\x80\x80", false},
      {after_a_good_one, false},
  };
  for (const auto& s : sequences) {
    for (std::size_t before = 0; before <= 80; ++before) {
      for (const std::size_t after : {0, 1, 7, 8, 15, 16, 17, 40, 63, 64, 65, 100}) {
        const std::string bytes =
            std::string(before, 'a') + std::string(s.sequence) + std::string(after, 'b');
        SCOPED_TRACE(testing::PrintToString(bytes));
        EXPECT_EQ(is_valid(bytes), s.valid);
        EXPECT_EQ(detail::is_valid_plain(bytes), s.valid);
      }
    }
  }
}

// A view may end inside a sequence whose remaining bytes follow in memory (a word inside a longer
// text): only the bytes of the view count, so the sequence is cut short.
TEST(Utf8, JudgesOnlyTheBytesOfTheView) {
  for (const std::string_view sequence : {"\xC3\xA9"sv, "\xE2\x82\xAC"sv, "\xF0\x9F\x98\x80"sv}) {
    for (std::size_t before = 0; before <= 80; ++before) {
      const std::string text = std::string(before, 'a') + std::string(sequence);
      for (std::size_t cut = 1; cut < sequence.size(); ++cut) {
        const std::string_view view = std::string_view(text).substr(0, before + cut);
        SCOPED_TRACE(testing::PrintToString(view));
        EXPECT_FALSE(is_valid(view));
        EXPECT_FALSE(detail::is_valid_plain(view));
        const Decoded decoded = decode(view.substr(before));
        EXPECT_FALSE(decoded.valid);
        EXPECT_EQ(decoded.length, cut);
      }
    }
  }
}

}  // namespace
}  // namespace revori::utf8
