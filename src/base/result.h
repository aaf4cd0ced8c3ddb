// The one way a step that can fail hands back its outcome, across every module and program.
#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace revori {

// Why a step gave no value: a complete message, ready to print, without a line feed.
struct Failure {
  std::string message;
};

// A value of type T, or the error that took its place: by default a Failure, or a richer type
// where the caller needs more than the message (the command line's help and error screens).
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

// Success with nothing to hand back, or a Failure.
template <>
class [[nodiscard]] Result<void, Failure> {
 public:
  Result() = default;
  Result(Failure failure) : failure_(std::move(failure)), ok_(false) {}

  bool ok() const { return ok_; }
  const Failure& error() const { return failure_; }  // requires !ok()
  const std::string& message() const { return failure_.message; }

 private:
  Failure failure_;
  bool ok_ = true;
};

}  // namespace revori
