/*
 * Copies a program into a directory with modes that let every user run it, and checks whether a
 * path can be run by others. A program may be a launcher script that names its real binary in
 * single quotes; then both are copied and the launcher's text is pointed at the copied binary.
 * Failures come back as a Failure with a message rather than as exceptions from the filesystem
 * calls.
 */
#include "support/program_copy.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace revori::testing {
namespace {

namespace fs = std::filesystem;

constexpr fs::perms kOpenToAll = fs::perms(0755);

Result<std::string> copy_file(const std::string& from, const std::string& to) {
  std::error_code error;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
  // Set explicitly, since the copy would otherwise keep the source's mode, which may shut others
  // out.
  if (!error) fs::permissions(to, kOpenToAll, error);
  if (error) return Failure{"cannot copy " + from + " to " + to + ": " + error.message()};
  return to;
}

// The launcher's text with `binary`, which it names in single quotes, replaced by `copy`.
Result<std::string> launcher_running(const std::string& launcher, const std::string& binary,
                                     const std::string& copy) {
  std::ifstream file(launcher, std::ios::binary);
  std::string text(std::istreambuf_iterator<char>(file), {});
  const std::string quoted = "'" + binary + "'";
  const std::size_t at = text.find(quoted);
  // Reading through buffer iterators leaves the stream's state alone, so `!file` here means the
  // launcher could not be opened.
  if (!file || at == std::string::npos) {
    return Failure{"the launcher " + launcher + " does not run " + quoted};
  }
  // Only the first occurrence is replaced.
  return text.replace(at, quoted.size(), "'" + copy + "'");
}

}  // namespace

Result<std::string> copy_for_every_user(const std::string& program, const std::string& binary,
                                        const std::string& directory) {
  std::error_code error;
  fs::create_directories(directory, error);
  if (!error) fs::permissions(directory, kOpenToAll, error);
  if (error) return Failure{"cannot make " + directory + ": " + error.message()};
  const std::string copy = directory + "/" + fs::path(program).filename().string();
  // Equal paths mean there is no launcher. Otherwise program "/b/tool" with directory "/d" gives
  // the launcher "/d/tool" and the binary "/d/tool.bin".
  if (program == binary) return copy_file(program, copy);

  const Result<std::string> binary_copy = copy_file(binary, copy + ".bin");
  if (!binary_copy.ok()) return binary_copy;
  const Result<std::string> text = launcher_running(program, binary, binary_copy.value());
  if (!text.ok()) return text.error();
  std::ofstream launcher(copy, std::ios::binary | std::ios::trunc);
  launcher << text.value();
  // Closed before the check, because buffered text may fail to reach the disk only at this point.
  launcher.close();
  if (!launcher) return Failure{"cannot write " + copy};
  fs::permissions(copy, kOpenToAll, error);
  if (error) return Failure{"cannot open " + copy + " to every user: " + error.message()};
  return copy;
}

std::optional<std::string> why_others_cannot_run(const std::string& path) {
  const fs::path file = fs::absolute(path);
  fs::path directory;
  // For "/a/b/tool" this checks "/", "/a" and "/a/b" in turn and names the first that fails. On a
  // directory the execute bit is the right to pass through it.
  for (const fs::path& part : file.parent_path()) {
    directory /= part;
    struct stat status = {};
    if (stat(directory.c_str(), &status) != 0 || (status.st_mode & S_IXOTH) == 0) {
      return directory.string() + ", on the way to " + path + ", is closed to other users";
    }
  }
  struct stat status = {};
  if (stat(file.c_str(), &status) != 0 || (status.st_mode & S_IXOTH) == 0) {
    return path + " may not be run by other users";
  }
  return std::nullopt;
}

}  // namespace revori::testing
