#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"

namespace revori::platform {
namespace {

TEST(Utf8, Validity) {
  const struct {
    std::string_view bytes;
    bool valid;
  } cases[] = {
      {"", true},
      {"plain ascii, longer than one word of eight bytes", true},
      {"\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF", true},  // é € 😀 U+10FFFF
      {"\x7F", true},
      {"\xC0\x80", false},              // overlong NUL
      {"\xE0\x9F\xBF", false},          // overlong three-byte form
      {"\xED\xA0\x80", false},          // surrogate
      {"\xF4\x90\x80\x80", false},      // above U+10FFFF
      {"\xF5\x80\x80\x80", false},      // no such lead byte
      {"\x80", false},                  // lone continuation
      {"\xE2\x82", false},              // cut short at the end
      {"\xE2\x82x", false},             // cut short before ASCII
      {"eight ok\xFF", false},          // bad byte right after a whole ASCII word
      {"0123456789abcdef\xC3", false},  // bad end after several words
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
  }
}

// ASCII is skipped in blocks of 32 and 8 bytes: a sequence, good or broken, must be found
// wherever it falls relative to them, also when it is cut short by the end.
TEST(Utf8, FindsSequencesAtEveryOffsetOfTheAsciiBlocks) {
  const struct {
    std::string_view sequence;
    bool valid;
  } sequences[] = {
      {"\xC3\xA9", true}, {"\xF0\x9F\x98\x80", true}, {"\xC3", false}, {"\xC3\x28", false},
      {"\xFF", false},    {"\xE2\x82", false},
  };
  for (const auto& s : sequences) {
    for (std::size_t before = 0; before <= 70; ++before) {
      for (std::size_t after : {std::size_t{0}, std::size_t{1}, std::size_t{40}}) {
        const std::string bytes =
            std::string(before, 'a') + std::string(s.sequence) + std::string(after, 'b');
        EXPECT_EQ(is_valid_utf8(bytes), s.valid) << testing::PrintToString(bytes);
      }
    }
  }
}

TEST(Utf8, ReplacesEachMaximalBrokenPartOnce) {
  const struct {
    std::string_view bytes;
    std::string_view replaced;
  } cases[] = {
      {"Broken pipe", "Broken pipe"},
      {"a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"\xE2\x82", "\xEF\xBF\xBD"},  // one truncated sequence, one mark
      {"\xE2\x82(", "\xEF\xBF\xBD("},
      {"\xF0\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // bad second byte: three parts
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xC3\xA9\xC3", "\xC3\xA9\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(detail::replace_invalid_utf8(c.bytes), c.replaced) << testing::PrintToString(c.bytes);
  }
}

}  // namespace
}  // namespace revori::platform
