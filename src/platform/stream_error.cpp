#include <cstring>
#include <string>

#include "base/utf8.h"
#include "platform/platform.h"

namespace revori::platform {
namespace {

constexpr std::size_t kDescriptionBuffer = 128;

// The C library declares one of two strerror_r variants depending on feature macros. Both are
// brought to the XSI result: the description as it fits, NUL included, in `buffer`.
[[maybe_unused]] const char* description_in(int /*xsi_status*/, const char* buffer) {
  return buffer;
}
[[maybe_unused]] const char* description_in(const char* gnu_result, const char* /*buffer*/) {
  return gnu_result;
}

std::string_view fixed_text(FixedError error) {
  switch (error) {
    case FixedError::kInteriorNul:
      return "paths must not contain interior null bytes";
    case FixedError::kPathTooLong:
      return "path must be shorter than SUN_LEN";
    case FixedError::kWriteZero:
      return "failed to write whole buffer";
    case FixedError::kInvalidUtf8:
      return "stream did not contain valid UTF-8";
  }
  return {};
}

}  // namespace

std::string error_description(int number) {
  char buffer[kDescriptionBuffer] = {};
  const char* description = description_in(strerror_r(number, buffer, sizeof buffer), buffer);
  // The GNU variant may hand back its own string of any length; keep what the XSI variant would
  // have copied into the buffer.
  const std::size_t length = strnlen(description, kDescriptionBuffer - 1);
  return utf8::to_lossy(std::string_view(description, length));
}

std::string StreamError::text() const {
  switch (form_) {
    case Form::kFixed:
      return std::string(fixed_text(fixed_));
    case Form::kForeignPeer:
      return "the socket belongs to user " + std::to_string(number_) + ", not to you";
    case Form::kOs:
      break;
  }
  const int number = static_cast<int>(number_);
  std::string text = error_description(number);
  text += " (os error ";
  text += std::to_string(number);
  text += ')';
  return text;
}

}  // namespace revori::platform
