#include "sim/line_file.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace revori::sim {

namespace {

Failure os_failure(int error) { return {platform::error_description(error)}; }

// One write that does not wait: a socket is sent to with MSG_DONTWAIT, anything else was
// opened with O_NONBLOCK. Resumes after EINTR only.
ssize_t write_once(int descriptor, std::string_view bytes, bool socket) {
  ssize_t written = 0;
  do {
    written = socket ? ::send(descriptor, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL)
                     : ::write(descriptor, bytes.data(), bytes.size());
  } while (written < 0 && errno == EINTR);
  return written;
}


}  // namespace

Result<LineFile> LineFile::open(const std::string& path, bool& refused) {
  refused = false;
  constexpr int kFlags = O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  // O_NONBLOCK also keeps open from waiting for a FIFO's reader: with none, it fails (ENXIO).
  // Such a FIFO is opened for reading too, which never waits: its lines then wait in the pipe
  // for a reader that comes later, until it is full.
  platform::Descriptor descriptor(::open(path.c_str(), O_WRONLY | kFlags, 0600));
  if (!descriptor.is_open() && errno == ENXIO) {
    descriptor = platform::Descriptor(::open(path.c_str(), O_RDWR | kFlags, 0600));
  }
  if (!descriptor.is_open()) {
    const int error = errno;
    // O_NOFOLLOW's ELOOP, or EACCES where the kernel protects links in sticky directories.
    struct stat link {};
    if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      refused = true;
      return Failure{"it is a symbolic link; name the file itself"};
    }
    return os_failure(error);
  }
  // Checked on what was opened, not on the name, so that nothing can be swapped in between.
  struct stat file {};
  if (::fstat(descriptor.get(), &file) != 0) return os_failure(errno);
  const uid_t own_user = ::geteuid();
  refused = true;
  if (S_ISREG(file.st_mode)) {
    // Another user's file, or a hard link to one of ours that someone else made: appending would
    // write into a file kiv-sim was not meant to touch, or that its owner reads.
    if (file.st_uid != own_user) {
      return Failure{"it belongs to user " + std::to_string(file.st_uid) + ", not to you"};
    }
    if (file.st_nlink > 1) return Failure{"it has other hard links"};
    refused = false;
    return LineFile(std::move(descriptor), Kind::kRegular);
  }
  if (S_ISFIFO(file.st_mode)) {
    if (file.st_uid != own_user) {
      return Failure{"it is a FIFO of user " + std::to_string(file.st_uid) + ", not yours"};
    }
    refused = false;
    return LineFile(std::move(descriptor), Kind::kStream);
  }
  // Only the system makes character devices: a terminal or /dev/null named on purpose.
  if (S_ISCHR(file.st_mode)) {
    refused = false;
    return LineFile(std::move(descriptor), Kind::kStream);
  }
  return Failure{"it is not a regular file, a FIFO or a terminal"};
}

LineFile LineFile::standard_error() {
  struct stat file {};
  if (::fstat(STDERR_FILENO, &file) != 0) return {};
  if (S_ISREG(file.st_mode)) {
    return LineFile(platform::Descriptor(::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3)),
                    Kind::kRegular);
  }
  if (S_ISSOCK(file.st_mode)) {
    return LineFile(platform::Descriptor(::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3)),
                    Kind::kSocket);
  }
  // A descriptor of our own on the same pipe or terminal, so that O_NONBLOCK stays ours: set on
  // standard error itself it would reach the caller's shell, which shares that open file.
  platform::Descriptor own(
      ::open("/proc/self/fd/2", O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (own.is_open()) return LineFile(std::move(own), Kind::kStream);
  // Without /proc, the shared descriptor itself: not waiting matters more than its mode.
  platform::Descriptor shared(::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3));
  const int flags = shared.is_open() ? ::fcntl(shared.get(), F_GETFL) : -1;
  if (flags < 0 || ::fcntl(shared.get(), F_SETFL, flags | O_NONBLOCK) != 0) return {};
  return LineFile(std::move(shared), Kind::kStream);
}

bool LineFile::finish_pending() {
  if (pending_.empty()) return true;
  const ssize_t written = write_once(descriptor_.get(), pending_, kind_ == Kind::kSocket);
  if (written > 0) pending_.erase(0, static_cast<std::size_t>(written));
  return pending_.empty();
}

Result<void> LineFile::append(std::string_view line) {
  if (!descriptor_.is_open()) return {};
  if (!finish_pending()) return Failure{"the reader has not taken the previous line yet"};
  const ssize_t written = write_once(descriptor_.get(), line, kind_ == Kind::kSocket);
  if (written < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK) return Failure{"nothing reads it"};
    return os_failure(errno);
  }
  const auto taken = static_cast<std::size_t>(written);
  if (taken == line.size()) return {};
  if (kind_ != Kind::kRegular) {
    // A pipe or terminal took part of the line: a reader has the start of it, so the rest must
    // follow before any other line.
    pending_.assign(line.substr(taken));
    return {};
  }
  // A line cut short would make the whole file unreadable to a JSON reader: take the part back.
  // With O_APPEND the offset is now the end of our part; a writer that has appended after it
  // (another kiv-sim recording to the same file) keeps its line, and ours stays cut.
  struct stat file {};
  const off_t end = ::lseek(descriptor_.get(), 0, SEEK_CUR);
  if (written > 0 && end >= written && ::fstat(descriptor_.get(), &file) == 0 &&
      file.st_size == end) {
    if (::ftruncate(descriptor_.get(), end - written) != 0) return os_failure(errno);
  }
  // Short of the whole line, a regular file is full: the file-size limit when the file has
  // reached it, else the disk.
  rlimit limit{};
  const bool at_limit = ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
                        static_cast<rlim_t>(end) >= limit.rlim_cur;
  return os_failure(at_limit ? EFBIG : ENOSPC);
}

}  // namespace revori::sim
