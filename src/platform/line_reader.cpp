#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "base/utf8.h"
#include "platform/platform.h"

namespace revori::platform {
namespace {

// A long line is received 8192 bytes at a time, and growing it by doubling would copy it about
// once more in all; growing fourfold copies a third of it. Room reserved and not yet received
// into is address space only. False when there is no memory for the room: the line has no
// length limit, so only memory ends it.
bool make_room(std::string& line, std::size_t more) {
  const std::size_t wanted = line.size() + more;
  const std::size_t grown = 4 * line.capacity();
  try {
    line.reserve(grown > wanted ? grown : wanted);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace

StreamResult<std::size_t> LineReader::read_line(std::string& line) {
  const std::size_t before = line.size();
  bool line_complete = false;
  while (!line_complete) {
    if (begin_ == end_) {
      const ssize_t received = recv(descriptor_, buffer_, kBufferSize, 0);
      if (received < 0) {
        if (errno == EINTR) continue;
        const int number = errno;
        line.resize(before);
        return StreamError::os(number);
      }
      begin_ = 0;
      end_ = static_cast<std::size_t>(received);
      if (received == 0) break;
    }
    const char* start = buffer_ + begin_;
    const std::size_t available = end_ - begin_;
    const void* feed = std::memchr(start, '\n', available);
    const std::size_t taken =
        feed == nullptr ? available
                        : static_cast<std::size_t>(static_cast<const char*>(feed) - start) + 1;
    if (line.capacity() - line.size() < taken && !make_room(line, taken)) {
      line.resize(before);
      return StreamError::out_of_memory();
    }
    line.append(start, taken);
    begin_ += taken;
    line_complete = feed != nullptr;
  }
  // Only this read's bytes are judged: a character split across two receives is whole here.
  if (!utf8::is_valid(std::string_view(line).substr(before))) {
    line.resize(before);
    return StreamError::fixed(FixedError::kInvalidUtf8);
  }
  return line.size() - before;
}

}  // namespace revori::platform
