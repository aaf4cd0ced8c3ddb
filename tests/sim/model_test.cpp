// The model's commands, one table: the windows at start, the commands before, the command under
// test, and the whole state after it (Model::sketch) or the refusal.
#include "sim/model.h"

#include "protocol/protocol.h"
#include "sim/request.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace revori::sim {
namespace {

std::vector<std::string_view> words_of(std::string_view text) {
  std::vector<std::string_view> words;
  while (!text.empty()) {
    std::size_t space = text.find(' ');
    words.push_back(text.substr(0, space));
    text = space == text.npos ? std::string_view() : text.substr(space + 1);
  }
  return words;
}

// Carries out one command written as on revori's command line, for example "resize left 0.1".
Result<void> carry_out(Model& model, std::string_view command) {
  std::vector<std::string_view> words = words_of(command);
  std::string_view name = words[0];
  std::string_view argument = words.size() > 1 ? words[1] : "";
  auto direction = [&] { return *direction_named(argument); };
  if (name == "focus") return model.focus(direction());
  if (name == "swap") return model.swap(direction());
  if (name == "resize") return model.resize(direction(), std::stod(std::string(words[2])));
  if (name == "close") return model.close();
  if (name == "workspace") return model.switch_to_workspace(std::stoull(std::string(argument)));
  if (name == "move-to-workspace") {
    return model.move_to_workspace(std::stoull(std::string(argument)));
  }
  if (name == "toggle-floating") return model.toggle_floating();
  if (name == "equalize") {
    model.equalize();
    return {};
  }
  if (name == "focus-monitor") return model.focus_monitor(argument);
  if (name == "move-to-monitor") return model.move_to_monitor(argument);
  ADD_FAILURE() << "no such command in this test: " << command;
  return {};
}

struct Case {
  std::string_view name;
  std::size_t windows;
  std::vector<std::string_view> before;
  std::string_view command;
  std::string_view after;  // the sketch, or "error: " and the refusal
};

// With four windows the model starts as "DP-1:1* HDMI-A-1:6 | 1:H0.5(1* V0.5(2 3)) | 6:4*":
// 1 fills the left half of DP-1, 2 and 3 share the right half, 4 fills HDMI-A-1 to the right.
const Case kCases[] = {
    {"start", 4, {}, "equalize", "DP-1:1* HDMI-A-1:6 | 1:H0.5(1* V0.5(2 3)) | 6:4*"},
    {"start with none", 0, {}, "equalize", "DP-1:1* HDMI-A-1:6"},
    {"start with seven",
     7,
     {},
     "equalize",
     "DP-1:1* HDMI-A-1:6 | 1:H0.5(V0.5(1* 4) V0.5(2 H0.5(3 5))) | 6:H0.5(6* 7)"},
    // A new window halves the largest window, wherever the focus is, along its longer side.
    {"a new window halves the largest",
     4,
     {"resize right 0.2", "focus right", "focus-monitor next"},
     "move-to-workspace 1",
     "DP-1:1 HDMI-A-1:6* | 1:H0.7(H0.5(1 4*) V0.5(2 3))"},
    {"a tall window is split one above the other",
     4,
     {"focus-monitor next"},
     "move-to-workspace 1",
     "DP-1:1 HDMI-A-1:6* | 1:H0.5(V0.5(1 4*) V0.5(2 3))"},
    {"the last of equally large windows",
     5,
     {"focus-monitor next"},
     "move-to-workspace 1",
     "DP-1:1 HDMI-A-1:6* | 1:H0.5(V0.5(1 4) V0.5(2 H0.5(3 5*)))"},

    // Focus goes to the nearest window beyond the edge, the upper one on a tie, and on across
    // monitors; at the outer edge nothing changes.
    {"focus right", 4, {}, "focus right", "DP-1:1* HDMI-A-1:6 | 1:H0.5(1 V0.5(2* 3)) | 6:4*"},
    {"focus down",
     4,
     {"focus right"},
     "focus down",
     "DP-1:1* HDMI-A-1:6 | 1:H0.5(1 V0.5(2 3*)) | 6:4*"},
    {"focus onto the next monitor",
     4,
     {"focus right"},
     "focus right",
     "DP-1:1 HDMI-A-1:6* | 1:H0.5(1 V0.5(2* 3)) | 6:4*"},
    {"focus back from the next monitor",
     4,
     {"focus-monitor next"},
     "focus left",
     "DP-1:1* HDMI-A-1:6 | 1:H0.5(1 V0.5(2* 3)) | 6:4*"},
    {"focus at the edge", 4, {}, "focus left", "DP-1:1* HDMI-A-1:6 | 1:H0.5(1* V0.5(2 3)) | 6:4*"},
    {"focus a floating window",
     4,
     {"focus right", "toggle-floating", "focus left"},
     "focus right",
     "DP-1:1 HDMI-A-1:6* | 1:H0.5(1 3) ~2* | 6:4*"},
    {"focus with nothing focused", 0, {}, "focus left", "error: no focused window"},

    // Swap exchanges places and the focus stays with the moved window, also across monitors.
    {"swap right", 4, {}, "swap right", "DP-1:1* HDMI-A-1:6 | 1:H0.5(2 V0.5(1* 3)) | 6:4*"},
    {"swap onto the next monitor",
     4,
     {"swap right"},
     "swap right",
     "DP-1:1 HDMI-A-1:6* | 1:H0.5(2 V0.5(4* 3)) | 6:1*"},
    {"swap at the edge", 4, {}, "swap up", "DP-1:1* HDMI-A-1:6 | 1:H0.5(1* V0.5(2 3)) | 6:4*"},
    {"swap a floating window",
     4,
     {"toggle-floating"},
     "swap right",
     "DP-1:1* HDMI-A-1:6 | 1:V0.5(2 3) ~1* | 6:4*"},

    // Resize moves the divider of the nearest split of the direction's orientation.
    {"resize right", 4, {}, "resize right 0.1", "DP-1:1* HDMI-A-1:6 | 1:H0.6(1* V0.5(2 3)) | 6:4*"},
    {"resize left", 4, {}, "resize left 0.1", "DP-1:1* HDMI-A-1:6 | 1:H0.4(1* V0.5(2 3)) | 6:4*"},
    {"resize finds the outer split",
     4,
     {"focus right"},
     "resize left 0.25",
     "DP-1:1* HDMI-A-1:6 | 1:H0.25(1 V0.5(2* 3)) | 6:4*"},
    {"resize the inner split",
     4,
     {"focus right"},
     "resize down 0.2",
     "DP-1:1* HDMI-A-1:6 | 1:H0.5(1 V0.7(2* 3)) | 6:4*"},
    {"resize clamps high",
     4,
     {},
     "resize right 2",
     "DP-1:1* HDMI-A-1:6 | 1:H0.9(1* V0.5(2 3)) | 6:4*"},
    {"resize clamps low",
     4,
     {},
     "resize left 0.45",
     "DP-1:1* HDMI-A-1:6 | 1:H0.1(1* V0.5(2 3)) | 6:4*"},
    {"resize by a negative amount",
     4,
     {},
     "resize right -0.1",
     "DP-1:1* HDMI-A-1:6 | 1:H0.4(1* V0.5(2 3)) | 6:4*"},
    {"resize keeps four decimals",
     4,
     {},
     "resize right 0.100000001",
     "DP-1:1* HDMI-A-1:6 | 1:H0.6(1* V0.5(2 3)) | 6:4*"},
    {"resize without such a split",
     4,
     {},
     "resize up 0.1",
     "DP-1:1* HDMI-A-1:6 | 1:H0.5(1* V0.5(2 3)) | 6:4*"},
    {"resize a lone window", 1, {}, "resize left 0.1", "DP-1:1* HDMI-A-1:6 | 1:1*"},
    {"resize with nothing focused", 0, {}, "resize left 0.1", "error: no focused window"},

    // Close hands the focus to the window that inherits the space.
    {"close", 4, {}, "close", "DP-1:1* HDMI-A-1:6 | 1:V0.5(2* 3) | 6:4*"},
    {"close the last window",
     4,
     {"focus-monitor next"},
     "close",
     "DP-1:1 HDMI-A-1:6* | 1:H0.5(1* V0.5(2 3))"},
    {"close a floating window",
     4,
     {"toggle-floating"},
     "close",
     "DP-1:1* HDMI-A-1:6 | 1:V0.5(2* 3) | 6:4*"},
    {"close on an empty workspace", 4, {"workspace 2"}, "close", "error: no focused window"},

    // Each workspace lives on its monitor; switching to it shows it there and focuses it.
    {"workspace", 4, {}, "workspace 3", "DP-1:3* HDMI-A-1:6 | 1:H0.5(1* V0.5(2 3)) | 6:4*"},
    {"workspace on the other monitor",
     4,
     {},
     "workspace 7",
     "DP-1:1 HDMI-A-1:7* | 1:H0.5(1* V0.5(2 3)) | 6:4*"},
    {"workspace shown elsewhere",
     4,
     {"workspace 7"},
     "workspace 1",
     "DP-1:1* HDMI-A-1:7 | 1:H0.5(1* V0.5(2 3)) | 6:4*"},
    {"workspace 0",
     4,
     {},
     "workspace 0",
     "error: invalid workspace 0: expected a number from 1 to 10"},
    {"workspace 11",
     4,
     {},
     "workspace 11",
     "error: invalid workspace 11: expected a number from 1 to 10"},

    // Moving a window leaves the focus on the workspace it left.
    {"move-to-workspace",
     4,
     {},
     "move-to-workspace 2",
     "DP-1:1* HDMI-A-1:6 | 1:V0.5(2* 3) | 2:1* | 6:4*"},
    {"move-to-workspace beside a lone window",
     4,
     {},
     "move-to-workspace 6",
     "DP-1:1* HDMI-A-1:6 | 1:V0.5(2* 3) | 6:H0.5(4 1*)"},
    {"move-to-workspace of its own",
     4,
     {},
     "move-to-workspace 1",
     "DP-1:1* HDMI-A-1:6 | 1:H0.5(1* V0.5(2 3)) | 6:4*"},
    {"move-to-workspace floating",
     4,
     {"toggle-floating"},
     "move-to-workspace 7",
     "DP-1:1* HDMI-A-1:6 | 1:V0.5(2* 3) | 6:4* | 7:~1*"},
    {"move-to-workspace 10",
     4,
     {},
     "move-to-workspace 11",
     "error: invalid workspace 11: expected a number from 1 to 10"},
    {"move-to-workspace with nothing focused",
     4,
     {"workspace 2"},
     "move-to-workspace 3",
     "error: no focused window"},

    // Toggling floating takes a window out of the tree and puts it back beside the largest.
    {"toggle-floating", 4, {}, "toggle-floating", "DP-1:1* HDMI-A-1:6 | 1:V0.5(2 3) ~1* | 6:4*"},
    {"toggle-floating back",
     4,
     {"toggle-floating"},
     "toggle-floating",
     "DP-1:1* HDMI-A-1:6 | 1:V0.5(2 H0.5(3 1*)) | 6:4*"},
    {"toggle-floating alone",
     1,
     {"toggle-floating"},
     "toggle-floating",
     "DP-1:1* HDMI-A-1:6 | 1:1*"},
    {"toggle-floating with nothing focused", 0, {}, "toggle-floating", "error: no focused window"},

    {"equalize",
     4,
     {"resize right 0.3", "focus right", "resize up 0.2"},
     "equalize",
     "DP-1:1* HDMI-A-1:6 | 1:H0.5(1 V0.5(2* 3)) | 6:4*"},
    {"equalize only the focused workspace",
     4,
     {"resize right 0.3", "focus-monitor next"},
     "equalize",
     "DP-1:1 HDMI-A-1:6* | 1:H0.8(1* V0.5(2 3)) | 6:4*"},

    // Monitors by order (wrapping), by place (stopping at the edge) and by name.
    {"focus-monitor next",
     4,
     {},
     "focus-monitor next",
     "DP-1:1 HDMI-A-1:6* | 1:H0.5(1* V0.5(2 3)) | 6:4*"},
    {"focus-monitor prev wraps",
     4,
     {},
     "focus-monitor prev",
     "DP-1:1 HDMI-A-1:6* | 1:H0.5(1* V0.5(2 3)) | 6:4*"},
    {"focus-monitor right",
     4,
     {},
     "focus-monitor right",
     "DP-1:1 HDMI-A-1:6* | 1:H0.5(1* V0.5(2 3)) | 6:4*"},
    {"focus-monitor left at the edge",
     4,
     {},
     "focus-monitor left",
     "DP-1:1* HDMI-A-1:6 | 1:H0.5(1* V0.5(2 3)) | 6:4*"},
    {"focus-monitor by name",
     4,
     {"focus-monitor next"},
     "focus-monitor DP-1",
     "DP-1:1* HDMI-A-1:6 | 1:H0.5(1* V0.5(2 3)) | 6:4*"},
    {"focus-monitor unknown", 4, {}, "focus-monitor eDP-1", "error: unknown monitor 'eDP-1'"},
    {"focus-monitor up is no keyword", 4, {}, "focus-monitor up", "error: unknown monitor 'up'"},
    {"focus-monitor onto an empty workspace", 0, {}, "focus-monitor next", "DP-1:1 HDMI-A-1:6*"},

    {"move-to-monitor",
     4,
     {},
     "move-to-monitor right",
     "DP-1:1* HDMI-A-1:6 | 1:V0.5(2* 3) | 6:H0.5(4 1*)"},
    {"move-to-monitor by name",
     4,
     {"workspace 8", "focus-monitor DP-1"},
     "move-to-monitor HDMI-A-1",
     "DP-1:1* HDMI-A-1:8 | 1:V0.5(2* 3) | 6:4* | 8:1*"},
    {"move-to-monitor its own",
     4,
     {},
     "move-to-monitor DP-1",
     "DP-1:1* HDMI-A-1:6 | 1:H0.5(1* V0.5(2 3)) | 6:4*"},
    {"move-to-monitor unknown",
     4,
     {},
     "move-to-monitor nowhere",
     "error: unknown monitor 'nowhere'"},
    {"move-to-monitor with nothing focused",
     0,
     {},
     "move-to-monitor next",
     "error: no focused window"},
};

TEST(SimModel, Commands) {
  for (const Case& test : kCases) {
    SCOPED_TRACE(test.name);
    Model model(test.windows);
    for (std::string_view command : test.before) {
      ASSERT_TRUE(carry_out(model, command).ok()) << command;
    }
    std::string before = model.sketch();
    const Result<void> done = carry_out(model, test.command);
    if (!done.ok()) {
      EXPECT_EQ("error: " + done.message(), test.after);
      EXPECT_EQ(model.sketch(), before) << "a refused command changed the model";
    } else {
      EXPECT_EQ(model.sketch(), test.after);
    }
  }
}

std::size_t split_depth(const Node* node) {
  if (node == nullptr || node->is_leaf()) return 0;
  return 1 + std::max(split_depth(node->first.get()), split_depth(node->second.get()));
}

std::size_t deepest_workspace(const Model& model) {
  std::size_t deepest = 0;
  for (int number = 1; number <= kWorkspaceCount; ++number) {
    deepest = std::max(deepest, split_depth(model.workspace(number).root.get()));
  }
  return deepest;
}

// The tree as revori receives it: its reader opens at most 127 arrays and objects at once.
bool revori_reads_the_tree(Model& model) {
  return protocol::parse(handle_request(model, R"({"command":"get_tree"})").text).ok();
}

// All 100 windows kiv-sim can open, gathered on one workspace, nest as a balanced tree.
TEST(SimModel, AHundredWindowsOnOneWorkspaceNestSevenSplitsDeep) {
  Model model(100);
  ASSERT_TRUE(model.focus_monitor("next").ok());
  for (int moved = 0; moved < 33; ++moved) ASSERT_TRUE(model.move_to_workspace(1).ok());
  EXPECT_EQ(model.workspace(6).root, nullptr);
  std::size_t windows = 0;
  place(*model.workspace(1).root, {}, [&](const Node& node, const Rect&) {
    if (node.is_leaf()) ++windows;
  });
  EXPECT_EQ(windows, 100u);
  EXPECT_EQ(split_depth(model.workspace(1).root.get()), 7u);  // 2^7 >= 100
  EXPECT_TRUE(revori_reads_the_tree(model));
}

// Whatever the commands do to 100 windows (ratios pushed to their limits, windows moved, floated
// and tiled again), no tree nests deeper than the bound insert_window promises, and revori can
// always read the tree.
TEST(SimModel, NoSequenceOfCommandsNestsTooDeep) {
  Model model(100);
  std::minstd_rand random(20261216);
  auto pick = [&](int count) { return static_cast<int>(random() % static_cast<unsigned>(count)); };
  const Direction directions[] = {Direction::kLeft, Direction::kRight, Direction::kUp,
                                  Direction::kDown};
  std::size_t deepest = 0;
  for (int step = 0; step < 20000; ++step) {
    const Direction direction = directions[pick(4)];
    switch (pick(6)) {
      case 0:
        (void)model.focus(direction);
        break;
      case 1:
        (void)model.swap(direction);
        break;
      case 2:
        (void)model.resize(direction, pick(2) == 0 ? 1.0 : 0.3);
        break;
      case 3:
        (void)model.toggle_floating();
        break;
      case 4:
        (void)model.move_to_workspace(static_cast<std::uint64_t>(1 + pick(2) * 5));
        break;
      case 5:
        (void)model.focus_monitor("next");
        break;
    }
    deepest = std::max(deepest, deepest_workspace(model));
    ASSERT_LE(deepest, 45u) << "step " << step;
    if (step % 500 == 0) {
      ASSERT_TRUE(revori_reads_the_tree(model)) << "step " << step;
    }
  }
  EXPECT_TRUE(revori_reads_the_tree(model));
}

}  // namespace
}  // namespace revori::sim
