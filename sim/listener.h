// The listening control socket: created owner-only, never over anything but a stale socket,
// and removed again when the listener goes away.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "base/result.h"

namespace revori::sim {

// The warning kiv-sim gives when other users can write to the directory of the socket at
// `path` (it is group- or world-writable, the sticky bit notwithstanding, or owned by a user
// other than kiv-sim's and root): one of them could put a socket of their own at that name
// before kiv-sim starts or after it stops, and take the requests meant for kiv-sim. Nothing when
// the directory is safe or cannot be looked at.
std::optional<std::string> shared_directory_warning(const std::string& path);

class Listener {
 public:
  // Binds a non-blocking Unix-domain stream socket at `path` with mode 0600 and listens.
  // Refuses when `path` exists and is not a socket (it is never followed if it is a symbolic
  // link), or is a socket that a live server answers on; removes a socket file that nobody
  // answers on. All of that happens while holding a lock on the socket's directory, so that of
  // several servers starting on one path at once exactly one listens and the others are told
  // that it does. The failure message reads "cannot listen on PATH: reason".
  static Result<Listener> open(const std::string& path);

  Listener(Listener&& other) noexcept;
  Listener& operator=(Listener&&) = delete;
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  // Closes the socket and removes its file, if the file at the path is still this socket.
  ~Listener() { close(); }

  // The same, at once: new connections are refused from now on, and another server may take the
  // path. Later calls do nothing.
  void close();

  // Gives the socket up without removing its file: for a copy of the process that goes away
  // while another copy serves on.
  void abandon();

  // Whether the file at the path is still this socket: false once it was removed or replaced.
  bool still_at_path() const;

  int descriptor() const { return descriptor_; }  // -1 once closed
  const std::string& path() const { return path_; }

 private:
  Listener(int descriptor, std::string path, dev_t device, ino_t inode)
      : descriptor_(descriptor), path_(std::move(path)), device_(device), inode_(inode) {}

  int descriptor_;
  std::string path_;
  dev_t device_;
  ino_t inode_;
};

}  // namespace revori::sim
