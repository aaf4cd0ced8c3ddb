// Running the parser over a command line typed as strings, as the shell would pass it.
#pragma once

#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>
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

  Result<Invocation, ParserExit> parse() const { return cli::parse(build_cli(), pointers_); }

 private:
  std::vector<std::string> words_;
  std::vector<const char*> pointers_;
};

// The value of the argument `id` when the invocation holds one of type T.
template <class T>
std::optional<T> value_of(const Invocation& invocation, std::string_view id) {
  const auto arguments = invocation.subcommand().arguments;
  const auto values = invocation.values();
  for (std::size_t i = 0; i < values.size() && i < arguments.size(); ++i) {
    if (arguments[i].id != id) continue;
    if (const T* value = std::get_if<T>(&values[i])) return *value;
  }
  return std::nullopt;
}

// The whole terminating output, so that one comparison covers text, stream and status.
struct Exit {
  std::string text;
  Stream stream;
  ExitStatus status;
  bool operator==(const Exit&) const = default;
};

inline void PrintTo(const Exit& exit, std::ostream* out) {
  *out << (exit.stream == Stream::kStdout ? "stdout" : "stderr") << ", status "
       << to_int(exit.status) << ", text:\n"
       << exit.text;
}

// The parser's exit for the words; with `coloured` false, as it reads without colour.
inline Exit exit_of(const CommandLine& line, bool coloured = false) {
  const auto outcome = line.parse();
  if (outcome.ok()) return {"(parsed)", Stream::kStdout, ExitStatus::kSuccess};
  const ParserExit& exit = outcome.error();
  return {coloured ? exit.text : strip_escapes(exit.text), exit.stream, exit.status};
}

inline Exit error_exit(std::string text) {
  return {std::move(text), Stream::kStderr, ExitStatus::kUsage};
}
inline Exit help_exit(std::string text) {
  return {std::move(text), Stream::kStdout, ExitStatus::kSuccess};
}

}  // namespace revori::cli::testing
