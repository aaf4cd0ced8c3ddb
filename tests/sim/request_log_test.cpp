// The text of a --log line: control bytes and broken sequences shown, and long texts cut at a
// character boundary.
#include "sim/request_log.h"

#include <gtest/gtest.h>

#include <string>

namespace revori::sim {
namespace {

// Checks how a request or reply is made fit for one log line: unprintable bytes are written as \x
// and two hex digits, and a text over 300 bytes is cut and followed by its full length. The limit
// counts bytes of the input, not of the escaped output.
TEST(SimLog, LoggableText) {
  const std::string a298(298, 'a');
  const std::string a299(299, 'a');
  struct Case {
    std::string name;
    std::string text;
    std::string shown;
  };
  // With 299 letters before it, a two-byte character would end at byte 301, so it is dropped whole
  // and the cut falls at 299. A single broken byte there ends at 300 and stays.
  const Case kCases[] = {
      {"as it is", R"({"command":"exit"} é)", R"({"command":"exit"} é)"},
      {"control bytes", "a\tb\x7f\n", "a\\x09b\\x7f\\x0a"},
      {"300 bytes, whole", a298 + "aa", a298 + "aa"},
      {"301 bytes", a298 + "aaa", a298 + "aa... (301 bytes)"},
      {"a character that ends at 300", a298 + "é", a298 + "é"},
      {"a character that would end at 301", a299 + "é", a299 + "... (301 bytes)"},
      {"a four-byte character across the cut", a298 + "\xF0\x9F\x98\x80", a298 + "... (302 bytes)"},
      {"a broken sequence, one byte, at the end", a299 + "\xFF" + "x", a299 + "\\xff... (301 bytes)"},
      {"C1 controls and broken sequences, byte by byte", "\xff\xc2\x9b[31m\xe2\x82x\xc2\xa0",
       "\\xff\\xc2\\x9b[31m\\xe2\\x82x\xc2\xa0"},
      {"a broken sequence of two bytes across the cut", a299 + "\xE2\x82" + "x",
       a299 + "... (302 bytes)"},
      {"an escaped control byte takes four bytes, but counts as one", std::string(300, '\x01'),
       [] {
         std::string out;
         for (int i = 0; i < 300; ++i) out += "\\x01";
         return out;
       }()},
  };
  for (const Case& test : kCases) EXPECT_EQ(loggable(test.text), test.shown) << test.name;
}

}  // namespace
}  // namespace revori::sim
