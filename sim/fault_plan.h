// What kiv-sim does with a reply under a fault: a pure function from the fault and the reply to
// the bytes to send and whether to send them now, later, never while holding the connection, or
// never and close it. The event loop carries the plan out.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "sim/fault.h"

namespace revori::sim {

enum class ReplyAction : std::uint8_t {
  kSend,   // send `line` now
  kDelay,  // send `line` after `delay`
  kHold,   // send nothing, keep the connection open, read and drop whatever comes
  kClose,  // send nothing, close the connection
};

struct ReplyPlan {
  ReplyAction action;
  std::string line;                 // the reply line, line feed included; empty for kHold, kClose
  std::chrono::milliseconds delay;  // for kDelay
  std::string_view unsent;          // what the log shows for kHold and kClose
};

// The line sent under the garbage fault.
inline constexpr std::string_view kGarbageReply = "kiv-sim: this reply is not JSON\n";

// The plan for the reply text `reply` (the model's reply, without a line feed) under `fault`.
// The huge fault's reply is built once, in the plan's line: of about `fault.amount` bytes, its
// allocation may fail with std::bad_alloc, which is the caller's to catch.
ReplyPlan plan_reply(const Fault& fault, std::string reply);

}  // namespace revori::sim
