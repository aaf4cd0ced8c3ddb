// Standard output and standard error that are closed or lead nowhere: revori must end with a
// status the user can trust, never be killed by a signal, and never report success after
// losing the data.
#include <gtest/gtest.h>

#include <optional>

#include "peer.h"
#include "revori_launch.h"

namespace revori::e2e {
namespace {

// The whole standard error expected when printing to stdout meets EPIPE (32 on Linux). Outcomes
// are compared as a whole, so every line of it counts, including the final line feed.
constexpr std::string_view kStdoutGone =
    "revori: internal failure in thread 'main' while printing to stdout:\n"
    "failed printing to stdout: Broken pipe (os error 32)\n"
    "note: for a backtrace, run it under gdb with a breakpoint on _exit: "
    "gdb -ex 'break _exit' -ex run -ex bt --args revori ...\n";

struct OutputCase {
  std::string_view name;
  std::vector<std::string> argv;
  std::string_view reply;  // empty: nobody listens
  Output stdout_mode;
  Output stderr_mode;
  Outcome expected;
};

// The peer is listening before revori starts, because its constructor binds the socket. It is
// declared after dir and so is destroyed first, joining its thread while the directory still
// exists.
Outcome run_case(const OutputCase& c) {
  TempDir dir;
  std::optional<Peer> peer;
  // Without a reply no Peer is made: get-tree then fails to connect, and runs that never connect
  // do not leave the Peer destructor waiting out its ten-second accept limit.
  if (!c.reply.empty()) peer.emplace(dir.socket(), answer(std::string(c.reply)));
  testing::Launch launch = revori(c.argv);
  launch.env = {dir.runtime_dir_env()};
  launch.stdout_mode = c.stdout_mode;
  launch.stderr_mode = c.stderr_mode;
  return run(launch);
}

TEST(Output, ClosedOrGoneStreams) {
  const std::vector<std::string> get_tree = {"revori", "get-tree"};
  const std::string_view data = "{\"success\":true,\"data\":{\"a\":1}}\n";
  const std::string_view refused = "{\"success\":false,\"error\":\"busy\"}\n";
  // The same reply appears under different stream modes to show what decides the status. Data into
  // a closed stdout ends with 0, but into a pipe without a reader with 101. A refusal keeps status
  // 1 when both streams are closed, yet gives 101 when the reader of stderr is gone. Help and
  // command-line errors keep 0 and 2 even then.
  const OutputCase cases[] = {
      {"data into a closed stdout",
       get_tree,
       data,
       Output::kClosed,
       Output::kCaptured,
       {.out = "", .err = "", .status = 0}},
      {"refusal with stdout closed",
       get_tree,
       refused,
       Output::kClosed,
       Output::kCaptured,
       {.out = "", .err = "Error: busy\n", .status = 1}},
      {"refusal with both closed",
       get_tree,
       refused,
       Output::kClosed,
       Output::kClosed,
       {.out = "", .err = "", .status = 1}},
      {"data into a pipe whose reader is gone",
       get_tree,
       data,
       Output::kReaderGone,
       Output::kCaptured,
       {.out = "", .err = std::string(kStdoutGone), .status = 101}},
      {"no data, stdout reader gone",
       get_tree,
       "{\"success\":true}\n",
       Output::kReaderGone,
       Output::kCaptured,
       {.out = "", .err = "", .status = 0}},
      {"refusal into a stderr whose reader is gone",
       get_tree,
       refused,
       Output::kCaptured,
       Output::kReaderGone,
       {.out = "", .err = "", .status = 101}},
      {"connect failure into a stderr whose reader is gone",
       get_tree,
       "",
       Output::kCaptured,
       Output::kReaderGone,
       {.out = "", .err = "", .status = 101}},
      {"requested help into a pipe whose reader is gone",
       {"revori", "--help"},
       "",
       Output::kReaderGone,
       Output::kCaptured,
       {.out = "", .err = "", .status = 0}},
      {"command-line error into a stderr whose reader is gone",
       {"revori", "nope"},
       "",
       Output::kCaptured,
       Output::kReaderGone,
       {.out = "", .err = "", .status = 2}},
  };
  for (const OutputCase& c : cases) {
    // A failed row is reported by name and the remaining rows still run.
    EXPECT_EQ(run_case(c), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace revori::e2e
