// The scan for the bytes that end a plain run of a string, which the reader and the writers
// share. It has an SSE2 form and a plain twin (configure with -DREVORI_SIMD=OFF to test the twin
// on x86-64); both must find the first such byte wherever it is.
#include "protocol/byte_scan.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>

namespace revori::protocol::detail {
namespace {

bool is_special(unsigned char c) { return c == '"' || c == '\\' || c < 0x20; }

TEST(ByteScan, FindsTheFirstQuoteBackslashOrControlByteOfSixteen) {
  for (int value = 0; value < 256; ++value) {
    const auto c = static_cast<unsigned char>(value);
    for (unsigned at = 0; at < 16; ++at) {
      // Plain bytes before, and a special byte after, which must not hide the first.
      char bytes[17] = "abcdefghijklmnop";
      bytes[at] = static_cast<char>(c);
      if (at + 1 < 16) bytes[15] = '"';
      const unsigned mask = special_bytes_16(bytes);
      const unsigned expected = is_special(c) ? at : (at + 1 < 16 ? 15U : 16U);
      const unsigned first = mask == 0 ? 16U : static_cast<unsigned>(std::countr_zero(mask));
      EXPECT_EQ(first, expected) << "byte " << value << " at " << at;
    }
  }
}

// load_word gives the first byte in the least significant lane on every machine, and reads
// from any address.
TEST(ByteScan, LoadsWordsInTextOrderFromAnyAddress) {
  const char text[] = "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10";
  for (unsigned offset = 0; offset < 8; ++offset) {
    std::uint64_t expected = 0;
    for (unsigned i = 0; i < 8; ++i) expected |= std::uint64_t(1 + offset + i) << (8 * i);
    EXPECT_EQ(load_word(text + offset), expected) << offset;
  }
}

}  // namespace
}  // namespace revori::protocol::detail
