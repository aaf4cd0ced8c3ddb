#include "support/temp_dir.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace revori::testing {

TempDir::TempDir() {
  char pattern[] = "/tmp/revori-test-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    throw std::runtime_error(std::string("cannot make a directory under /tmp: ") +
                             std::strerror(errno));
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  // What cannot be removed (a directory a test made unreadable while not root) stays behind;
  // the test's own checks have spoken by then.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::path_of_length(std::size_t length) const {
  std::string path = path_ + "/";
  path.append(length - path.size(), 'p');
  return path;
}

}  // namespace revori::testing
