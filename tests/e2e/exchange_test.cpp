// One exchange with a stand-in window manager, through the real binary: what goes over the
// socket, and what the user sees for each kind of reply and each failure on the way.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "peer.h"
#include "revori_launch.h"

namespace revori::e2e {
namespace {

using namespace std::chrono_literals;

// Each case starts a scripted peer on a socket in a fresh temporary directory, runs the real
// binary with only that directory in its environment, and compares the printed text, the exit
// status and usually the bytes the peer got. Most tests go through exchange(), which returns both
// sides of the conversation as one Exchange; the tables differ in the command words or in the
// peer's script. The test with nothing listening needs no peer, so it launches the binary
// directly.
struct Exchange {
  Outcome outcome;
  std::string received;
};

// The peer has to listen before run() starts, because the binary connects during that call, and
// run() returns only once the process has ended. A peer that fails to listen is recorded with
// EXPECT, as ASSERT cannot be used in a function that returns a value, so the run still goes
// ahead. The directory is declared before the peer and therefore outlives it.
Exchange exchange(const std::vector<std::string>& argv, PeerScript script) {
  TempDir dir;
  Peer peer(dir.socket(), std::move(script));
  EXPECT_TRUE(peer.listening());
  testing::Launch launch = revori(argv);
  launch.env = {dir.runtime_dir_env()};
  Outcome outcome = run(launch);
  return {std::move(outcome), peer.received()};
}

// The hyphen of get-tree becomes an underscore on the wire, the members are in sorted order, and a
// line feed ends the request.
constexpr std::string_view kGetTree = "{\"args\":{},\"command\":\"get_tree\"}\n";

// An omitted amount is sent as 0.05 held in a float and widened to double, hence
// 0.05000000074505806. The "--" lets -0.1 through as a value instead of an option. The largest
// 64-bit number keeps all its digits and loses its plus sign. A line feed inside a name is
// escaped, so the request stays one line, while the two bytes of é go out unchanged.
TEST(Exchange, RequestLineOnTheWire) {
  const struct {
    std::vector<std::string> argv;
    std::string_view line;
  } cases[] = {
      {{"revori", "focus", "left"}, "{\"args\":{\"direction\":\"left\"},\"command\":\"focus\"}\n"},
      {{"revori", "resize", "up"},
       "{\"args\":{\"amount\":0.05000000074505806,\"direction\":\"up\"},\"command\":\"resize\"}\n"},
      {{"revori", "resize", "left", "--", "-0.1"},
       "{\"args\":{\"amount\":-0.10000000149011612,\"direction\":\"left\"},\"command\":"
       "\"resize\"}\n"},
      {{"revori", "move-to-workspace", "+18446744073709551615"},
       "{\"args\":{\"number\":18446744073709551615},\"command\":\"move_to_workspace\"}\n"},
      {{"revori", "focus-monitor", "HDMI \"1\"\n\xC3\xA9"},
       "{\"args\":{\"target\":\"HDMI \\\"1\\\"\\n\xC3\xA9\"},\"command\":\"focus_monitor\"}\n"},
      {{"revori", "reload"}, "{\"args\":{},\"command\":\"reload\"}\n"},
  };
  for (const auto& c : cases) {
    // A success without data prints nothing, so any output here would be a failure of the run
    // itself.
    const Exchange result = exchange(c.argv, answer("{\"success\":true}\n"));
    EXPECT_EQ(result.received, c.line) << c.argv[1];
    EXPECT_EQ(result.outcome, (Outcome{.out = "", .err = "", .status = 0})) << c.argv[1];
  }
}

// Only the boolean true under "success" counts as success; 1, "true", a missing member or a reply
// that is not an object all give status 1. The error text is used only when it is a string, even
// an empty one; otherwise "Unknown error" stands in.
TEST(Exchange, ReplyDecidesOutputAndStatus) {
  const struct {
    std::string_view reply;
    Outcome expected;
  } cases[] = {
      {"{\"success\":true}", {.out = "", .err = "", .status = 0}},
      {"{\"success\":true,\"data\":null}", {.out = "", .err = "", .status = 0}},
      {"{\"success\":true,\"data\":\"ok\"}", {.out = "\"ok\"\n", .err = "", .status = 0}},
      {"{\"success\":true,\"data\":[]}", {.out = "[]\n", .err = "", .status = 0}},
      {"{\"success\":true,\"data\":{}}", {.out = "{}\n", .err = "", .status = 0}},
      {"{\"data\":{\"b\":1,\"a\":[true,null]},\"success\":true}",
       {.out = "{\n  \"a\": [\n    true,\n    null\n  ],\n  \"b\": 1\n}\n",
        .err = "",
        .status = 0}},
      {"{\"success\":true,\"data\":{\"k\":1,\"k\":[2, 1E2, -0]}}",
       {.out = "{\n  \"k\": [\n    2,\n    100.0,\n    -0.0\n  ]\n}\n", .err = "", .status = 0}},
      {"{\"success\":true,\"data\":\"caf\\u00e9 \\/ \\u001f\"}",
       {.out = "\"caf\xC3\xA9 / \\u001f\"\n", .err = "", .status = 0}},
      {"{\"success\":true,\"error\":\"ignored\"}", {.out = "", .err = "", .status = 0}},
      {"{\"success\":false,\"error\":\"no such window\"}",
       {.out = "", .err = "Error: no such window\n", .status = 1}},
      {"{\"success\":false,\"error\":\"two\\nlines \\u00e9\",\"data\":1}",
       {.out = "", .err = "Error: two\nlines \xC3\xA9\n", .status = 1}},
      {"{\"success\":false,\"error\":\"\"}", {.out = "", .err = "Error: \n", .status = 1}},
      {"{\"success\":false}", {.out = "", .err = "Error: Unknown error\n", .status = 1}},
      {"{\"success\":false,\"error\":42}",
       {.out = "", .err = "Error: Unknown error\n", .status = 1}},
      {"{\"success\":false,\"error\":null}",
       {.out = "", .err = "Error: Unknown error\n", .status = 1}},
      {"{\"success\":\"true\",\"data\":1}",
       {.out = "", .err = "Error: Unknown error\n", .status = 1}},
      {"{\"success\":1,\"error\":\"e\"}", {.out = "", .err = "Error: e\n", .status = 1}},
      {"{\"error\":\"no success member\"}",
       {.out = "", .err = "Error: no success member\n", .status = 1}},
      {"[{\"success\":true}]", {.out = "", .err = "Error: Unknown error\n", .status = 1}},
      {"\"success\"", {.out = "", .err = "Error: Unknown error\n", .status = 1}},
      {"1", {.out = "", .err = "Error: Unknown error\n", .status = 1}},
      {"null", {.out = "", .err = "Error: Unknown error\n", .status = 1}},
  };
  for (const auto& c : cases) {
    const Exchange result = exchange({"revori", "get-tree"}, answer(std::string(c.reply) + "\n"));
    EXPECT_EQ(result.outcome, c.expected) << c.reply;
    EXPECT_EQ(result.received, kGetTree) << c.reply;
  }
}

TEST(Exchange, FailuresOnTheConnection) {
  PeerScript silent_close;
  silent_close.end_stream = true;
  // Closing a Unix socket while received bytes are still unread makes the other side's read fail
  // with ECONNRESET (104) instead of seeing an ordinary end.
  PeerScript reset;
  reset.start = PeerScript::Start::kCloseLeavingUnread;
  const struct {
    std::string_view name;
    PeerScript script;
    std::string_view err;
  } cases[] = {
      {"closes without answering", silent_close,
       "Failed to parse response: EOF while parsing a value at line 1 column 0\n"},
      {"closes with the request unread", reset,
       "Failed to read response: Connection reset by peer (os error 104)\n"},
      {"answers bytes that are not UTF-8", answer("{\"success\":true,\"data\":\"\xFF\"}\n"),
       "Failed to read response: stream did not contain valid UTF-8\n"},
      {"answers garbage", answer("hello\n"),
       "Failed to parse response: expected value at line 1 column 1\n"},
      {"answers an empty line", answer("\n"),
       "Failed to parse response: EOF while parsing a value at line 2 column 0\n"},
      {"answers a value spread over lines", answer("{\"success\":\ntrue}\n"),
       "Failed to parse response: EOF while parsing a value at line 2 column 0\n"},
      {"answers two values on one line", answer("{\"success\":true} {}\n"),
       "Failed to parse response: trailing characters at line 1 column 18\n"},
  };
  for (const auto& c : cases) {
    const Exchange result = exchange({"revori", "get-tree"}, c.script);
    EXPECT_EQ(result.outcome, (Outcome{.out = "", .err = std::string(c.err), .status = 1}))
        << c.name;
  }
}

TEST(Exchange, ReplyInPiecesAndAroundTheLine) {
  const std::string long_text(20000, 'x');
  PeerScript long_reply;
  // The line feed comes alone in the last piece, after the JSON value is already complete.
  long_reply.pieces = {"{\"success\":true,\"data\":\"" + long_text.substr(0, 9000),
                       long_text.substr(9000) + "\"}", "\n"};
  long_reply.pause = 20ms;
  PeerScript split_character;
  // The bytes C3 and A9 form one é, so neither piece is valid UTF-8 alone; validity can be judged
  // only once they are joined.
  split_character.pieces = {"{\"success\":true,\"data\":\"\xC3", "\xA9\"}\n"};
  split_character.pause = 20ms;
  PeerScript no_line_feed = answer("{\"success\":true,\"data\":7}");
  // With no line feed, the end of the stream has to finish the line.
  no_line_feed.end_stream = true;
  const struct {
    std::string_view name;
    PeerScript script;
    std::string out;
  } cases[] = {
      {"a line longer than the read buffer", long_reply, "\"" + long_text + "\"\n"},
      {"a character split between two pieces", split_character, "\"\xC3\xA9\"\n"},
      {"no line feed before the end", no_line_feed, "7\n"},
      {"later lines", answer("{\"success\":true,\"data\":1}\nnot json\n{\"success\":false}\n"),
       "1\n"},
  };
  for (const auto& c : cases) {
    const Exchange result = exchange({"revori", "get-tree"}, c.script);
    EXPECT_EQ(result.outcome, (Outcome{.out = c.out, .err = "", .status = 0})) << c.name;
    EXPECT_EQ(result.received, kGetTree) << c.name;
  }
}

// The size is 20 MiB, so the bound is 4 × 20480 = 81920 KiB. Peak memory is checked separately
// because comparing Outcomes ignores it.
TEST(Exchange, HugeReplyIsStreamedWithMemoryBoundedByItsSize) {
  const std::size_t size = 20 * 1024 * 1024;
  const std::string text(size, 'w');
  const Exchange result =
      exchange({"revori", "get-tree"}, answer("{\"success\":true,\"data\":\"" + text + "\"}\n"));
  EXPECT_EQ(result.outcome, (Outcome{.out = "\"" + text + "\"\n", .err = "", .status = 0}));
  // The line (its buffer reused by the document) and the printed text of the one string come to
  // about three times the reply; one more copy of it anywhere would pass four. A sanitized build
  // adds shadow memory and quarantine that are not the program's own.
#ifndef REVORI_SANITIZED
  EXPECT_LT(result.outcome.max_resident_kib, 4 * static_cast<long>(size / 1024));
#endif
}

// A write to a closed socket raises SIGPIPE by default; death by it would show as status 1013,
// which matches none of the accepted outcomes.
TEST(Exchange, PeerGoneBeforeReadingIsAnErrorNotASignal) {
  PeerScript close_at_once;
  close_at_once.start = PeerScript::Start::kCloseAtOnce;
  const Exchange result = exchange({"revori", "get-tree"}, close_at_once);
  // Which step meets the closed peer depends on timing; each is a plain failure with status 1.
  const std::vector<Outcome> possible = {
      {.out = "", .err = "Failed to send request: Broken pipe (os error 32)\n", .status = 1},
      {.out = "",
       .err = "Failed to read response: Connection reset by peer (os error 104)\n",
       .status = 1},
      {.out = "",
       .err = "Failed to parse response: EOF while parsing a value at line 1 column 0\n",
       .status = 1},
  };
  EXPECT_NE(std::find(possible.begin(), possible.end(), result.outcome), possible.end())
      << ::testing::PrintToString(result.outcome);
}

TEST(Exchange, NothingListening) {
  TempDir dir;
  // A socket file that nobody listens on any more, beside a directory with no socket at all.
  std::system(("mkdir " + dir.path() + "/stale " + dir.path() + "/empty").c_str());
  // The directory must exist before a socket can be left in it. The leftover file makes connecting
  // fail with ECONNREFUSED (111), whereas a missing file gives ENOENT (2).
  ASSERT_TRUE(leave_stale_socket(dir.path() + "/stale/kiv.sock"));
  const struct {
    std::string runtime_dir;
    std::string_view err;
  } cases[] = {
      {dir.path() + "/empty",
       "Failed to connect to kiv (is it running?): No such file or directory (os error 2)\n"},
      {dir.path() + "/stale",
       "Failed to connect to kiv (is it running?): Connection refused (os error 111)\n"},
  };
  for (const auto& c : cases) {
    testing::Launch launch = revori({"revori", "close"});
    // The variable is set by hand because each case points at a subdirectory, not at the temporary
    // directory itself.
    launch.env = {"XDG_RUNTIME_DIR=" + c.runtime_dir};
    EXPECT_EQ(run(launch), (Outcome{.out = "", .err = std::string(c.err), .status = 1}));
  }
}

}  // namespace
}  // namespace revori::e2e
