// One request line in, one reply out: the whole of kiv-sim's protocol behaviour, as a pure
// function over the model so that tests and fuzzers can drive it without a socket.
#pragma once

#include <string>
#include <string_view>

#include "sim/model.h"

namespace revori::sim {

struct Reply {
  std::string text;   // one compact JSON object, without the line feed
  bool stop = false;  // the request was "exit": stop serving once this reply is out
};

// Carries out the request in `line` (without its line feed) on `model`. Total: any bytes give
// a reply, {"success":true} with "data" for the queries, or {"success":false,"error":reason}
// with the model unchanged.
Reply handle_request(Model& model, std::string_view line);

// {"error":reason,"success":false}.
std::string error_reply(std::string_view reason);

}  // namespace revori::sim
