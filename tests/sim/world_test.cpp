// kiv-sim's world changes: what each does to the model, what it refuses, the state that steps
// reach compared with a layout of the end state, and kiv-sim --send against a running kiv-sim.
#include "sim/world.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "fixture.h"
#include "protocol/protocol.h"
#include "sim/layout.h"
#include "sim/request.h"

namespace revori::sim {
namespace {

using testing::Outcome;
using testing::Sim;
using testing::TempDir;

// Builds the request as text and runs it on `model` in place, returning the raw reply. Both parts
// are pasted in unescaped, so `args` must already be valid JSON: "sim_close_window" with {"id":4}
// becomes {"args":{"id":4},"command":"sim_close_window"}.
std::string send(Model& model, std::string_view name, std::string_view args) {
  return handle_request(model, R"({"args":)" + std::string(args) + R"(,"command":")" +
                                   std::string(name) + R"("})")
      .text;
}

struct Step {
  std::string_view name;
  std::string_view args;
};

// Each case runs its steps on the default model of four windows; every step but the last must
// succeed, and the last answers `reply` and leaves the model as `sketch` says.
TEST(SimWorld, EachChangeAndWhatItLeaves) {
  // A sketch lists the monitors with the workspace each one shows, then the workspaces that hold
  // windows. A star marks the focused monitor, and within a workspace its focused window. H and V
  // are splits with their ratio, and ~ marks a floating window. In 1:H0.5(1* V0.5(2 3)), window 1
  // has the left half, and 2 and 3 share the right half one above the other.
  struct Case {
    std::string_view name;
    std::vector<Step> steps;
    std::string_view reply;
    std::string_view sketch;
  };
  // All cases start from DP-1:1* HDMI-A-1:6 | 1:H0.5(1* V0.5(2 3)) | 6:4*. Opening a window splits
  // the focused one, so 1 becomes V0.5(1 5*). Closing 1 removes its split as well, and V0.5(2* 3)
  // fills the workspace. After 4 is closed the next id is still 5, and workspace 6, now empty,
  // drops out of the sketch.
  const Case kCases[] = {
      {"a window opens tiled on the focused workspace and takes the focus",
       {{"sim_open_window", R"({"title":"Pad","app_id":"pad"})"}},
       R"({"data":{"id":5},"success":true})",
       "DP-1:1* HDMI-A-1:6 | 1:H0.5(V0.5(1 5*) V0.5(2 3)) | 6:4*"},
      {"a window opens on a hidden workspace and shows it",
       {{"sim_open_window", R"({"title":"Pad","app_id":"pad","workspace":7})"}},
       R"({"data":{"id":5},"success":true})", "DP-1:1 HDMI-A-1:7* | 1:H0.5(1* V0.5(2 3)) | 6:4* | 7:5*"},
      {"without focus the workspace keeps its window, and a floating one floats",
       {{"sim_open_window", R"({"title":"Pad","app_id":"pad","workspace":6,"floating":true,)"
                            R"("focus":false})"}},
       R"({"data":{"id":5},"success":true})",
       "DP-1:1* HDMI-A-1:6 | 1:H0.5(1* V0.5(2 3)) | 6:4* ~5"},
      {"ids are never given twice",
       {{"sim_close_window", R"({"id":4})"},
        {"sim_open_window", R"({"title":"Pad","app_id":"pad"})"}},
       R"({"data":{"id":5},"success":true})",
       "DP-1:1* HDMI-A-1:6 | 1:H0.5(V0.5(1 5*) V0.5(2 3))"},
      {"closing the focused window passes the focus to the one that inherits its space",
       {{"sim_close_window", R"({"id":1})"}}, R"({"success":true})",
       "DP-1:1* HDMI-A-1:6 | 1:V0.5(2* 3) | 6:4*"},
      {"a title changes and nothing else",
       {{"sim_set_title", R"({"id":3,"title":"Inbox (2) - Mail"})"}}, R"({"success":true})",
       "DP-1:1* HDMI-A-1:6 | 1:H0.5(1* V0.5(2 3)) | 6:4*"},
      {"a plugged monitor shows the first empty hidden workspace, the focus staying",
       {{"sim_plug_monitor", R"({"name":"DP-2"})"}}, R"({"success":true})",
       "DP-1:1* HDMI-A-1:6 DP-2:2 | 1:H0.5(1* V0.5(2 3)) | 6:4*"},
      {"an unplugged monitor's workspaces go to the first monitor left, with the focus",
       {{"sim_unplug_monitor", R"({"name":"DP-1"})"}}, R"({"success":true})",
       "HDMI-A-1:6* | 1:H0.5(1* V0.5(2 3)) | 6:4*"},
  };
  for (const Case& test : kCases) {
    Model model(4);
    // The steps before the last must answer exactly {"success":true}, so a step that returns data,
    // such as sim_open_window, can only come last. Writing i + 1 < size avoids an unsigned wrap on
    // an empty list, but the call to back() below still needs at least one step.
    for (std::size_t i = 0; i + 1 < test.steps.size(); ++i) {
      ASSERT_EQ(send(model, test.steps[i].name, test.steps[i].args), R"({"success":true})")
          << test.name;
    }
    EXPECT_EQ(send(model, test.steps.back().name, test.steps.back().args), test.reply)
        << test.name;
    EXPECT_EQ(model.sketch(), test.sketch) << test.name;
  }
}

