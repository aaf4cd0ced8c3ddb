// A fresh directory for one test, removed with everything in it when the test is done.
#pragma once

#include <cstddef>
#include <string>

namespace revori::testing {

// Made under /tmp whatever TMPDIR says, so that its path stays short and a test can build
// socket paths of an exact length inside it (a socket's path holds at most 107 bytes).
class TempDir {
 public:
  // Throws, failing the test, when no directory can be made.
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // Where kiv listens when this is its runtime directory.
  std::string socket() const { return path_ + "/kiv.sock"; }
  // The environment entry that makes this the runtime directory.
  std::string runtime_dir_env() const { return "XDG_RUNTIME_DIR=" + path_; }
  // A path inside the directory exactly `length` bytes long (at least the directory's and a
  // slash).
  std::string path_of_length(std::size_t length) const;

 private:
  std::string path_;
};

}  // namespace revori::testing
