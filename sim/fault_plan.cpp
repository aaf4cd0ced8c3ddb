#include "sim/fault_plan.h"

#include <utility>

namespace revori::sim {

ReplyPlan plan_reply(const Fault& fault, std::string reply) {
  // Every fault kind is handled here, and the switch has no default: a kind added to the table
  // but not to this plan stops the build.
  switch (fault.kind) {
    case FaultKind::kNone:
      reply += '\n';
      return {ReplyAction::kSend, std::move(reply), {}, {}};
    case FaultKind::kSilent:
      return {ReplyAction::kHold, {}, {}, "(silent fault: no reply)"};
    case FaultKind::kClose:
      return {ReplyAction::kClose, {}, {}, "(close fault: closed without a reply)"};
    case FaultKind::kGarbage:
      return {ReplyAction::kSend, std::string(kGarbageReply), {}, {}};
    case FaultKind::kSlow:
      reply += '\n';
      return {ReplyAction::kDelay, std::move(reply), std::chrono::milliseconds(fault.amount), {}};
    case FaultKind::kHuge: {
      constexpr std::string_view kBefore = R"({"data":")";
      constexpr std::string_view kAfter = "\",\"success\":true}\n";
      std::string huge;
      huge.reserve(kBefore.size() + fault.amount + kAfter.size());
      huge += kBefore;
      huge.append(fault.amount, 'x');
      huge += kAfter;
      return {ReplyAction::kSend, std::move(huge), {}, {}};
    }
  }
  // Not reached: the switch covers every kind. Without a reply, a client would only wait.
  return {ReplyAction::kClose, {}, {}, "(closed without a reply)"};
}

}  // namespace revori::sim
