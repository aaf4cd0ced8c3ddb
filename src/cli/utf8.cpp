/*
 * Decodes UTF-8 one scalar at a time and builds validation, lossy repair and counting on that
 * decoder. The scanning loops step over ASCII bytes themselves and call decode_scalar only for
 * bytes from 0x80 up. They advance by the length it returns, which is at least 1 even for invalid
 * input, so each loop ends.
 */
#include "cli/utf8.h"

namespace revori::cli::detail {
namespace {

// Only the second byte has bounds that depend on the lead; later bytes are checked against 0x80 to
// 0xBF in decode_scalar.
struct LeadByte {
  std::size_t length;  // 0: never starts a sequence
  unsigned char second_low;
  unsigned char second_high;
};

// The ranges of the second byte exclude overlong forms, surrogates and values above U+10FFFF.
constexpr LeadByte lead_byte(unsigned char byte) {
  if (byte < 0x80) return {1, 0, 0};
  // 0x80 to 0xBF are continuation bytes, and 0xC0 and 0xC1 could only begin overlong forms of
  // ASCII.
  if (byte < 0xC2) return {0, 0, 0};
  if (byte < 0xE0) return {2, 0x80, 0xBF};
  if (byte == 0xE0) return {3, 0xA0, 0xBF};
  if (byte == 0xED) return {3, 0x80, 0x9F};
  if (byte < 0xF0) return {3, 0x80, 0xBF};
  if (byte == 0xF0) return {4, 0x90, 0xBF};
  if (byte < 0xF4) return {4, 0x80, 0xBF};
  if (byte == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

}  // namespace

DecodedScalar decode_scalar(std::string_view text, std::size_t position) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char first = byte(position);
  const LeadByte lead = lead_byte(first);
  if (lead.length == 1) return {first, 1, true};
  if (lead.length == 0) return {kReplacementCharacter, 1, false};

  // Keeps the payload bits of the lead: for E2 82 AC the mask is 0x0F, giving 0x2, then 0x82, then
  // 0x20AC.
  char32_t value = first & (0xFF >> (lead.length + 1));
  std::size_t consumed = 1;
  while (consumed < lead.length) {
    if (position + consumed >= text.size()) return {kReplacementCharacter, consumed, false};
    const unsigned char next = byte(position + consumed);
    const unsigned char low = consumed == 1 ? lead.second_low : 0x80;
    const unsigned char high = consumed == 1 ? lead.second_high : 0xBF;
    // The offending byte is not consumed, so it is decoded afresh: E2 41 gives one invalid
    // sequence of length 1, then 'A'.
    if (next < low || next > high) return {kReplacementCharacter, consumed, false};
    value = (value << 6) | (next & 0x3F);
    ++consumed;
  }
  return {value, consumed, true};
}

bool is_valid_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    const DecodedScalar scalar = decode_scalar(text, i);
    if (!scalar.valid) return false;
    i += scalar.length;
  }
  return true;
}

std::string to_utf8_lossy(std::string_view text) {
  std::string out;
  // A first estimate only: one invalid byte becomes three, so the result can outgrow it.
  out.reserve(text.size());
  std::size_t valid_from = 0;  // valid bytes are copied in runs
  for (std::size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    const DecodedScalar scalar = decode_scalar(text, i);
    if (!scalar.valid) {
      // Flushes the valid run before the replacement: for 61 FF 62 this appends 61, and the run
      // restarts at index 2.
      out.append(text.substr(valid_from, i - valid_from));
      append_utf8(out, kReplacementCharacter);
      valid_from = i + scalar.length;
    }
    i += scalar.length;
  }
  // Copies the last run, which is the whole text when nothing was invalid.
  out.append(text.substr(valid_from));
  return out;
}

std::size_t scalar_count(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++count) {
    i += static_cast<unsigned char>(text[i]) < 0x80 ? 1 : decode_scalar(text, i).length;
  }
  return count;
}

// The caller must pass a scalar value, since the range is not checked. U+FFFD takes the three-byte
// branch and becomes EF BF BD.
void append_utf8(std::string& out, char32_t scalar) {
  if (scalar < 0x80) {
    out.push_back(static_cast<char>(scalar));
  } else if (scalar < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (scalar >> 6)));
    out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
  } else if (scalar < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (scalar >> 12)));
    out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (scalar >> 18)));
    out.push_back(static_cast<char>(0x80 | ((scalar >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
  }
}

}  // namespace revori::cli::detail
