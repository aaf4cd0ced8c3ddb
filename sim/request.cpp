/*
 * Turns one request line into one reply, acting on the model on the way. A line is checked in
 * stages, its command is looked up in revori's own command-line table, and its arguments are read
 * by the types that table gives before the matching handler runs. Names the table lacks are tried
 * as world requests. Compile-time checks keep the handlers and the command table in step.
 */
#include "sim/request.h"

#include <cstddef>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "base/utf8.h"
#include "cli/cli.h"
#include "platform/platform.h"
#include "protocol/protocol.h"
#include "sim/data.h"
#include "sim/world.h"

namespace revori::sim {

using cli::Command;
using protocol::Builder;
using protocol::Kind;
using protocol::Value;

namespace {

std::string success_reply() { return R"({"success":true})"; }

// `write` runs straight after the "data" key, so it must put exactly one complete value into the
// builder; the object is closed right behind it.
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

// The second member is false here; among the handlers only the one for kExit sets it to true.
Reply outcome(const Result<void>& done) {
  return {done.ok() ? success_reply() : error_reply(done.message()), false};
}

// The subcommand whose wire name is `name`, from the command line's own table, so that kiv-sim
// serves exactly the commands revori sends.
const cli::SubcommandDef* subcommand_on_wire(std::string_view name) {
  for (const cli::SubcommandDef& subcommand : cli::build_cli().subcommands) {
    if (protocol::wire_name(subcommand.name) == name) return &subcommand;
  }
  return nullptr;
}

// The member of "args" for `argument`, when it is present and of the argument's kind.
Result<Value> read_argument(Value args, const cli::ArgumentDef& argument) {
  const std::string id(argument.id);
  const std::optional<Value> value = args.find(argument.id);
  if (!value) return Failure{"missing argument '" + id + "'"};
  switch (argument.type) {
    case ValueType::kText:
      if (value->kind() == Kind::kString) return *value;
      return Failure{"argument '" + id + "' must be a string"};
    case ValueType::kUnsigned64:
      // For a workspace number, 3 is accepted, -1 gets the out-of-range reason, and 1.5 or a
      // string gets "must be an integer".
      if (value->kind() == Kind::kUnsigned) return *value;
      // The one unsigned argument is a workspace number: a negative one is out of its range.
      if (value->kind() == Kind::kNegative) {
        return Failure{workspace_out_of_range(std::to_string(value->as_negative()))};
      }
      return Failure{"argument '" + id + "' must be an integer"};
    case ValueType::kFloat32:
      // 10, -10 and 0.5 arrive as three different kinds and are all accepted; the value is passed
      // on as parsed, and number_of converts it later.
      if (value->kind() == Kind::kUnsigned || value->kind() == Kind::kNegative ||
          value->kind() == Kind::kDouble) {
        return *value;
      }
      return Failure{"argument '" + id + "' must be a finite number"};
  }
  return Failure{"argument '" + id + "' has an unknown kind"};
}

using Arguments = std::vector<Value>;

// Every argument of the subcommand out of "args", in the subcommand's order.
Result<Arguments> read_arguments(const cli::SubcommandDef& subcommand, Value args) {
  // Handlers pick arguments by position, so the order of the row must hold. The first bad argument
  // ends the reading, and members of "args" that the row does not name are ignored.
  Arguments values;
  for (const cli::ArgumentDef& argument : subcommand.arguments) {
    Result<Value> value = read_argument(args, argument);
    if (!value.ok()) return value.error();
    values.push_back(value.value());
  }
  return values;
}

// The default case relies on read_argument having let only the three number kinds through.
// Integers beyond 2^53 may be rounded.
double number_of(Value value) {
  switch (value.kind()) {
    case Kind::kUnsigned:
      return static_cast<double>(value.as_unsigned());
    case Kind::kNegative:
      return static_cast<double>(value.as_negative());
    default:
      return value.as_double();
  }
}

Result<Direction> direction_of(Value value) {
  // as_string() is called without a test of the kind, so the argument must be one that
  // read_argument has already accepted as text.
  if (auto direction = direction_named(value.as_string())) return *direction;
  return Failure{"invalid direction '" + std::string(value.as_string()) +
                 "': expected left, right, up or down"};
}

// Hands the direction to `then`, or answers with the reason it cannot be used.
template <class Then>
Reply with_direction(Value value, const Then& then) {
  const Result<Direction> direction = direction_of(value);
  // `then` is not run for an unknown direction, so the model stays as it was.
  if (!direction.ok()) return {error_reply(direction.message())};
  return then(direction.value());
}

// What kiv-sim does for one command. `arguments` holds the command's arguments in the order of
// its row, each present and of its kind.
using Handler = Reply (*)(Model& model, const Arguments& arguments);

// Entries are found by their command, not by position, so their order in kHandlers is free. The
// lambdas must capture nothing, or they would not convert to the plain function pointer.
struct HandlerEntry {
  Command command;
  Handler handler;
};

// One handler for each row of revori's command table (cli/command_table.h); the build stops
// below when one is missing.
constexpr HandlerEntry kHandlers[] = {
    {Command::kFocus,
     [](Model& model, const Arguments& arguments) {
       return with_direction(arguments[0], [&](Direction d) { return outcome(model.focus(d)); });
     }},
    {Command::kSwap,
     [](Model& model, const Arguments& arguments) {
       return with_direction(arguments[0], [&](Direction d) { return outcome(model.swap(d)); });
     }},
    {Command::kResize,
     [](Model& model, const Arguments& arguments) {
       return with_direction(arguments[0], [&](Direction d) {
         // Indexing the second argument needs no size check: read_arguments fails unless every
         // argument of the row is present.
         return outcome(model.resize(d, number_of(arguments[1])));
       });
     }},
    {Command::kClose, [](Model& model, const Arguments&) { return outcome(model.close()); }},
    {Command::kWorkspace,
     [](Model& model, const Arguments& arguments) {
       // Negative numbers were turned away by read_argument, but the upper limit is not checked
       // before this call.
       return outcome(model.switch_to_workspace(arguments[0].as_unsigned()));
     }},
    {Command::kMoveToWorkspace,
     [](Model& model, const Arguments& arguments) {
       return outcome(model.move_to_workspace(arguments[0].as_unsigned()));
     }},
    {Command::kToggleFloating,
     [](Model& model, const Arguments&) { return outcome(model.toggle_floating()); }},
    {Command::kEqualize,
     [](Model& model, const Arguments&) {
       // Nothing is read back from the call, so the reply is a success whatever the layout was.
       model.equalize();
       return outcome({});
     }},
    {Command::kReload, [](Model&, const Arguments&) { return outcome({}); }},
    {Command::kExit, [](Model&, const Arguments&) { return Reply{success_reply(), true}; }},
    {Command::kGetWorkspaces,
     [](Model& model, const Arguments&) {
       return Reply{data_reply([&](Builder& out) { write_workspaces(model, out); })};
     }},
    {Command::kGetFocused,
     [](Model& model, const Arguments&) {
       // Asked before the reply is begun, because data_reply writes "success" as true first and
       // `write` has no way to turn that into a failure.
       if (model.focused_window() == nullptr) return outcome(Failure{"no focused window"});
       return Reply{data_reply([&](Builder& out) { write_focused(model, out); })};
     }},
    {Command::kGetTree,
     [](Model& model, const Arguments&) {
       return Reply{data_reply([&](Builder& out) { write_tree(model, out); })};
     }},
    {Command::kFocusMonitor,
     [](Model& model, const Arguments& arguments) {
       return outcome(model.focus_monitor(arguments[0].as_string()));
     }},
    {Command::kMoveToMonitor,
     [](Model& model, const Arguments& arguments) {
       return outcome(model.move_to_monitor(arguments[0].as_string()));
     }},
    {Command::kGetMonitors,
     [](Model& model, const Arguments&) {
       return Reply{data_reply([&](Builder& out) { write_monitors(model, out); })};
     }},
};

// Usable both at compile time, where nullptr is what the assertion in has_handler tests for, and
// at run time in handle_request. If a command had two entries, the first would win.
constexpr Handler handler_of(Command command) {
  for (const HandlerEntry& entry : kHandlers) {
    if (entry.command == command) return entry.handler;
  }
  return nullptr;
}

// A row without a handler stops the build here, and the compiler names its Command: "In
// instantiation of 'has_handler() [with command = Command::kGetOutputs]'".
template <Command command>
constexpr bool has_handler() {
  static_assert(handler_of(command) != nullptr,
                "kiv-sim has no handler for this command of revori's table: add one to kHandlers");
  return true;
}

// Casts each index from 0 to kCommandCount - 1 to a Command, so it relies on the commands of the
// table being numbered from zero without gaps. The fold instantiates has_handler once for each of
// them.
template <std::size_t... index>
constexpr bool every_command_has_a_handler(std::index_sequence<index...>) {
  return (has_handler<static_cast<Command>(index)>() && ...);
}
static_assert(every_command_has_a_handler(std::make_index_sequence<cli::kCommandCount>()));

// The opposite direction: an entry whose command lies at or past kCommandCount would go unnoticed
// by the assertion above, which only looks at indexes below it.
constexpr bool every_handler_has_a_row() {
  for (const HandlerEntry& entry : kHandlers) {
    if (static_cast<std::size_t>(entry.command) >= cli::kCommandCount) return false;
  }
  return true;
}
static_assert(every_handler_has_a_row(),
              "kiv-sim has a handler for a Command without a row in revori's table");

}  // namespace

// Reasons can quote text from the request, such as an unknown command's name, so they go through
// the builder, which escapes quotes and backslashes, rather than being pasted into a literal.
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
  // Tested before parsing so that broken bytes get this reason of their own instead of a parser
  // error.
  if (!utf8::is_valid(line)) return {error_reply("invalid request: not valid UTF-8")};
  auto parsed = protocol::parse(std::string(line));
  if (!parsed.ok()) {
    // The error holds one of several alternatives; when it is not a ReadError, the reply gives the
    // out-of-memory text instead.
    const auto* error = std::get_if<protocol::ReadError>(&parsed.error());
    return {error_reply(
        "invalid request: " +
        (error != nullptr ? error->text() : platform::StreamError::out_of_memory().text()))};
  }
  Value request = parsed.value().root();
  if (request.kind() != Kind::kObject) {
    return {error_reply("invalid request: expected a JSON object")};
  }
  std::optional<Value> name = request.find("command");
  if (!name) return {error_reply("missing 'command'")};
  if (name->kind() != Kind::kString) return {error_reply("'command' must be a string")};
  // A request without "args" is taken as one with no arguments.
  std::optional<Value> args = request.find("args");
  const cli::SubcommandDef* subcommand = subcommand_on_wire(name->as_string());
  if (subcommand == nullptr) {
    // Looked for only once no command of kiv's has the name, so that kiv's requests never pay
    // for it.
    if (const WorldRequestDef* world = world_request_named(name->as_string())) {
      // The same test as for kiv's commands, made separately because this reply must differ: its
      // last member is true even when the request is refused, and it carries no Command.
      if (args && args->kind() != Kind::kObject) {
        return {error_reply("'args' must be an object"), false, std::nullopt, true};
      }
      protocol::Document empty_args;
      return {handle_world_request(model, *world, args ? *args : empty_args.root()), false,
              std::nullopt, true};
    }
    return {error_reply("unknown command '" + std::string(name->as_string()) + "'")};
  }
  // The subcommand must carry a Command here. From this point on each reply names it, failures
  // included.
  const Command command = *subcommand->command;
  if (args && args->kind() != Kind::kObject) {
    return {error_reply("'args' must be an object"), false, command};
  }
  protocol::Document empty;
  // Without "args" the root of an empty document is searched instead: a command that takes no
  // arguments goes ahead, and one that takes some fails with "missing argument" for its first.
  Result<Arguments> arguments = read_arguments(*subcommand, args ? *args : empty.root());
  if (!arguments.ok()) return {error_reply(arguments.message()), false, command};
  // Runs only after all arguments were read, so a request with a bad argument leaves the model
  // untouched. The handler is not null for a command of the table, which the assertions above
  // guarantee.
  Reply reply = handler_of(command)(model, arguments.value());
  // Handlers leave this member unset, so it is filled in here once for all of them.
  reply.command = command;
  return reply;
}

// Searches the command table alone, so a world request's name gives nothing, just like an unknown
// one.
std::optional<Command> command_on_wire(std::string_view name) {
  const cli::SubcommandDef* subcommand = subcommand_on_wire(name);
  if (subcommand == nullptr) return std::nullopt;
  return subcommand->command;
}

// Walks the same table that the lookup uses, so the list and the commands served cannot drift
// apart; world requests are not in it.
std::string wire_names() {
  std::string out;
  for (const cli::SubcommandDef& subcommand : cli::build_cli().subcommands) {
    if (!out.empty()) out += ", ";
    out += protocol::wire_name(subcommand.name);
  }
  return out;
}

}  // namespace revori::sim