TEST(SimWorld, WhatHappensToUnpluggedWindows) {
  Model model(4);
  // With no workspace given, the floating window opens on workspace 1, which DP-1 shows. That
  // makes it one of the windows that must change monitor when DP-1 is unplugged.
  ASSERT_EQ(send(model, "sim_open_window", R"({"title":"Clock","app_id":"clock","floating":true})"),
            R"({"data":{"id":5},"success":true})");
  // HDMI-A-1 keeps its origin at x = 2560 although DP-1 is gone. Centring a 960 by 540 window on
  // its 1920 by 1080 leaves margins of (1920 - 960) / 2 = 480 and (1080 - 540) / 2 = 270, hence x
  // = 2560 + 480 and y = 270.
  ASSERT_EQ(send(model, "sim_unplug_monitor", R"({"name":"DP-1"})"), R"({"success":true})");
  // Floating windows are centred on the monitor they now belong to.
  EXPECT_EQ(model.window(5).floating_rect, (Rect{2560 + 480, 270, 960, 540}));
  // After the unplugging HDMI-A-1 still shows workspace 6, and workspace 1 is hidden on it.
  // Switching to it brings back the tiling unchanged, with the floating window 5 focused.
  ASSERT_EQ(send(model, "workspace", R"({"number":1})"), R"({"success":true})");
  EXPECT_EQ(model.sketch(), "HDMI-A-1:1* | 1:H0.5(1 V0.5(2 3)) ~5* | 6:4*");
  // Tiled windows are laid out for the new monitor too: window 1 has the left half of 1920 by
  // 1080, so it is 960 wide and the full 1080 high.
  EXPECT_EQ(model.window_rect(1), (Rect{2560, 0, 960, 1080}));
}

