// What each fault does with a reply, without a socket: the bytes, and when they go.
#include "sim/fault_plan.h"

#include <gtest/gtest.h>

#include <string>

#include "sim/fault.h"

namespace revori::sim {
namespace {

using std::chrono::milliseconds;

TEST(FaultPlan, EachFaultsReply) {
  const std::string reply = R"({"success":true})";
  struct Case {
    std::string word;  // as --fault takes it, or "" for none
    ReplyAction action;
    std::string line;
    milliseconds delay;
    std::string unsent;
  };
  const Case kCases[] = {
      {"", ReplyAction::kSend, reply + "\n", milliseconds(0), ""},
      {"silent", ReplyAction::kHold, "", milliseconds(0), "(silent fault: no reply)"},
      {"close", ReplyAction::kClose, "", milliseconds(0), "(close fault: closed without a reply)"},
      {"garbage", ReplyAction::kSend, "kiv-sim: this reply is not JSON\n", milliseconds(0), ""},
      {"slow=250", ReplyAction::kDelay, reply + "\n", milliseconds(250), ""},
      {"slow=0", ReplyAction::kDelay, reply + "\n", milliseconds(0), ""},
      {"huge=5", ReplyAction::kSend, "{\"data\":\"xxxxx\",\"success\":true}\n", milliseconds(0), ""},
      {"huge=0", ReplyAction::kSend, "{\"data\":\"\",\"success\":true}\n", milliseconds(0), ""},
  };
  for (const Case& test : kCases) {
    const Fault fault = test.word.empty() ? Fault{} : fault_named(test.word).value();
    const ReplyPlan plan = plan_reply(fault, reply);
    EXPECT_EQ(plan.action, test.action) << test.word;
    EXPECT_EQ(plan.line, test.line) << test.word;
    EXPECT_EQ(plan.delay, test.delay) << test.word;
    EXPECT_EQ(plan.unsent, test.unsent) << test.word;
  }
}

// The huge reply is built once, to its size: its buffer holds no more than a few bytes over it.
TEST(FaultPlan, HugeReplyIsBuiltToItsSize) {
  const std::uint64_t size = std::uint64_t{1} << 24;
  const ReplyPlan plan = plan_reply({FaultKind::kHuge, size}, "{}");
  EXPECT_EQ(plan.line.size(), size + 27);
  EXPECT_LE(plan.line.capacity(), size + 64);
}

}  // namespace
}  // namespace revori::sim
