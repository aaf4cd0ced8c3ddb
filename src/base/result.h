// The one way a step that can fail hands back its outcome, across every module and program.
#pragma once

#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace revori {

// Why a step gave no value: a complete message, ready to print.
//
// Messages never end with a line feed: a Failure's message, and the text() of every structured
// error below, are one line (or several, joined by line feeds) without the last one, which the
// code that prints the message adds. Texts made to be printed whole as they are, a help screen
// or a command-line report (cli::ParserExit) or the data of a reply, are not messages and end
// with their own line feed.
struct Failure {
  std::string message;
};

// A value of type T, or the error that took its place: by default a Failure, or a structured
// error where callers and tests need more than the message (the reader's error with its line
// and column, an operating-system error number, the command line's screens with their stream
// and exit status); each such error renders its own ready-to-print text.
// Constructed implicitly from either, so that a function returns `value` or `Failure{...}`.
template <class T, class Error = Failure>
class [[nodiscard]] Result {
  static_assert(!std::is_same_v<T, Error>, "a value and an error of the same type are ambiguous");

 public:
  Result(T value) : outcome_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : outcome_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return outcome_.index() == 0; }

  // Require ok().
  T& value() & { return std::get<0>(outcome_); }
  const T& value() const& { return std::get<0>(outcome_); }
  T&& value() && { return std::get<0>(std::move(outcome_)); }

  // Require !ok().
  const Error& error() const { return std::get<1>(outcome_); }
  // The failure's message; only for the default error type.
  const std::string& message() const requires std::is_same_v<Error, Failure> {
    return error().message;
  }

 private:
  std::variant<T, Error> outcome_;
};

// Success with nothing to hand back, or the error.
template <class Error>
class [[nodiscard]] Result<void, Error> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)) {}

  bool ok() const { return !error_.has_value(); }
  const Error& error() const { return *error_; }  // requires !ok()
  const std::string& message() const requires std::is_same_v<Error, Failure> {
    return error_->message;
  }

 private:
  std::optional<Error> error_;
};

}  // namespace revori