TEST(SimWorld, RefusalsNameTheProblemAndChangeNothing) {
  struct Case {
    std::string_view name;
    std::string_view args;
    std::string_view error;
  };
  // Wrong types and wrong values are told apart. The id "1" is not an integer, while 0 is one that
  // no window has. For monitor sizes a single message covers both, so a width of 0 and a height of
  // 1.5 are refused in the same words.
  const Case kCases[] = {
      {"sim_open_window", R"({"app_id":"pad"})", "missing argument 'title'"},
      {"sim_open_window", R"({"title":1,"app_id":"pad"})", "argument 'title' must be a string"},
      {"sim_open_window", R"({"title":"","app_id":"","workspace":11})",
       "invalid workspace 11: expected a number from 1 to 10"},
      {"sim_open_window", R"({"title":"","app_id":"","workspace":-1})",
       "invalid workspace -1: expected a number from 1 to 10"},
      {"sim_open_window", R"({"title":"","app_id":"","floating":1})",
       "argument 'floating' must be true or false"},
      {"sim_close_window", R"({"id":9})", "unknown window 9"},
      {"sim_close_window", R"({"id":"1"})", "argument 'id' must be an integer"},
      {"sim_set_title", R"({"id":0,"title":"x"})", "unknown window 0"},
      {"sim_plug_monitor", R"({"name":"DP-1"})", "monitor 'DP-1' is plugged in already"},
      {"sim_plug_monitor", R"({"name":""})", "a monitor needs a name"},
      {"sim_plug_monitor", R"({"name":"DP-2","width":0})",
       "argument 'width' must be an integer from 1 to 1000000"},
      {"sim_plug_monitor", R"({"name":"DP-2","height":1.5})",
       "argument 'height' must be an integer from 1 to 1000000"},
      {"sim_unplug_monitor", R"({"name":"VGA-1"})", "unknown monitor 'VGA-1'"},
      {"sim_unplug_monitor", R"([])", "'args' must be an object"},
  };
  for (const Case& test : kCases) {
    Model model(4);
    const std::string before = model.sketch();
    // The expected error is pasted into the reply without escaping, so the messages in the table
    // must not contain double quotes or backslashes. The comparison is byte for byte, key order
    // included.
    EXPECT_EQ(send(model, test.name, test.args),
              R"({"error":")" + std::string(test.error) + R"(","success":false})")
        << test.name << " " << test.args;
    // Each case has a fresh model, so a change left behind by one refusal cannot affect the next
    // case.
    EXPECT_EQ(model.sketch(), before) << test.name << " " << test.args;
  }
}

TEST(SimWorld, LimitsOfTheWorld) {
  // A model of no windows still has both default monitors, so one can be unplugged before the
  // other counts as the last.
  Model lone(0);
  ASSERT_EQ(send(lone, "sim_unplug_monitor", R"({"name":"HDMI-A-1"})"), R"({"success":true})");
  EXPECT_EQ(send(lone, "sim_unplug_monitor", R"({"name":"DP-1"})"),
            R"({"error":"cannot unplug 'DP-1': it is the last monitor","success":false})");

  // Every monitor shows a workspace of its own. The two default monitors show 1 and 6, and M3 to
  // M10 take the eight that are left, so 2 + 8 = 10 are shown and M11 finds none.
  Model full(0);
  for (int i = 3; i <= 10; ++i) {
    ASSERT_EQ(send(full, "sim_plug_monitor", R"({"name":"M)" + std::to_string(i) + R"("})"),
              R"({"success":true})");
  }
  EXPECT_EQ(send(full, "sim_plug_monitor", R"({"name":"M11"})"),
            R"({"error":"no workspace left for monitor 'M11': all 10 are shown","success":false})");

  // The model starts exactly at the limit, so the very next window must be refused.
  Model crowded(kMostWindows);
  EXPECT_EQ(send(crowded, "sim_open_window", R"({"title":"","app_id":""})"),
            R"({"error":"kiv-sim holds at most 100 windows","success":false})");
}

// ---------------------------------------------------------------------------------------------
// Steps and layouts

std::string data_text(Model& model, std::string_view command) {
  // Takes only commands that need no arguments and answer with data. Neither the parse result nor
  // the "data" member is checked before use, so a reply of just {"success":true} must not come
  // through here.
  auto parsed = protocol::parse(handle_request(model, R"({"command":")" + std::string(command) +
                                                          R"("})")
                                    .text);
  return protocol::compact_text(*parsed.value().root().find("data"));
}

// What the queries say of the model's state.
std::string state_of(Model& model) {
  // Joins the answers of three queries, so two models count as equal only if monitors, workspaces
  // and tree all agree. The id that the next window will get is compared separately by the test.
  return data_text(model, "get_monitors") + "\n" + data_text(model, "get_workspaces") + "\n" +
         data_text(model, "get_tree");
}

// The "workspaces" member of a layout: workspace N on the monitor named by the Nth name.
std::string workspaces(const std::vector<std::string_view>& monitors) {
  // The position in the list gives the number, counting from 1: {"DP-1", "DP-2"} puts workspace 1
  // on DP-1 and workspace 2 on DP-2.
  std::string out = "[";
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    if (i > 0) out += ",";
    out += R"({"number":)" + std::to_string(i + 1) + R"(,"monitor":")" + std::string(monitors[i]) +
           R"("})";
  }
  return out + "]";
}

