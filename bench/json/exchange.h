// The client side of one exchange with the window manager, as the floor printer makes it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace revori::bench {

// The request line that `revori get-tree` sends.
inline constexpr std::string_view kGetTreeRequest = "{\"args\":{},\"command\":\"get_tree\"}\n";

// A reply line in one heap block that grows without copying (realloc).
class ReplyBuffer {
 public:
  ReplyBuffer() = default;
  ReplyBuffer(ReplyBuffer&& other) noexcept;
  ReplyBuffer& operator=(ReplyBuffer&& other) noexcept;
  ReplyBuffer(const ReplyBuffer&) = delete;
  ReplyBuffer& operator=(const ReplyBuffer&) = delete;
  ~ReplyBuffer();

  char* data() { return data_; }
  std::size_t size() const { return size_; }
  std::string_view view() const { return {data_, size_}; }

 private:
  friend std::optional<std::string> fetch_reply(const std::string& socket_path, ReplyBuffer& reply);
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// The socket named by the first argument, else "kiv.sock" in $XDG_RUNTIME_DIR, else
// /tmp/kiv.sock.
std::string socket_path(int argc, char** argv);

// Connects to `socket_path`, sends the get_tree request line and reads the reply up to and
// including the first line feed, or up to end of stream, into `reply`. Returns a message when
// any step fails.
std::optional<std::string> fetch_reply(const std::string& socket_path, ReplyBuffer& reply);

// Writes all of `bytes` to standard output; false when a write fails.
bool write_stdout(std::string_view bytes);

}  // namespace revori::bench
