#include "sim/request.h"

#include <optional>
#include <variant>

#include "base/utf8.h"
#include "protocol/protocol.h"
#include "sim/data.h"

namespace revori::sim {

using protocol::Builder;
using protocol::Command;
using protocol::Kind;
using protocol::Value;

namespace {

std::string success_reply() { return R"({"success":true})"; }

template <class Write>
std::string data_reply(const Write& write) {
  Builder builder;
  builder.begin_object();
  builder.key("success");
  builder.boolean(true);
  builder.key("data");
  write(builder);
  builder.end_object();
  return protocol::compact_text(builder.finish().root());
}

std::optional<Command> command_on_wire(std::string_view name) {
  for (std::size_t i = 0; i < protocol::kCommandCount; ++i) {
    auto command = static_cast<Command>(i);
    if (protocol::wire_name(command) == name) return command;
  }
  return std::nullopt;
}

// An argument's value, or the reason it cannot be used.
template <class T>
using Argument = std::variant<T, std::string>;

Argument<Value> member(Value args, std::string_view key) {
  std::optional<Value> value = args.find(key);
  if (!value) return "missing argument '" + std::string(key) + "'";
  return *value;
}

Argument<std::string_view> text_argument(Value args, std::string_view key) {
  Argument<Value> value = member(args, key);
  if (auto* reason = std::get_if<std::string>(&value)) return *reason;
  Value found = std::get<Value>(value);
  if (found.kind() != Kind::kString) return "argument '" + std::string(key) + "' must be a string";
  return found.as_string();
}

Argument<Direction> direction_argument(Value args) {
  Argument<std::string_view> text = text_argument(args, "direction");
  if (auto* reason = std::get_if<std::string>(&text)) return *reason;
  std::string_view word = std::get<std::string_view>(text);
  if (auto direction = direction_named(word)) return *direction;
  return "invalid direction '" + std::string(word) + "': expected left, right, up or down";
}

Argument<double> amount_argument(Value args) {
  Argument<Value> value = member(args, "amount");
  if (auto* reason = std::get_if<std::string>(&value)) return *reason;
  Value found = std::get<Value>(value);
  switch (found.kind()) {
    case Kind::kUnsigned:
      return static_cast<double>(found.as_unsigned());
    case Kind::kNegative:
      return static_cast<double>(found.as_negative());
    case Kind::kDouble:
      return found.as_double();
    default:
      return std::string("argument 'amount' must be a finite number");
  }
}

Argument<std::uint64_t> number_argument(Value args) {
  Argument<Value> value = member(args, "number");
  if (auto* reason = std::get_if<std::string>(&value)) return *reason;
  Value found = std::get<Value>(value);
  if (found.kind() == Kind::kUnsigned) return found.as_unsigned();
  if (found.kind() == Kind::kNegative) {
    return workspace_out_of_range(std::to_string(found.as_negative()));
  }
  return std::string("argument 'number' must be an integer");
}

Reply outcome(Refusal refusal) {
  return {refusal ? error_reply(*refusal) : success_reply(), false};
}

// Hands the argument's value to `then`, or answers with the reason it cannot be used.
template <class T, class Then>
Reply with(const Argument<T>& argument, const Then& then) {
  if (const auto* reason = std::get_if<std::string>(&argument)) return {error_reply(*reason)};
  return then(std::get<T>(argument));
}

Reply carry_out(Model& model, Command command, Value args) {
  switch (command) {
    case Command::kFocus:
      return with(direction_argument(args), [&](Direction d) { return outcome(model.focus(d)); });
    case Command::kSwap:
      return with(direction_argument(args), [&](Direction d) { return outcome(model.swap(d)); });
    case Command::kResize:
      return with(direction_argument(args), [&](Direction d) {
        return with(amount_argument(args),
                    [&](double amount) { return outcome(model.resize(d, amount)); });
      });
    case Command::kClose:
      return outcome(model.close());
    case Command::kWorkspace:
      return with(number_argument(args),
                  [&](std::uint64_t number) { return outcome(model.switch_to_workspace(number)); });
    case Command::kMoveToWorkspace:
      return with(number_argument(args),
                  [&](std::uint64_t number) { return outcome(model.move_to_workspace(number)); });
    case Command::kToggleFloating:
      return outcome(model.toggle_floating());
    case Command::kEqualize:
      model.equalize();
      return outcome(std::nullopt);
    case Command::kReload:
      return outcome(std::nullopt);
    case Command::kExit:
      return {success_reply(), true};
    case Command::kGetWorkspaces:
      return {data_reply([&](Builder& out) { write_workspaces(model, out); })};
    case Command::kGetFocused:
      if (model.focused_window() == nullptr) return outcome("no focused window");
      return {data_reply([&](Builder& out) { write_focused(model, out); })};
    case Command::kGetTree:
      return {data_reply([&](Builder& out) { write_tree(model, out); })};
    case Command::kFocusMonitor:
      return with(text_argument(args, "target"),
                  [&](std::string_view target) { return outcome(model.focus_monitor(target)); });
    case Command::kMoveToMonitor:
      return with(text_argument(args, "target"),
                  [&](std::string_view target) { return outcome(model.move_to_monitor(target)); });
    case Command::kGetMonitors:
      return {data_reply([&](Builder& out) { write_monitors(model, out); })};
  }
  return outcome("unknown command");
}

}  // namespace

std::string error_reply(std::string_view reason) {
  Builder builder;
  builder.begin_object();
  builder.key("success");
  builder.boolean(false);
  builder.key("error");
  builder.string(reason);
  builder.end_object();
  return protocol::compact_text(builder.finish().root());
}

Reply handle_request(Model& model, std::string_view line) {
  if (!utf8::is_valid(line)) return {error_reply("invalid request: not valid UTF-8")};
  protocol::ParseResult parsed = protocol::parse(std::string(line));
  if (!parsed.ok()) return {error_reply("invalid request: " + parsed.error().text())};
  Value request = parsed.document().root();
  if (request.kind() != Kind::kObject) {
    return {error_reply("invalid request: expected a JSON object")};
  }
  std::optional<Value> name = request.find("command");
  if (!name) return {error_reply("missing 'command'")};
  if (name->kind() != Kind::kString) return {error_reply("'command' must be a string")};
  std::optional<Command> command = command_on_wire(name->as_string());
  if (!command) return {error_reply("unknown command '" + std::string(name->as_string()) + "'")};
  // A request without "args" is taken as one with no arguments.
  std::optional<Value> args = request.find("args");
  if (args && args->kind() != Kind::kObject) return {error_reply("'args' must be an object")};
  protocol::Document empty;
  return carry_out(model, *command, args ? *args : empty.root());
}

}  // namespace revori::sim
