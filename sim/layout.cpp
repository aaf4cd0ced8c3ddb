#include "sim/layout.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <variant>

#include "base/utf8.h"
#include "platform/platform.h"
#include "protocol/protocol.h"
#include "sim/layout_schema.h"

namespace revori::sim {

namespace {

constexpr std::size_t kMaxFileBytes = std::size_t{64} << 20;

// The first line of `text` that is not valid UTF-8, counting from 1, or 0 when it all is. Line
// feeds never occur inside a sequence, so each line is checked on its own.
std::size_t first_line_not_utf8(std::string_view text) {
  std::size_t line = 1;
  while (true) {
    const std::size_t feed = text.find('\n');
    if (!utf8::is_valid(text.substr(0, feed))) return line;
    if (feed == std::string_view::npos) return 0;
    text.remove_prefix(feed + 1);
    ++line;
  }
}

}  // namespace

Result<Model> read_layout(std::string_view text) {
  if (std::size_t line = first_line_not_utf8(text); line != 0) {
    return Failure{"not valid UTF-8 on line " + std::to_string(line)};
  }
  auto parsed = protocol::parse(std::string(text));
  if (!parsed.ok()) {
    const auto* error = std::get_if<protocol::ReadError>(&parsed.error());
    return Failure{error != nullptr ? error->text()
                                    : platform::StreamError::out_of_memory().text()};
  }
  Result<ModelState> state = read_layout_state(parsed.value().root());
  if (!state.ok()) return state.error();
  return Model(std::move(state).value());
}

Result<Model> load_layout(const std::string& path) {
  auto cannot_read = [&](int error) {
    return Failure{"cannot read layout " + path + ": " + platform::error_description(error)};
  };
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return cannot_read(errno);
  std::string text;
  char buffer[65536];
  while (text.size() <= kMaxFileBytes) {
    const ssize_t n = ::read(descriptor, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(descriptor);
      return cannot_read(error);
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(descriptor);
  if (text.size() > kMaxFileBytes) {
    return Failure{"bad layout " + path + ": more than 64 MiB"};
  }
  Result<Model> model = read_layout(text);
  if (!model.ok()) return Failure{"bad layout " + path + ": " + model.message()};
  return model;
}

}  // namespace revori::sim
