#include "sim/layout.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <new>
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

// read_layout's work, except that running out of memory throws std::bad_alloc: the reader
// reports it as a value, thrown on here so that the one catch of each public function below
// sees it from every step alike. Takes the text by value for the reader to keep.
Result<Model> model_from(std::string text) {
  if (std::size_t line = first_line_not_utf8(text); line != 0) {
    return Failure{"not valid UTF-8 on line " + std::to_string(line)};
  }
  auto parsed = protocol::parse(std::move(text));
  if (!parsed.ok()) {
    const auto* error = std::get_if<protocol::ReadError>(&parsed.error());
    if (error == nullptr) throw std::bad_alloc();
    return Failure{error->text()};
  }
  Result<ModelState> state = read_layout_state(parsed.value().root());
  if (!state.ok()) return state.error();
  return Model(std::move(state).value());
}

// The whole file at `path`, or its first kMaxFileBytes and more when it is larger; fails with
// the operating system's error number.
platform::StreamResult<std::string> read_file(const std::string& path) {
  const platform::Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.is_open()) return platform::StreamError::os(errno);
  std::string text;
  char buffer[65536];
  while (text.size() <= kMaxFileBytes) {
    const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return platform::StreamError::os(errno);
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

}  // namespace

Result<Model> read_layout(std::string_view text) {
  try {
    return model_from(std::string(text));
  } catch (const std::bad_alloc&) {
    return Failure{platform::StreamError::out_of_memory().text()};
  }
}

Result<Model> load_layout(const std::string& path) {
  auto cannot_read = [&](int error) {
    return Failure{"cannot read layout " + path + ": " + platform::error_description(error)};
  };
  // Made before anything else, so that reporting memory run out needs none.
  Failure out_of_memory = cannot_read(ENOMEM);
  try {
    platform::StreamResult<std::string> text = read_file(path);
    if (!text.ok()) return cannot_read(text.error().os_error());
    if (text.value().size() > kMaxFileBytes) {
      return Failure{"bad layout " + path + ": more than 64 MiB"};
    }
    Result<Model> model = model_from(std::move(text).value());
    if (!model.ok()) return Failure{"bad layout " + path + ": " + model.message()};
    return model;
  } catch (const std::bad_alloc&) {
    return out_of_memory;  // a returned local is moved: nothing to allocate
  }
}

}  // namespace revori::sim