// Workspaces 1 to 5 are on DP-1 and 6 to 10 on HDMI-A-1. This has to agree with kDefaultMonitors,
// where DP-1 shows 1 and HDMI-A-1 shows 6.
const std::vector<std::string_view> kDefaultWorkspaces = {
    "DP-1", "DP-1", "DP-1", "DP-1", "DP-1",
    "HDMI-A-1", "HDMI-A-1", "HDMI-A-1", "HDMI-A-1", "HDMI-A-1"};

// Describes the same monitors that Model(0) starts with. HDMI-A-1 begins at x = 2560, where DP-1's
// width ends. Any difference from the model's own defaults would fail the cases that plug no
// monitor.
constexpr std::string_view kDefaultMonitors =
    R"([{"name":"DP-1","rect":{"x":0,"y":0,"width":2560,"height":1440},"workspace":1,"focused":true},
        {"name":"HDMI-A-1","rect":{"x":2560,"y":0,"width":1920,"height":1080},"workspace":6,
         "focused":false}])";

// Title and app id go in unescaped, so a quote or backslash in either would break the layout's
// JSON.
std::string window(int id, std::string_view title, std::string_view app_id, bool focused = false) {
  return R"({"type":"window","id":)" + std::to_string(id) + R"(,"title":")" + std::string(title) +
         R"(","app_id":")" + std::string(app_id) + R"(","focused":)" +
         (focused ? "true" : "false") + "}";
}

// The ratio is fixed at 0.5 because a newly opened window shares its space equally, and none of
// the steps compared here resizes anything.
std::string split(std::string_view orientation, const std::string& first,
                  const std::string& second) {
  return R"({"type":"split","orientation":")" + std::string(orientation) +
         R"(","ratio":0.5,"nodes":[)" + first + "," + second + "]}";
}

// A monitor node with one workspace node holding `top` tiled.
std::string monitor_node(std::string_view name, int workspace, const std::string& top) {
  return R"({"type":"monitor","name":")" + std::string(name) +
         R"(","nodes":[{"type":"workspace","number":)" + std::to_string(workspace) +
         R"(,"floating":[],"nodes":[)" + top + "]}]}";
}

// Monitors without windows can be left out of `monitor_nodes`, as the plugging case does for DP-1
// and HDMI-A-1. They must still appear in `monitors`.
std::string layout(std::string_view monitors, const std::vector<std::string_view>& on,
                   const std::vector<std::string>& monitor_nodes) {
  // The root object and its "nodes" list stay open here. The final "]}}" closes the list, the root
  // and then the whole layout.
  std::string tree = R"({"type":"root","nodes":[)";
  for (std::size_t i = 0; i < monitor_nodes.size(); ++i) {
    if (i > 0) tree += ",";
    tree += monitor_nodes[i];
  }
  return R"({"monitors":)" + std::string(monitors) + R"(,"workspaces":)" + workspaces(on) +
         R"(,"tree":)" + tree + "]}}";
}

