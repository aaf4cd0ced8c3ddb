/*
 * Pins the exact text of a StreamError made in either of two ways: from an operating system error
 * number, whose text ends with that number in parentheses, or from a FixedError, whose text is the
 * message alone.
 */
#include <gtest/gtest.h>

#include "platform/platform.h"

namespace revori::platform {
namespace {

TEST(StreamError, TextOfOperatingSystemErrors) {
  // The numbers 9999 and -1 have no system message, so the text must still name the number, sign
  // included.
  const struct {
    int number;
    std::string_view text;
  } cases[] = {
      {2, "No such file or directory (os error 2)"},    {32, "Broken pipe (os error 32)"},
      {104, "Connection reset by peer (os error 104)"}, {111, "Connection refused (os error 111)"},
      {9999, "Unknown error 9999 (os error 9999)"},     {-1, "Unknown error -1 (os error -1)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StreamError::os(c.number).text(), c.text) << c.number;
  }
}

TEST(StreamError, TextOfFixedErrors) {
  const struct {
    FixedError error;
    std::string_view text;
  } cases[] = {
      {FixedError::kInteriorNul, "paths must not contain interior null bytes"},
      {FixedError::kPathTooLong, "path must be shorter than SUN_LEN"},
      {FixedError::kWriteZero, "failed to write whole buffer"},
      {FixedError::kInvalidUtf8, "stream did not contain valid UTF-8"},
  };
  for (const auto& c : cases) {
    const StreamError error = StreamError::fixed(c.error);
    // Fixed errors carry no system number, so they must not pass for one.
    EXPECT_FALSE(error.is_os());
    EXPECT_EQ(error.text(), c.text);
  }
}

}  // namespace
}  // namespace revori::platform
