// The operating-system side of revori: process start-up, the Unix-domain connection to the
// window manager, reading the reply line, printing, and the texts of their failures.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/exit_status.h"
#include "base/result.h"
#include "base/stream.h"

namespace revori::platform {

// Ignores SIGPIPE, so that a vanished peer or reader is an EPIPE error rather than a signal, and
// opens any of descriptors 0, 1 and 2 that is not open on /dev/null. Returns false when a
// descriptor could not be opened there, which leaves the process unfit to run.
[[nodiscard]] bool start_up();

// The value of an environment variable, or nothing when it is unset.
std::optional<std::string_view> environment(const char* name);
bool is_terminal(int descriptor);

// Ends the process with `status` (std::exit). The caller's stack is not unwound: what the run
// still holds goes back to the system with the process, at once instead of block by block.
[[noreturn]] void exit_process(ExitStatus status);

// The path of the window manager's control socket for a value of XDG_RUNTIME_DIR (nullopt when
// unset): "/tmp/kiv.sock" when unset or not valid UTF-8, "kiv.sock" when empty, else the value
// joined to "kiv.sock" with one "/" added unless it already ends in one. revori connects there
// and kiv-sim listens there by default.
std::string socket_path(std::optional<std::string_view> runtime_dir);

// ---------------------------------------------------------------------------------------------
// Stream errors

enum class FixedError : std::uint8_t {
  kInteriorNul,  // "paths must not contain interior null bytes"
  kPathTooLong,  // "path must be shorter than SUN_LEN"
  kWriteZero,    // "failed to write whole buffer"
  kInvalidUtf8,  // "stream did not contain valid UTF-8"
};

// An operating-system error number, one of the fixed errors, or a peer that runs as another user.
class StreamError {
 public:
  static StreamError os(int number) { return {Form::kOs, number, FixedError{}}; }
  // ENOMEM: "Cannot allocate memory (os error 12)", whichever step ran out.
  static StreamError out_of_memory() { return os(ENOMEM); }
  static StreamError fixed(FixedError error) { return {Form::kFixed, 0, error}; }
  // The process at the other end of the socket runs as user `user`, neither ours nor root.
  static StreamError foreign_peer(unsigned user) {
    return {Form::kForeignPeer, static_cast<long>(user), FixedError{}};
  }

  bool is_os() const { return form_ == Form::kOs; }
  int os_error() const { return is_os() ? static_cast<int>(number_) : 0; }
  // The C library's description followed by " (os error N)", the fixed text, or "the socket
  // belongs to user N, not to you".
  std::string text() const;

 private:
  enum class Form : std::uint8_t { kOs, kFixed, kForeignPeer };
  StreamError(Form form, long number, FixedError fixed)
      : form_(form), number_(number), fixed_(fixed) {}
  Form form_;
  long number_;  // the error number or the peer's user id
  FixedError fixed_;
};

template <class T>
using StreamResult = Result<T, StreamError>;

// The C library's description of an error number ("No such file or directory"), as UTF-8: the
// text of StreamError::os without " (os error N)", for messages that name the error in words only.
std::string error_description(int number);

// ---------------------------------------------------------------------------------------------
// Descriptors

// Writes all of `bytes` to `descriptor` with plain writes, resuming after EINTR and after a
// partial write. A write that accepts nothing fails with kWriteZero; any other failure with its
// error number. What was written before a failure stays written.
StreamResult<void> write_all_to(int descriptor, std::string_view bytes);

// ---------------------------------------------------------------------------------------------
// Owned descriptors and Unix-domain addresses

// An open file descriptor, closed when destroyed; -1 holds none. Move-only, so that each
// descriptor has exactly one owner and is closed exactly once.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
  Descriptor(Descriptor&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { close(); }

  int get() const { return descriptor_; }
  bool is_open() const { return descriptor_ >= 0; }
  // Gives the descriptor up without closing it.
  int release() { return std::exchange(descriptor_, -1); }
  void close();  // never retried: the descriptor is gone whatever close reports

 private:
  int descriptor_ = -1;
};

// A Unix-domain socket address for a path, with the length to pass to connect or bind.
struct UnixAddress {
  sockaddr_un address;
  socklen_t length;
};

// The address of the socket at `path`. A path holding a NUL byte (kInteriorNul) or of 108 bytes
// or more (kPathTooLong, the room sun_path has with its terminating NUL) has none. An empty path
// gives the address with an empty name, which connect and bind refuse themselves.
StreamResult<UnixAddress> unix_address(std::string_view path);

// ---------------------------------------------------------------------------------------------
// The connection

// A connected stream socket.
using Connection = Descriptor;

// Connects a close-on-exec AF_UNIX stream socket to `path`, blocking, once, and makes sure that
// the process listening there runs as our own user or as root: anyone can create a socket in a
// directory that others may write to (/tmp, or wherever XDG_RUNTIME_DIR points), and nothing we
// send should reach another user's program. A path holding a NUL byte or of 108 bytes or more is
// refused before any connect call; a peer of another user is refused (foreign_peer) before
// anything is written; the socket is closed on every failure.
StreamResult<Connection> connect_unix(std::string_view path);

// Sends all of `bytes` with MSG_NOSIGNAL, resuming after EINTR. A send that accepts nothing
// fails with kWriteZero.
StreamResult<void> write_all(const Connection& connection, std::string_view bytes);

// Reads lines through one 8192-byte buffer.
class LineReader {
 public:
  explicit LineReader(const Connection& connection) : descriptor_(connection.get()) {}

  // Appends the bytes up to and including the first line feed, or up to end of stream, to
  // `line`, and returns how many were appended (0 at end of stream). The line has no length
  // limit. Fails with the receive error, with out_of_memory when the line outgrows memory, or,
  // when the appended bytes are not valid UTF-8, with kInvalidUtf8; on failure `line` is
  // restored to what it was. Bytes after the line feed stay buffered for the next call.
  StreamResult<std::size_t> read_line(std::string& line);

 private:
  static constexpr std::size_t kBufferSize = 8192;
  int descriptor_;
  char buffer_[kBufferSize];
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Printing

// Writes all of `text` to the stream's descriptor (1 or 2) with plain writes, resuming after
// EINTR; a descriptor that is not open (EBADF) counts as written. A write that accepts nothing
// fails with kWriteZero. Does nothing else on failure: what becomes of the run is the caller's.
StreamResult<void> print(Stream stream, std::string_view text);

}  // namespace revori::platform
