// One request line in, one reply out: the whole of kiv-sim's protocol behaviour, as a pure
// function over the model so that tests and fuzzers can drive it without a socket.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cli/cli.h"
#include "sim/model.h"

namespace revori::sim {

struct Reply {
  std::string text;   // one compact JSON object, without the line feed
  bool stop = false;  // the request was "exit": stop serving once this reply is out
  // The command the request named, when it named one, whether or not it was then refused.
  std::optional<cli::Command> command = std::nullopt;
  // The request named one of kiv-sim's own world changes (sim/world.h), whether or not it was
  // then refused.
  bool world_change = false;
};

// The command whose wire name is `name` ("get_tree"), from revori's own command table, or
// nothing.
std::optional<cli::Command> command_on_wire(std::string_view name);

// Every wire name, in the command table's order, separated by ", ".
std::string wire_names();

// Carries out the request in `line` (without its line feed) on `model`: one of revori's
// commands, or one of kiv-sim's world changes (sim/world.h). Total: any bytes give a reply,
// {"success":true} with "data" for the queries, or {"success":false,"error":reason} with the
// model unchanged.
Reply handle_request(Model& model, std::string_view line);

// {"error":reason,"success":false}.
std::string error_reply(std::string_view reason);

}  // namespace revori::sim
