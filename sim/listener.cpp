#include "sim/listener.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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
Probe probe(const sockaddr_un& address, int& error) {
  int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (descriptor < 0) {
    error = errno;
    return Probe::kError;
  }
  int status = ::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  error = errno;
  ::close(descriptor);
  if (status == 0 || error == EAGAIN) return Probe::kLive;
  if (error == ECONNREFUSED) return Probe::kStale;
  return Probe::kError;
}

}  // namespace

std::optional<std::string> shared_directory_warning(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  std::string directory;
  if (slash == std::string::npos) {
    directory = ".";
  } else if (slash == 0) {
    directory = "/";
  } else {
    directory = path.substr(0, slash);
  }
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
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address.sun_path) {
    return failure(path, "the path must be 1 to 107 bytes long");
  }
  if (path.find('\0') != std::string::npos) return failure(path, "the path holds a NUL byte");
  std::memcpy(address.sun_path, path.data(), path.size());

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

  int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (descriptor < 0) return os_failure(path, errno);
  // The socket file is born owner-only: no moment exists in which others could connect.
  mode_t old_mask = ::umask(0177);
  int status = ::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  int bind_error = errno;
  ::umask(old_mask);
  struct stat bound {};
  if (status != 0 || ::lstat(path.c_str(), &bound) != 0 || !S_ISSOCK(bound.st_mode) ||
      ::chmod(path.c_str(), 0600) != 0 || ::listen(descriptor, SOMAXCONN) != 0) {
    int error = status != 0 ? bind_error : errno;
    if (status == 0) ::unlink(path.c_str());
    ::close(descriptor);
    return os_failure(path, error);
  }
  return Listener(descriptor, path, bound.st_dev, bound.st_ino);
}

Listener::Listener(Listener&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)),
      path_(std::move(other.path_)),
      device_(other.device_),
      inode_(other.inode_) {}

void Listener::close() {
  if (descriptor_ < 0) return;
  ::close(std::exchange(descriptor_, -1));
  struct stat current {};
  if (::lstat(path_.c_str(), &current) == 0 && S_ISSOCK(current.st_mode) &&
      current.st_dev == device_ && current.st_ino == inode_) {
    ::unlink(path_.c_str());
  }
}

}  // namespace revori::sim
