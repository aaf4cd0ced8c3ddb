/*
 * Carries one request to the window manager over a Unix stream socket and its reply on to standard
 * output. Incoming bytes land directly in a heap block that grows until a line feed or end of
 * stream arrives, and the caller then reads or writes out that block. Interrupted sends, receives
 * and writes are repeated; other failures come back as text or as false.
 */
#include "exchange.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/platform.h"

namespace revori::bench {
namespace {

// Large enough that a big reply takes few reads; realloc moves pages instead of copying them.
constexpr std::size_t kFirstCapacity = 1 << 16;

std::string os_error(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

ReplyBuffer::ReplyBuffer(ReplyBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

// Swapping hands the old block to `other`, whose destructor frees it, and self-assignment changes
// nothing.
ReplyBuffer& ReplyBuffer::operator=(ReplyBuffer&& other) noexcept {
  std::swap(data_, other.data_);
  std::swap(size_, other.size_);
  std::swap(capacity_, other.capacity_);
  return *this;
}

ReplyBuffer::~ReplyBuffer() { std::free(data_); }

std::string socket_path(int argc, char** argv) {
  if (argc > 1) return argv[1];
  const char* directory = std::getenv("XDG_RUNTIME_DIR");
  if (directory == nullptr) return "/tmp/kiv.sock";
  std::string path = directory;
  if (!path.empty() && path.back() != '/') path += '/';
  return path + "kiv.sock";
}

std::optional<std::string> fetch_reply(const std::string& socket_path, ReplyBuffer& reply) {
  const auto address = platform::unix_address(socket_path);
  if (!address.ok()) return address.error().text();

  const platform::Descriptor connection(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!connection.is_open()) return os_error("socket");
  if (::connect(connection.get(), reinterpret_cast<const sockaddr*>(&address.value().address),
                address.value().length) != 0) {
    return os_error("connect");
  }
  // The socket may take only part of the request, so `rest` shrinks by what was sent. MSG_NOSIGNAL
  // makes a closed peer an error here instead of a fatal SIGPIPE.
  for (std::string_view rest = kGetTreeRequest; !rest.empty();) {
    const ssize_t sent = ::send(connection.get(), rest.data(), rest.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return os_error("send");
    rest.remove_prefix(static_cast<std::size_t>(sent));
  }

  // Frees the block of an earlier fetch; a failure before this point leaves `reply` as it was.
  reply = ReplyBuffer();
  for (;;) {
    // The first pass allocates 65536 bytes; at size 61441 fewer than 4096 are free and the
    // capacity doubles to 131072. So recv never gets a zero length, whose result of 0 would pass
    // for end of stream.
    if (reply.capacity_ - reply.size_ < 4096) {
      const std::size_t capacity = reply.capacity_ == 0 ? kFirstCapacity : reply.capacity_ * 2;
      void* grown = std::realloc(reply.data_, capacity);
      // A failed realloc keeps the old block, which `reply` still owns.
      if (grown == nullptr) return "out of memory";
      reply.data_ = static_cast<char*>(grown);
      reply.capacity_ = capacity;
    }
    char* free_space = reply.data_ + reply.size_;
    const ssize_t received = ::recv(connection.get(), free_space, reply.capacity_ - reply.size_, 0);
    if (received < 0 && errno == EINTR) continue;
    if (received < 0) return os_error("recv");
    if (received == 0) break;
    // Earlier chunks held no line feed, so searching the new bytes is enough.
    const auto* line_feed =
        static_cast<const char*>(std::memchr(free_space, '\n', static_cast<std::size_t>(received)));
    if (line_feed != nullptr) {
      reply.size_ = static_cast<std::size_t>(line_feed + 1 - reply.data_);
      break;
    }
    reply.size_ += static_cast<std::size_t>(received);
  }
  return std::nullopt;
}

bool write_stdout(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    // Zero counts as failure too, because retrying without progress could loop forever.
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace revori::bench
