// The request text, written straight from the arguments: the envelope's two keys are fixed, and
// only the arguments need ordering. Built as a document and then written, it took 7,000 of the
// 29,500 instructions of a whole run (`revori focus left` with XDG_RUNTIME_DIR alone, callgrind,
// bench/startup/run.sh); written directly, 1,300. The values go through the writers' own
// routines, so the bytes are theirs.
#include <cmath>
#include <string>
#include <variant>

#include "protocol/digit_text.h"
#include "protocol/float_form.h"
#include "protocol/protocol.h"
#include "protocol/string_text.h"

namespace revori::protocol {
namespace {

constexpr std::size_t kInitialCapacity = 128;

void append_value(std::string& text, const ArgumentValue& value) {
  struct {
    std::string& text;
    void operator()(std::string_view string) const { detail::append_string_text(text, string); }
    void operator()(std::uint64_t number) const {
      char digits[24];
      text.append(digits, detail::write_unsigned(number, digits));
    }
    // Widening to a double is exact; JSON has no infinity and no NaN.
    void operator()(float amount) const {
      const auto widened = static_cast<double>(amount);
      if (!std::isfinite(widened)) {
        text += "null";
        return;
      }
      char form[detail::kFloatFormRoom];
      text.append(form, detail::write_float_form(widened, form));
    }
  } append{text};
  std::visit(append, value);
}

// The argument with the least id above `after` (any, when `after` is null); of several with
// that id, the last. Null when there is none.
const RequestArgument* next_in_order(std::span<const RequestArgument> arguments,
                                     const RequestArgument* after) {
  const RequestArgument* next = nullptr;
  for (const RequestArgument& argument : arguments) {
    if (after != nullptr && argument.id <= after->id) continue;
    if (next == nullptr || argument.id <= next->id) next = &argument;
  }
  return next;
}

}  // namespace

std::string wire_name(std::string_view subcommand_name) {
  std::string wire(subcommand_name);
  for (char& c : wire) {
    if (c == '-') c = '_';
  }
  return wire;
}

std::string request_text(std::string_view subcommand_name,
                         std::span<const RequestArgument> arguments) {
  std::string text;
  text.reserve(kInitialCapacity);
  text += "{\"args\":{";
  // A command has two arguments at most: picking the next id each time needs no sorted copy.
  const RequestArgument* argument = nullptr;
  bool first = true;
  while ((argument = next_in_order(arguments, argument)) != nullptr) {
    if (!first) text += ',';
    first = false;
    detail::append_string_text(text, argument->id);
    text += ':';
    append_value(text, argument->value);
  }
  text += "},\"command\":";
  detail::append_string_text(text, wire_name(subcommand_name));
  text += '}';
  return text;
}

void append_string_text(std::string& text, std::string_view value) {
  detail::append_string_text(text, value);
}

}  // namespace revori::protocol
