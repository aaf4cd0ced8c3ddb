// Running the parser over a command line typed as strings, as the shell would pass it.
#pragma once

#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "cli/cli.h"

namespace revori::cli::testing {

// The words of one command line; the first is the program's path. The parsed invocation views
// these strings, so the object must outlive it.
class CommandLine {
 public:
  CommandLine(std::initializer_list<std::string> words, std::string program = "/usr/bin/revori")
      : words_(words) {
    words_.insert(words_.begin(), std::move(program));
    for (const std::string& word : words_) pointers_.push_back(word.c_str());
  }
  explicit CommandLine(std::vector<std::string> words_with_program)
      : words_(std::move(words_with_program)) {
    for (const std::string& word : words_) pointers_.push_back(word.c_str());
  }

  ParseOutcome parse() const { return cli::parse(build_cli(), pointers_); }

 private:
  std::vector<std::string> words_;
  std::vector<const char*> pointers_;
};

// The whole terminating output, so that one comparison covers text, stream and status.
struct Exit {
  std::string text;
  Stream stream;
  int status;
  bool operator==(const Exit&) const = default;
};

inline void PrintTo(const Exit& exit, std::ostream* out) {
  *out << (exit.stream == Stream::kStdout ? "stdout" : "stderr") << ", status " << exit.status
       << ", text:\n"
       << exit.text;
}

// The parser's exit for the words; with `coloured` false, as it reads without colour.
inline Exit exit_of(const CommandLine& line, bool coloured = false) {
  const ParseOutcome outcome = line.parse();
  if (outcome.ok()) return {"(parsed)", Stream::kStdout, -1};
  const ParserExit& exit = outcome.exit();
  return {coloured ? exit.text : strip_escapes(exit.text), exit.stream, exit.status};
}

inline Exit error_exit(std::string text) { return {std::move(text), Stream::kStderr, 2}; }
inline Exit help_exit(std::string text) { return {std::move(text), Stream::kStdout, 0}; }

}  // namespace revori::cli::testing
