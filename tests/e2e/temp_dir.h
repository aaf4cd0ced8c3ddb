// A fresh directory under /tmp for one test, removed with its contents afterwards. Paths stay
// short, so a test can build socket paths of an exact length inside it.
#pragma once

#include <cstdlib>
#include <string>

namespace revori::e2e {

class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/revori-e2e-XXXXXX";
    if (mkdtemp(pattern) != nullptr) path_ = pattern;
  }
  ~TempDir() {
    if (!path_.empty()) std::system(("rm -rf '" + path_ + "'").c_str());
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string socket() const { return path_ + "/kiv.sock"; }
  std::string runtime_dir_env() const { return "XDG_RUNTIME_DIR=" + path_; }

 private:
  std::string path_;
};

}  // namespace revori::e2e
