// A value or a complete, ready-to-print message saying why there is none.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace revori::sim {

struct Failure {
  std::string message;
};

template <class T>
class [[nodiscard]] Expected {
 public:
  Expected(T value) : outcome_(std::move(value)) {}
  Expected(Failure failure) : outcome_(std::move(failure)) {}

  bool ok() const { return std::holds_alternative<T>(outcome_); }
  T& value() { return std::get<T>(outcome_); }
  const std::string& message() const { return std::get<Failure>(outcome_).message; }

 private:
  std::variant<T, Failure> outcome_;
};

}  // namespace revori::sim
