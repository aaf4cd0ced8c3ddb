/*
 * Answers requests that change the simulated world by looking them up in one constant table and
 * running the handler found there. A request passes through WorldArguments::read first, which
 * checks the arguments against the table's parameter list, so a handler runs only with arguments
 * of the right kind and a bad request never reaches the model. Handlers fetch arguments by the
 * same names the parameter lists use, call the model and turn its result into reply text. The name
 * list and usage text are built from the same table.
 */
#include "sim/world.h"

#include <array>
#include <cstddef>
#include <vector>

#include "sim/request.h"

namespace revori::sim {

using protocol::Kind;
using protocol::Value;

namespace {

using enum ParameterKind;

// The order here is the order in the usage text. The names must match the strings open_window asks
// for, since a name that is not listed reads as absent.
constexpr WorldParameter kOpenWindow[] = {
    {"title", kText, false, "the window's title"},
    {"app_id", kText, false, "the application's id"},
    {"workspace", kWorkspace, true, "where it opens (default: the focused workspace)"},
    {"floating", kBoolean, true,
     "true: it floats, centred on its monitor at half its size (default: false, tiled)"},
    {"focus", kBoolean, true,
     "false: its workspace keeps the window it focused (default: true, the new window takes "
     "the focus and its workspace is shown)"},
};
constexpr WorldParameter kCloseWindow[] = {
    {"id", kWindowId, false, "the window's id"},
};
constexpr WorldParameter kSetTitle[] = {
    {"id", kWindowId, false, "the window's id"},
    {"title", kText, false, "its new title"},
};
constexpr WorldParameter kPlugMonitor[] = {
    {"name", kText, false, "the new monitor's name"},
    {"width", kPixels, true, "its width in pixels (default: 1920)"},
    {"height", kPixels, true, "its height in pixels (default: 1080)"},
};
constexpr WorldParameter kUnplugMonitor[] = {
    {"name", kText, false, "the monitor's name"},
};


// The help texts of sim_plug_monitor state these two numbers as well, so both places change
// together.
constexpr std::uint64_t kDefaultWidth = 1920;
constexpr std::uint64_t kDefaultHeight = 1080;

}  // namespace

// The members of "args" a request uses, each checked against its parameter's kind; absent when
// an optional one was left out.
class WorldArguments {
 public:
  // Goes through the parameters in table order and stops at the first one that is missing or of
  // the wrong kind, so a request with several mistakes reports only one.
  static Result<WorldArguments> read(const WorldRequestDef& request, Value args) {
    WorldArguments read_in(request);
    for (const WorldParameter& parameter : request.parameters) {
      const std::optional<Value> value = args.find(parameter.name);
      if (!value) {
        if (parameter.optional) {
          // An empty entry keeps values_ the same length as the parameter list; without it, find
          // would pair later names with the wrong values.
          read_in.values_.emplace_back();
          continue;
        }
        return Failure{"missing argument '" + std::string(parameter.name) + "'"};
      }
      if (auto checked = check(parameter, *value); !checked.ok()) return checked.error();
      read_in.values_.push_back(value);
    }
    return read_in;
  }

  // Dereferences without a check, so it may only be asked for a required text parameter, which
  // read has guaranteed to be there.
  std::string_view text(std::string_view name) const { return find(name)->as_string(); }
  // A left-out argument gives `absent`, which looks the same as that number being sent; use
  // given() where the difference matters.
  std::uint64_t number(std::string_view name, std::uint64_t absent = 0) const {
    const std::optional<Value> value = find(name);
    return value ? value->as_unsigned() : absent;
  }
  // Empty means left out, so each caller picks its own default with value_or.
  std::optional<bool> boolean(std::string_view name) const {
    const std::optional<Value> value = find(name);
    if (!value) return std::nullopt;
    return value->as_boolean();
  }
  bool given(std::string_view name) const { return find(name).has_value(); }

 private:
  // Private, so read is the only way to obtain an object and every one a handler sees has been
  // checked.
  explicit WorldArguments(const WorldRequestDef& request) : request_(&request) {}

  // The kind is tested before the value is read as a number, text or boolean, here and in the
  // accessors that rely on this check.
  static Result<void> check(const WorldParameter& parameter, Value value) {
    const std::string name(parameter.name);
    switch (parameter.kind) {
      case kText:
        if (value.kind() == Kind::kString) return {};
        return Failure{"argument '" + name + "' must be a string"};
      case kBoolean:
        if (value.kind() == Kind::kBoolean) return {};
        return Failure{"argument '" + name + "' must be true or false"};
      case kWindowId:
        if (value.kind() == Kind::kUnsigned) return {};
        return Failure{"argument '" + name + "' must be an integer"};
      case kWorkspace:
        if (value.kind() == Kind::kUnsigned && value.as_unsigned() >= 1 &&
            value.as_unsigned() <= kWorkspaceCount) {
          return {};
        }
        // Integers outside the range, such as 11 or -1, get the range message; a string such as
        // "3" falls through to the message about the type.
        if (value.kind() == Kind::kUnsigned) {
          return Failure{workspace_out_of_range(std::to_string(value.as_unsigned()))};
        }
        if (value.kind() == Kind::kNegative) {
          return Failure{workspace_out_of_range(std::to_string(value.as_negative()))};
        }
        return Failure{"argument '" + name + "' must be an integer"};
      // The upper bound also guarantees that plug_monitor's casts to a signed 64-bit integer keep
      // the value.
      case kPixels:
        if (value.kind() == Kind::kUnsigned && value.as_unsigned() >= 1 &&
            value.as_unsigned() <= static_cast<std::uint64_t>(kMostPixels)) {
          return {};
        }
        return Failure{"argument '" + name + "' must be an integer from 1 to " +
                       std::to_string(kMostPixels)};
    }
    return Failure{"argument '" + name + "' has an unknown kind"};
  }

