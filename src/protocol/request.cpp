#include <string>

#include "protocol/protocol.h"

namespace revori::protocol {

std::string wire_name(std::string_view subcommand_name) {
  std::string wire(subcommand_name);
  for (char& c : wire) {
    if (c == '-') c = '_';
  }
  return wire;
}

Document build_request(std::string_view subcommand_name,
                       std::span<const RequestArgument> arguments) {
  Builder builder;
  builder.begin_object();
  builder.key("command");
  builder.string(wire_name(subcommand_name));
  builder.key("args");
  builder.begin_object();
  for (const RequestArgument& argument : arguments) {
    builder.key(argument.id);
    // A float widens to a double exactly; number() turns infinity and NaN into null.
    struct {
      Builder& builder;
      void operator()(std::string_view text) const { builder.string(text); }
      void operator()(std::uint64_t number) const { builder.unsigned_integer(number); }
      void operator()(float amount) const { builder.number(static_cast<double>(amount)); }
    } put{builder};
    std::visit(put, argument.value);
  }
  builder.end_object();
  builder.end_object();
  return builder.finish();
}

}  // namespace revori::protocol