// Changing the world step by step from an empty desktop reaches the state that a layout of the
// end state starts with: the same answers to every query.
TEST(SimWorld, StepsReachTheStateOfALayout) {
  struct Case {
    std::string_view name;
    std::vector<Step> steps;
    std::string layout;
  };
  // In the closing case window 3 splits the space of 2 and takes all of it once 2 is closed,
  // leaving 1 and 3 side by side. In the plugging case DP-2 starts at 2560 + 1920 = 4480 and takes
  // workspace 2 over from DP-1. Opening Clock there also moves the focus to DP-2, so the other two
  // monitors are unfocused.
  const Case kCases[] = {
      {"opening",
       {{"sim_open_window", R"({"title":"Terminal","app_id":"terminal"})"},
        {"sim_open_window", R"({"title":"Editor","app_id":"editor"})"},
        {"sim_open_window", R"({"title":"Chat","app_id":"chat","workspace":6,"focus":false})"}},
       layout(kDefaultMonitors, kDefaultWorkspaces,
              {monitor_node("DP-1", 1,
                            split("horizontal", window(1, "Terminal", "terminal"),
                                  window(2, "Editor", "editor", true))),
               monitor_node("HDMI-A-1", 6, window(3, "Chat", "chat"))})},
      {"retitling",
       {{"sim_open_window", R"({"title":"Terminal","app_id":"terminal"})"},
        {"sim_set_title", R"({"id":1,"title":"vim notes.txt"})"}},
       layout(kDefaultMonitors, kDefaultWorkspaces,
              {monitor_node("DP-1", 1, window(1, "vim notes.txt", "terminal", true))})},
      {"closing",
       {{"sim_open_window", R"({"title":"A","app_id":"a"})"},
        {"sim_open_window", R"({"title":"B","app_id":"b"})"},
        {"sim_open_window", R"({"title":"C","app_id":"c"})"},
        {"sim_close_window", R"({"id":2})"}},
       layout(kDefaultMonitors, kDefaultWorkspaces,
              {monitor_node("DP-1", 1, split("horizontal", window(1, "A", "a"),
                                             window(3, "C", "c", true)))})},
      {"plugging",
       {{"sim_plug_monitor", R"({"name":"DP-2","width":1280,"height":1024})"},
        {"sim_open_window", R"({"title":"Clock","app_id":"clock","workspace":2})"}},
       layout(
           R"([{"name":"DP-1","rect":{"x":0,"y":0,"width":2560,"height":1440},"workspace":1,
                "focused":false},
               {"name":"HDMI-A-1","rect":{"x":2560,"y":0,"width":1920,"height":1080},
                "workspace":6,"focused":false},
               {"name":"DP-2","rect":{"x":4480,"y":0,"width":1280,"height":1024},"workspace":2,
                "focused":true}])",
           {"DP-1", "DP-2", "DP-1", "DP-1", "DP-1", "HDMI-A-1", "HDMI-A-1", "HDMI-A-1",
            "HDMI-A-1", "HDMI-A-1"},
           {monitor_node("DP-2", 2, window(1, "Clock", "clock", true))})},
  };
  for (const Case& test : kCases) {
    Model stepped(0);
    for (const Step& step : test.steps) {
      const std::string reply = send(stepped, step.name, step.args);
      // Only the end of the reply is compared, because sim_open_window puts its data first, as in
      // {"data":{"id":1},"success":true}, while other changes answer with success alone.
      ASSERT_TRUE(reply.ends_with(R"("success":true})")) << test.name << ": " << reply;
    }
    Result<Model> laid_out = read_layout(test.layout);
    ASSERT_TRUE(laid_out.ok()) << test.name << ": " << laid_out.message();
    // The states must be compared before the check below, which opens a window in both models. In
    // the closing case that window must get id 4 on both sides, although id 2 is free.
    EXPECT_EQ(state_of(stepped), state_of(laid_out.value())) << test.name;
    // The next window gets the same id either way.
    EXPECT_EQ(send(stepped, "sim_open_window", R"({"title":"","app_id":""})"),
              send(laid_out.value(), "sim_open_window", R"({"title":"","app_id":""})"))
        << test.name;
  }
}

// ---------------------------------------------------------------------------------------------
// kiv-sim --send