  // Relies on values_ running parallel to the parameters: the index of the matching name is the
  // index of its value.
  std::optional<Value> find(std::string_view name) const {
    for (std::size_t i = 0; i < request_->parameters.size(); ++i) {
      if (request_->parameters[i].name == name) return values_[i];
    }
    return std::nullopt;
  }

  // Not owned: the definition must outlive this object, as the entries of the static table do.
  const WorldRequestDef* request_;
  std::vector<std::optional<Value>> values_;  // in the order of the request's parameters
};

namespace {

std::string success_reply() { return R"({"success":true})"; }

std::string outcome(const Result<void>& done) {
  return done.ok() ? success_reply() : error_reply(done.message());
}

std::string open_window(Model& model, const WorldArguments& args) {
  NewWindow window{std::string(args.text("title")), std::string(args.text("app_id")),
                   std::nullopt, args.boolean("floating").value_or(false),
                   args.boolean("focus").value_or(true)};
  // Left empty when not given, so that the model chooses the workspace. The cast fits in an int
  // because check has limited the number to kWorkspaceCount.
  if (args.given("workspace")) window.workspace = static_cast<int>(args.number("workspace"));
  const Result<WindowId> opened = model.open_window(window);
  if (!opened.ok()) return error_reply(opened.message());
  // For id 7 this is {"data":{"id":7},"success":true}; digits need no escaping.
  return R"({"data":{"id":)" + std::to_string(opened.value()) + R"(},"success":true})";
}

std::string plug_monitor(Model& model, const WorldArguments& args) {
  return outcome(model.plug_monitor(
      args.text("name"), static_cast<std::int64_t>(args.number("width", kDefaultWidth)),
      static_cast<std::int64_t>(args.number("height", kDefaultHeight))));
}

// The order of the entries is the order of world_requests and of the name list. The lambdas
// capture nothing, which is what lets them convert to the plain function pointer WorldHandler.
constexpr WorldRequestDef kRequests[] = {
    {"sim_open_window", kOpenWindow, "an application opens a window; answers with its id",
     open_window},
    {"sim_close_window", kCloseWindow, "an application closes a window",
     [](Model& model, const WorldArguments& args) {
       return outcome(model.close_window(args.number("id")));
     }},
    {"sim_set_title", kSetTitle, "an application changes a window's title",
     [](Model& model, const WorldArguments& args) {
       return outcome(model.set_title(args.number("id"), args.text("title")));
     }},
    {"sim_plug_monitor", kPlugMonitor,
     "a monitor is plugged in, right of the others; it shows a workspace that none shows",
     plug_monitor},
    {"sim_unplug_monitor", kUnplugMonitor,
     "a monitor is unplugged; its workspaces and their windows move to the first monitor left",
     [](Model& model, const WorldArguments& args) {
       return outcome(model.unplug_monitor(args.text("name")));
     }},
};

}  // namespace

std::span<const WorldRequestDef> world_requests() { return kRequests; }

// An exact, case-sensitive match; the pointer refers into the static table and stays valid for the
// whole run.
const WorldRequestDef* world_request_named(std::string_view name) {
  for (const WorldRequestDef& request : kRequests) {
    if (request.name == name) return &request;
  }
  return nullptr;
}

std::string world_request_names() {
  std::string out;
  for (const WorldRequestDef& request : kRequests) {
    if (!out.empty()) out += ", ";
    out += request.name;
  }
  return out;
}

// For sim_plug_monitor this gives "sim_plug_monitor name [width] [height]".
std::string world_request_usage(const WorldRequestDef& request) {
  std::string out(request.name);
  for (const WorldParameter& parameter : request.parameters) {
    out += parameter.optional ? " [" : " ";
    out += parameter.name;
    if (parameter.optional) out += ']';
  }
  return out;
}

std::string handle_world_request(Model& model, const WorldRequestDef& request, Value args) {
  const Result<WorldArguments> read = WorldArguments::read(request, args);
  // Returning here, before the handler is called, is what leaves the model unchanged when an
  // argument is wrong.
  if (!read.ok()) return error_reply(read.message());
  return request.handler(model, read.value());
}

}  // namespace revori::sim
