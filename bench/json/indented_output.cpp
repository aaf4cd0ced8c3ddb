/*
 * Formats JSON values into a fixed buffer of 65536 bytes, which goes to standard output when the
 * next piece does not fit. Strings are copied in runs between escapes, while numbers are formatted
 * in place after room for their longest form is reserved. The first failed write is remembered and
 * later output is dropped. Callers must finish with a flush, since destruction writes nothing, and
 * its result reports a failure at any earlier point.
 */
#include "indented_output.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "exchange.h"

namespace revori::bench {
namespace {

// For each byte, the letter of its escape, 'u' for "\u00XX", or 0 when it is written as is.
constexpr std::array<char, 256> kEscapes = [] {
  std::array<char, 256> escapes{};
  // This loop must come first, so that the short escapes below replace 'u' for their bytes. Bytes
  // from 0x80 up stay 0, which lets UTF-8 pass through unchanged.
  for (int byte = 0; byte < 0x20; ++byte) escapes[static_cast<std::size_t>(byte)] = 'u';
  escapes['\b'] = 'b';
  escapes['\t'] = 't';
  escapes['\n'] = 'n';
  escapes['\f'] = 'f';
  escapes['\r'] = 'r';
  escapes['"'] = '"';
  escapes['\\'] = '\\';
  return escapes;
}();

}  // namespace

IndentedOutput::IndentedOutput() : buffer_(new char[kCapacity]) {}

void IndentedOutput::string(std::string_view content) {
  raw('"');
  const char* run = content.data();
  const char* const end = run + content.size();
  for (const char* p = run; p != end; ++p) {
    const char escape = kEscapes[static_cast<unsigned char>(*p)];
    if (escape == 0) continue;
    // Copies the plain run before the escaped byte: for a"b this writes a, the escape follows, and
    // the call after the loop writes b.
    raw(std::string_view(run, static_cast<std::size_t>(p - run)));
    run = p + 1;
    if (escape != 'u') {
      const char pair[2] = {'\\', escape};
      raw(std::string_view(pair, 2));
    } else {
      constexpr char kHex[] = "0123456789abcdef";
      const auto byte = static_cast<unsigned char>(*p);
      const char code[6] = {'\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 15]};
      raw(std::string_view(code, 6));
    }
  }
  raw(std::string_view(run, static_cast<std::size_t>(end - run)));
  raw('"');
}

void IndentedOutput::unsigned_integer(std::uint64_t value) {
  // The largest value, 2^64 - 1, has 20 digits.
  reserve(20);
  size_ = static_cast<std::size_t>(
      std::to_chars(buffer_.get() + size_, buffer_.get() + kCapacity, value).ptr - buffer_.get());
}

void IndentedOutput::negative_integer(std::int64_t value) {
  // The lowest value takes 19 digits and a minus sign.
  reserve(20);
  size_ = static_cast<std::size_t>(
      std::to_chars(buffer_.get() + size_, buffer_.get() + kCapacity, value).ptr - buffer_.get());
}

void IndentedOutput::real(double value) {
  // Unlike a comparison with zero, signbit also catches negative zero, which prints as -0.0.
  if (std::signbit(value)) raw('-');
  value = std::fabs(value);
  if (value == 0) {
    raw("0.0");
    return;
  }
  // The shortest digits in scientific form, "d.ddde-XX", laid out again by the exponent.
  std::array<char, 32> scientific{};
  const char* end = std::to_chars(scientific.data(), scientific.data() + scientific.size(), value,
                                  std::chars_format::scientific)
                        .ptr;
  std::array<char, 17> digits{};
  std::size_t count = 0;
  const char* p = scientific.data();
  for (; *p != 'e'; ++p) {
    if (*p != '.') digits[count++] = *p;
  }
  int exponent = 0;
  // from_chars accepts a minus sign but no plus, so a plus is skipped: "e-06" gives -6 and "e+22"
  // gives 22.
  std::from_chars(p + (p[1] == '+' ? 2 : 1), end, exponent);

  reserve(32);
  char* out = buffer_.get() + size_;
  const auto n = static_cast<int>(count);
  if (exponent >= -5 && exponent < 0) {
    *out++ = '0';
    *out++ = '.';
    // For 0.0015 the digits are 15 and the exponent is -3, so two zeros follow the point.
    for (int i = 0; i < -exponent - 1; ++i) *out++ = '0';
    out = std::copy_n(digits.data(), count, out);
  } else if (exponent >= 0 && exponent <= 15) {
    // Digits 15 with exponent 3 are padded to 1500.0; digits 12345 with exponent 2 are split after
    // the third, giving 123.45.
    if (n <= exponent + 1) {
      out = std::copy_n(digits.data(), count, out);
      for (int i = 0; i < exponent + 1 - n; ++i) *out++ = '0';
      *out++ = '.';
      *out++ = '0';
    } else {
      out = std::copy_n(digits.data(), exponent + 1, out);
      *out++ = '.';
      out = std::copy_n(digits.data() + exponent + 1, n - exponent - 1, out);
    }
  } else {
    *out++ = digits[0];
    if (count > 1) {
      *out++ = '.';
      out = std::copy_n(digits.data() + 1, count - 1, out);
    }
    *out++ = 'e';
    *out++ = exponent < 0 ? '-' : '+';
    // The exponent is written without padding, so 0.000001 becomes 1e-6, not 1e-06.
    out = std::to_chars(out, out + 4, exponent < 0 ? -exponent : exponent).ptr;
  }
  size_ = static_cast<std::size_t>(out - buffer_.get());
}

void IndentedOutput::write_through(std::string_view bytes) {
  if (!failed_) failed_ = !write_stdout(bytes);
}

bool IndentedOutput::flush() {
  if (!failed_ && size_ != 0) failed_ = !write_stdout(std::string_view(buffer_.get(), size_));
  // Emptied even after a failure, so that later pieces still find room in the buffer.
  size_ = 0;
  return !failed_;
}

}  // namespace revori::bench
