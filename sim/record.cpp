#include "sim/record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <utility>

#include "base/utf8.h"
#include "platform/platform.h"
#include "protocol/protocol.h"

namespace revori::sim {

namespace {

std::string utc_text(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  const auto since_epoch = duration_cast<milliseconds>(time.time_since_epoch()).count();
  const std::time_t seconds = static_cast<std::time_t>(since_epoch / 1000);
  std::tm parts{};
  ::gmtime_r(&seconds, &parts);
  char text[80];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900,
                parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                static_cast<int>(since_epoch % 1000));
  return text;
}

Failure cannot_write(const std::string& path, int error) {
  return {"cannot write record " + path + ": " + platform::error_description(error)};
}

}  // namespace

std::string record_line(const Exchange& exchange) {
  protocol::Builder out;
  out.begin_object();
  out.key("time");
  out.string(utc_text(exchange.time));
  out.key("request");
  out.string(utf8::to_lossy(exchange.request));
  out.key("reply");
  if (exchange.reply) {
    out.string(*exchange.reply);
  } else {
    out.null();
  }
  out.key("fault");
  if (exchange.fault.kind != FaultKind::kNone) {
    out.string(fault_word(exchange.fault));
  } else {
    out.null();
  }
  out.end_object();
  return protocol::compact_text(out.finish().root()) + '\n';
}

Result<Record> Record::open(const std::string& path) {
  int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (descriptor < 0) return cannot_write(path, errno);
  return Record(descriptor, path);
}

Record::Record(Record&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)), path_(std::move(other.path_)) {}

Record::~Record() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

Result<void> Record::append(const Exchange& exchange) {
  const std::string line = record_line(exchange);
  ssize_t written = 0;
  do {
    written = ::write(descriptor_, line.data(), line.size());
  } while (written < 0 && errno == EINTR);
  if (written < 0) return cannot_write(path_, errno);
  if (static_cast<std::size_t>(written) == line.size()) return {};
  // A line cut short would make the whole file unreadable to a JSON reader: take the part back.
  // With O_APPEND the offset is now the end of our part; a writer that has appended after it
  // (another kiv-sim recording to the same file) keeps its line, and ours stays cut.
  struct stat file {};
  const off_t end = ::lseek(descriptor_, 0, SEEK_CUR);
  if (written > 0 && end >= written && ::fstat(descriptor_, &file) == 0 && file.st_size == end) {
    if (::ftruncate(descriptor_, end - written) != 0) return cannot_write(path_, errno);
  }
  return cannot_write(path_, ENOSPC);
}

}  // namespace revori::sim
