// revori-gen writes one file generated from the command definition; the build runs it once per
// file (see CMakeLists.txt), and once more for the documents' test (tests/docs/).
// Usage: revori-gen man|bash|zsh|fish|cli-dict|kiv-sim-man|doc-tables OUTPUT
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "cli/cli.h"
#include "generators.h"

#ifndef REVORI_VERSION
#error "REVORI_VERSION must name the version the man page shows"
#endif

namespace {

// Writes through a temporary file renamed into place, so that an interrupted build never
// leaves a truncated file that looks up to date.
bool write_file(const std::string& path, const std::string& text) {
  const std::string temporary = path + ".tmp";
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) {
    std::fprintf(stderr, "revori-gen: cannot open %s: %s\n", temporary.c_str(),
                 std::strerror(errno));
    return false;
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    std::fprintf(stderr, "revori-gen: cannot write %s\n", temporary.c_str());
    return false;
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::fprintf(stderr, "revori-gen: cannot rename %s: %s\n", temporary.c_str(),
                 std::strerror(errno));
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: revori-gen man|bash|zsh|fish|cli-dict|kiv-sim-man|doc-tables OUTPUT\n",
               stderr);
    return to_int(revori::ExitStatus::kUsage);
  }
  const std::string_view kind = argv[1];
  const revori::cli::Cli cli = revori::cli::build_cli();
  std::string text;
  if (kind == "man") {
    text = revori::gen::man_page(cli, REVORI_VERSION);
  } else if (kind == "bash") {
    text = revori::gen::bash_completion(cli);
  } else if (kind == "zsh") {
    text = revori::gen::zsh_completion(cli);
  } else if (kind == "fish") {
    text = revori::gen::fish_completion(cli);
  } else if (kind == "cli-dict") {
    text = revori::gen::fuzz_dictionary(cli);
  } else if (kind == "kiv-sim-man") {
    text = revori::gen::kiv_sim_man_page(cli, REVORI_VERSION);
  } else if (kind == "doc-tables") {
    text = revori::gen::document_tables(cli);
  } else {
    std::fprintf(stderr,
                 "revori-gen: unknown kind %s (man, bash, zsh, fish, cli-dict, kiv-sim-man or "
                 "doc-tables)\n",
                 argv[1]);
    return to_int(revori::ExitStatus::kUsage);
  }
  return to_int(write_file(argv[2], text) ? revori::ExitStatus::kSuccess
                                          : revori::ExitStatus::kFailure);
}
