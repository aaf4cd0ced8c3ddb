// kiv-sim's own requests, served beside kiv's on the same socket: the changes a window manager
// sees without being asked (a window opens, closes or changes its title; a monitor is plugged in
// or unplugged), so that a test can change the world while the scripts it tests run.
//
// One table holds them; the handler, kiv-sim's --send option, its help screen and its man page
// all read it. They are never revori's commands: revori's table (cli/command_table.h) knows
// nothing of them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "protocol/protocol.h"
#include "sim/model.h"

namespace revori::sim {

enum class ParameterKind : std::uint8_t {
  kText,       // a string
  kWindowId,   // an integer: a window's id
  kWorkspace,  // an integer from 1 to 10
  kBoolean,    // true or false
  kPixels,     // an integer from 1 to kMostPixels
};

struct WorldParameter {
  std::string_view name;  // its member of "args"
  ParameterKind kind;
  bool optional;
  std::string_view help;  // lower case, no full stop; an optional one's says what its absence means
};

// A request's arguments, each present (unless optional) and of its parameter's kind.
class WorldArguments;

// What kiv-sim does for one request: the reply text.
using WorldHandler = std::string (*)(Model& model, const WorldArguments& arguments);

struct WorldRequestDef {
  std::string_view name;  // on the wire and for --send: "sim_open_window"
  std::span<const WorldParameter> parameters;
  std::string_view help;  // lower case, no full stop
  WorldHandler handler;
};

// The requests, in the order the documents list them.
std::span<const WorldRequestDef> world_requests();

// The request named `name`, or null.
const WorldRequestDef* world_request_named(std::string_view name);

// Every request's name, separated by ", ".
std::string world_request_names();

// "sim_open_window title app_id [workspace] [floating] [focus]".
std::string world_request_usage(const WorldRequestDef& request);

// Carries out `request` with the members of `args` (an object) on `model`: {"success":true}, with
// "data":{"id":N} for sim_open_window, or {"error":reason,"success":false} with the model
// unchanged. Members the request does not use are ignored.
std::string handle_world_request(Model& model, const WorldRequestDef& request,
                                 protocol::Value args);

}  // namespace revori::sim