TEST(SimWorld, SendFromTheCommandLine) {
  TempDir dir;
  const std::string socket = dir.path() + "/kiv.sock";
  // Lets --send find the socket when no --socket is given. The cases cover both ways.
  const std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + dir.path()};
  const std::string record = dir.path() + "/record.jsonl";
  // Every client request gets the fault; world changes never do.
  Sim sim(dir.path(), socket, {"--fault", "close", "--record", record});
  ASSERT_TRUE(sim.ready());
  struct Case {
    std::vector<std::string> args;
    Outcome outcome;
  };
  // The cases share one kiv-sim and run in order: window 5 is opened, retitled and closed, and
  // only then is it unknown. Status 1 means that kiv-sim refused the change or could not be
  // reached, and status 2 that the command line itself was wrong. Leaving out ARGS is allowed, and
  // the request then fails only for its missing argument.
  const Case kCases[] = {
      {{"--send", "sim_open_window", R"({"title":"Pad","app_id":"pad"})"},
       {"{\n  \"id\": 5\n}\n", "", 0}},
      {{"--send", "sim_set_title", R"({"id":5,"title":"Pad 2"})"}, {"", "", 0}},
      {{"--socket", socket, "--send", "sim_close_window", R"({ "id" : 5 })"}, {"", "", 0}},
      {{"--send", "sim_close_window", R"({"id":5})"}, {"", "kiv-sim: unknown window 5\n", 1}},
      {{"--send", "sim_unplug_monitor"}, {"", "kiv-sim: missing argument 'name'\n", 1}},
      {{"--send", "get_tree"},
       {"",
        "kiv-sim: invalid request 'get_tree' for --send: expected one of sim_open_window, "
        "sim_close_window, sim_set_title, sim_plug_monitor, sim_unplug_monitor\n"
        "Try 'kiv-sim --help' for more information.\n",
        2}},
      {{"--send", "sim_close_window", "{\"id\":"},
       {"",
        "kiv-sim: invalid ARGS for --send: EOF while parsing a value at line 1 column 6\n"
        "Try 'kiv-sim --help' for more information.\n",
        2}},
      {{"--send", "sim_close_window", "[1]"},
       {"",
        "kiv-sim: invalid ARGS for --send: expected a JSON object\n"
        "Try 'kiv-sim --help' for more information.\n",
        2}},
      {{"--send", "sim_close_window", "{}", "{}"},
       {"", "kiv-sim: unknown option '{}'\nTry 'kiv-sim --help' for more information.\n", 2}},
      {{"--record", "x", "--send", "sim_close_window"},
       {"",
        "kiv-sim: options '--send' and '--record' cannot be combined\n"
        "Try 'kiv-sim --help' for more information.\n",
        2}},
      {{"--socket", dir.path() + "/none.sock", "--send", "sim_close_window", R"({"id":1})"},
       {"",
        "kiv-sim: cannot reach kiv-sim at " + dir.path() +
            "/none.sock (is it running?): No such file or directory (os error 2)\n",
        1}},
  };
  for (const Case& test : kCases) {
    EXPECT_EQ(testing::run(KIV_SIM_PATH, test.args, env), test.outcome) << test.args.back();
  }
  // The fault drops the reply but not the request: revori fails with status 1, yet kiv-sim still
  // carries out the exit and ends with status 0.
  EXPECT_EQ(testing::run(REVORI_PATH, {"exit"}, env).status, 1);  // closed without a reply
  // The record is read only after kiv-sim has ended, so its last line is there.
  EXPECT_EQ(sim.wait(), 0);

  // The record tells the world changes from the clients' requests.
  std::ifstream file(record);
  // Cuts each line from "request" through "time", since the time differs on every run. In this
  // regex syntax a dot does not match a newline, so the greedy match stays within its own line and
  // the other lines are kept.
  const std::string lines = std::regex_replace(
      std::string(std::istreambuf_iterator<char>(file), {}),
      std::regex(R"("request":.*"time":"[^"]*",)"), "");
  // Six lines: the five --send requests that reached kiv-sim, two of them refused, and revori's
  // exit. Command lines rejected with status 2 and the one aimed at none.sock leave no entry. The
  // fault appears only on the exit, whose reply is null because none was sent.
  EXPECT_EQ(lines,
            R"({"fault":null,"reply":"{\"data\":{\"id\":5},\"success\":true}","world_change":true})"
            "\n"
            R"({"fault":null,"reply":"{\"success\":true}","world_change":true})"
            "\n"
            R"({"fault":null,"reply":"{\"success\":true}","world_change":true})"
            "\n"
            R"({"fault":null,"reply":"{\"error\":\"unknown window 5\",\"success\":false}","world_change":true})"
            "\n"
            R"({"fault":null,"reply":"{\"error\":\"missing argument 'name'\",\"success\":false}","world_change":true})"
            "\n"
            R"({"fault":"close","reply":null,"world_change":false})"
            "\n");
}

}  // namespace
}  // namespace revori::sim
