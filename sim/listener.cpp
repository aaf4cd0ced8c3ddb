#include "sim/listener.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/platform.h"

namespace revori::sim {

namespace {

Failure failure(const std::string& path, std::string_view reason) {
  return {"cannot listen on " + path + ": " + std::string(reason)};
}

Failure os_failure(const std::string& path, int error) {
  return failure(path, platform::error_description(error));
}

// Whether a server accepts connections at `path`; ECONNREFUSED means the file is stale.
enum class Probe { kLive, kStale, kError };
// Non-blocking, so that a live server with a full backlog answers EAGAIN instead of a wait.
Probe probe(const platform::UnixAddress& address, int& error) {
  platform::Descriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!socket.is_open()) {
    error = errno;
    return Probe::kError;
  }
  int status = ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address.address),
                         address.length);
  error = errno;
  if (status == 0 || error == EAGAIN) return Probe::kLive;
  if (error == ECONNREFUSED) return Probe::kStale;
  return Probe::kError;
}

std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Holds an exclusive lock on the directory of the socket, taken at construction and let go at
// destruction: from looking at the path to listening, no other kiv-sim may look at it, or two
// could both find a stale socket, each remove what is there and each listen, one of them on a
// file that no longer exists. A directory that cannot be opened for reading is not locked; the
// start then goes on as without the lock.
class DirectoryLock {
 public:
  explicit DirectoryLock(const std::string& path)
      : directory_(::open(directory_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (!directory_.is_open()) return;
    while (::flock(directory_.get(), LOCK_EX) != 0 && errno == EINTR) {
    }
  }

 private:
  platform::Descriptor directory_;  // closing it lets the lock go
};

}  // namespace

std::optional<std::string> shared_directory_warning(const std::string& path) {
  const std::string directory = directory_of(path);
  struct stat info {};
  if (::stat(directory.c_str(), &info) != 0) return std::nullopt;
  bool others_write = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  bool foreign_owner = info.st_uid != ::geteuid() && info.st_uid != 0;
  if (!others_write && !foreign_owner) return std::nullopt;
  std::string warning = "warning: other users can write to ";
  warning += directory;
  warning += ", the directory of ";
  warning += path;
  warning +=
      ": one of them could put a socket of their own there before kiv-sim starts or after it "
      "stops, and take the requests meant for kiv-sim";
  return warning;
}

Result<Listener> Listener::open(const std::string& path) {
  if (path.empty() || path.size() >= sizeof(sockaddr_un::sun_path)) {
    return failure(path, "the path must be 1 to 107 bytes long");
  }
  const auto made = platform::unix_address(path);
  if (!made.ok()) return failure(path, "the path holds a NUL byte");
  const platform::UnixAddress& address = made.value();

  DirectoryLock lock(path);
  struct stat existing {};
  if (::lstat(path.c_str(), &existing) == 0) {
    if (!S_ISSOCK(existing.st_mode)) return failure(path, "the file there is not a socket");
    int error = 0;
    switch (probe(address, error)) {
      case Probe::kLive:
        return failure(path, "another server is already listening there");
      case Probe::kError:
        return os_failure(path, error);
      case Probe::kStale:
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) return os_failure(path, errno);
        break;
    }
  } else if (errno != ENOENT) {
    return os_failure(path, errno);
  }

  platform::Descriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!socket.is_open()) return os_failure(path, errno);
  // The socket file is born owner-only: no moment exists in which others could connect.
  mode_t old_mask = ::umask(0177);
  int status = ::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address.address),
                      address.length);
  int bind_error = errno;
  ::umask(old_mask);
  struct stat bound {};
  if (status != 0 || ::lstat(path.c_str(), &bound) != 0 || !S_ISSOCK(bound.st_mode) ||
      ::chmod(path.c_str(), 0600) != 0 || ::listen(socket.get(), SOMAXCONN) != 0) {
    int error = status != 0 ? bind_error : errno;
    if (status == 0) ::unlink(path.c_str());
    return os_failure(path, error);
  }
  return Listener(socket.release(), path, bound.st_dev, bound.st_ino);
}

Listener::Listener(Listener&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)),
      path_(std::move(other.path_)),
      device_(other.device_),
      inode_(other.inode_) {}

void Listener::abandon() {
  if (descriptor_ >= 0) ::close(std::exchange(descriptor_, -1));
}

bool Listener::still_at_path() const {
  struct stat current {};
  return ::lstat(path_.c_str(), &current) == 0 && S_ISSOCK(current.st_mode) &&
         current.st_dev == device_ && current.st_ino == inode_;
}

void Listener::close() {
  if (descriptor_ < 0) return;
  ::close(std::exchange(descriptor_, -1));
  if (still_at_path()) ::unlink(path_.c_str());
}

}  // namespace revori::sim
