// revori against kiv-sim, every command: each run's whole outcome (standard output, standard
// error, exit status) must be what the same request does to a model kept in step in this test.
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture.h"
#include "protocol/protocol.h"
#include "sim/request.h"

namespace revori::sim::testing {
namespace {

// Every request takes two paths: revori sends it over the socket to the kiv-sim process, and
// handle_request applies it to the mirror in this process. The mirror's four windows have to match
// the world that kiv-sim starts with when it is given no options, or the first query already
// differs.
TEST(SimSession, EveryCommandThroughRevori) {
  TempDir dir;
  std::string socket = dir.path() + "/kiv.sock";
  Sim sim(dir.path(), socket);
  ASSERT_TRUE(sim.ready());
  const std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + dir.path()};
  Model mirror(4);

  // The order matters, since each command acts on the state the earlier ones left on both sides.
  // Refused requests are mixed in, such as workspace 42, so that a refusal which changed something
  // would show in a later query.
  const std::vector<std::vector<std::string>> kSession = {
      {"get-monitors"},
      {"get-workspaces"},
      {"get-tree"},
      {"focus", "right"},
      {"get-focused"},
      {"focus", "sideways"},
      {"swap", "down"},
      {"resize", "left", "0.1"},
      {"resize", "up"},
      {"equalize"},
      {"toggle-floating"},
      {"get-tree"},
      {"toggle-floating"},
      {"workspace", "3"},
      {"get-focused"},
      {"workspace", "42"},
      {"workspace", "1"},
      {"move-to-workspace", "2"},
      {"move-to-workspace", "0"},
      {"focus-monitor", "next"},
      {"focus-monitor", "DP-1"},
      {"focus-monitor", "eDP-1"},
      {"move-to-monitor", "right"},
      {"move-to-monitor", "nowhere"},
      {"get-workspaces"},
      {"close"},
      {"reload"},
      {"get-tree"},
  };
  for (const std::vector<std::string>& args : kSession) {
    std::string words;
    for (const std::string& arg : args) words += " " + arg;
    // handle_request changes the mirror, so it must run exactly once for each command, refused
    // ones included. A second call would put the mirror one step ahead of kiv-sim.
    Outcome expected = printed(handle_request(mirror, request_text(args)).text);
    EXPECT_EQ(run(REVORI_PATH, args, env), expected) << "revori" << words;
  }

  // Two anchors written out: the mirror cannot hide a fault that both sides share.
  EXPECT_EQ(run(REVORI_PATH, {"workspace", "42"}, env),
            (Outcome{"", "Error: invalid workspace 42: expected a number from 1 to 10\n", 1}));
  EXPECT_EQ(run(REVORI_PATH, {"get-monitors"}, env), (Outcome{R"([
  {
    "focused": true,
    "name": "DP-1",
    "rect": {
      "height": 1440,
      "width": 2560,
      "x": 0,
      "y": 0
    },
    "workspace": 1
  },
  {
    "focused": false,
    "name": "HDMI-A-1",
    "rect": {
      "height": 1080,
      "width": 1920,
      "x": 2560,
      "y": 0
    },
    "workspace": 6
  }
]
)",
                                                              "", 0}));

  // The order of these checks matters: kiv-sim has to be waited for before the socket is looked
  // up, because the file need only be gone once the process has ended.
  EXPECT_EQ(run(REVORI_PATH, {"exit"}, env), (Outcome{"", "", 0}));
  EXPECT_EQ(sim.wait(), 0);
  EXPECT_NE(::access(socket.c_str(), F_OK), 0);
}

// Counts by recursion: a window is 1, and any other node is the sum over its "nodes" and
// "floating" lists. A missing list adds nothing, so a split holding a window and a split of two
// windows gives 1 + 2 = 3.
std::size_t windows_in(protocol::Value node) {
  std::optional<protocol::Value> type = node.find("type");
  if (type && type->as_string() == "window") return 1;
  std::size_t count = 0;
  for (std::string_view children : {"nodes", "floating"}) {
    std::optional<protocol::Value> list = node.find(children);
    for (std::size_t i = 0; list && i < list->size(); ++i) count += windows_in(list->element(i));
  }
  return count;
}

// kiv-sim's largest tree: all the windows it can open, gathered on one workspace.
TEST(SimSession, RevoriReadsAHundredWindowsOnOneWorkspace) {
  TempDir dir;
  Sim sim(dir.path(), dir.path() + "/kiv.sock", {"--windows", "100"});
  ASSERT_TRUE(sim.ready());
  const std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + dir.path()};
  Model mirror(100);
  // The second monitor's workspace starts with 33 of the 100 windows and workspace 1 with the
  // other 67. Focus has to stay on the second monitor while its windows leave, because each move
  // takes the focused window.
  ASSERT_EQ(run(REVORI_PATH, {"focus-monitor", "next"}, env), (Outcome{"", "", 0}));
  ASSERT_TRUE(mirror.focus_monitor("next").ok());
  for (int moved = 0; moved < 33; ++moved) {
    ASSERT_EQ(run(REVORI_PATH, {"move-to-workspace", "1"}, env), (Outcome{"", "", 0}));
    ASSERT_TRUE(mirror.move_to_workspace(1).ok());
  }
  Outcome tree = run(REVORI_PATH, {"get-tree"}, env);
  EXPECT_EQ(tree, printed(handle_request(mirror, R"({"command":"get_tree"})").text));
  auto parsed = protocol::parse(tree.out);
  ASSERT_TRUE(parsed.ok());
  // root > DP-1 > workspace 1
  protocol::Value first = parsed.value().root().find("nodes")->element(0).find("nodes")->element(0);
  EXPECT_EQ(first.find("number")->as_unsigned(), 1u);
  EXPECT_EQ(windows_in(first), 100u);
}

// What users of revori see when the window manager misbehaves.
TEST(SimSession, RevoriMeetsFaults) {
  // A fault is given when kiv-sim starts, so each case gets its own process and directory. An
  // empty reply fails at column 0 and a garbled one at column 1, while a reply 50 ms late still
  // succeeds. The huge one is printed whole: 20000 letters, two quotes and a newline.
  struct Case {
    std::string fault;
    Outcome outcome;
  };
  const Case kCases[] = {
      {"close",
       {"", "Failed to parse response: EOF while parsing a value at line 1 column 0\n", 1}},
      {"garbage", {"", "Failed to parse response: expected value at line 1 column 1\n", 1}},
      {"slow=50", {"", "", 0}},
      {"huge=20000", {"\"" + std::string(20000, 'x') + "\"\n", "", 0}},
  };
  for (const Case& test : kCases) {
    TempDir dir;
    Sim sim(dir.path(), dir.path() + "/kiv.sock", {"--fault", test.fault});
    ASSERT_TRUE(sim.ready()) << test.fault;
    EXPECT_EQ(run(REVORI_PATH, {"reload"}, {"XDG_RUNTIME_DIR=" + dir.path()}), test.outcome)
        << test.fault;
  }
}

}  // namespace
}  // namespace revori::sim::testing
