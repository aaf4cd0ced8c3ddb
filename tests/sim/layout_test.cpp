// --layout: a model read from the data of kiv-sim's own replies gives the same replies back, a
// file written by hand needs only the facts, and each kind of bad file is named with its place.
#include "sim/layout.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "fixture.h"
#include "protocol/protocol.h"
#include "sim/request.h"

namespace revori::sim {
namespace {

using testing::Outcome;
using testing::Sim;
using testing::TempDir;

// The queries of revori's command table, every row of kind kQuery: each answers alike from a
// model and from its layout, so a new query whose data a layout does not carry fails here.
std::vector<std::string_view> queries() {
  std::vector<std::string_view> names;
  for (const cli::SubcommandDef& subcommand : cli::build_cli().subcommands) {
    if (subcommand.kind == cli::SubcommandKind::kQuery) names.push_back(subcommand.name);
  }
  EXPECT_FALSE(names.empty()) << "the command table has no query";
  return names;
}

std::string query(Model& model, std::string_view command) {
  return handle_request(model, R"({"command":")" + std::string(command) + R"("})").text;
}

std::string data_text(Model& model, std::string_view command) {
  auto parsed = protocol::parse(query(model, command));
  return protocol::compact_text(*parsed.value().root().find("data"));
}

// The layout of `model` as the documented jq one-liner makes it, without the indentation.
std::string layout_of(Model& model) {
  return R"({"monitors":)" + data_text(model, "get_monitors") + R"(,"workspaces":)" +
         data_text(model, "get_workspaces") + R"(,"tree":)" + data_text(model, "get_tree") + "}";
}

// Gathers all the windows on workspace 1 and floats every seventh, as a large test state.
void gather_and_float(Model& model) {
  ASSERT_TRUE(model.focus_monitor("next").ok());
  while (model.focused_window() != nullptr) ASSERT_TRUE(model.move_to_workspace(1).ok());
  ASSERT_TRUE(model.focus_monitor("prev").ok());
  for (int i = 0; i < 100; ++i) {
    ASSERT_TRUE(model.focus(i % 2 == 0 ? Direction::kRight : Direction::kDown).ok());
    if (i % 7 == 0) {
      ASSERT_TRUE(model.toggle_floating().ok());
    }
  }
}

TEST(SimLayout, ItsOwnRepliesStartAnotherInTheSameState) {
  struct Case {
    std::string name;
    std::size_t windows;
    std::vector<std::string_view> requests;
    bool gather = false;
  };
  const Case kCases[] = {
      {"at start", 4, {}},
      {"no windows, the second monitor focused", 0, {R"({"command":"focus_monitor","args":{"target":"next"}})"}},
      {"moved, resized, floating, on shown workspaces elsewhere",
       7,
       {R"({"command":"swap","args":{"direction":"right"}})",
        R"({"command":"resize","args":{"direction":"down","amount":0.15}})",
        R"({"command":"move_to_workspace","args":{"number":4}})",
        R"({"command":"focus_monitor","args":{"target":"next"}})",
        R"({"command":"toggle_floating"})",
        R"({"command":"workspace","args":{"number":8}})",
        R"({"command":"focus_monitor","args":{"target":"prev"}})",
        R"({"command":"workspace","args":{"number":4}})"}},
      {"a hundred windows on one workspace", 100, {}, true},
  };
  for (const Case& test : kCases) {
    SCOPED_TRACE(test.name);
    Model original(test.windows);
    for (std::string_view request : test.requests) {
      ASSERT_EQ(handle_request(original, request).text, R"({"success":true})") << request;
    }
    if (test.gather) gather_and_float(original);
    Result<Model> restored = read_layout(layout_of(original));
    ASSERT_TRUE(restored.ok()) << restored.message();
    for (std::string_view name : queries()) {
      const std::string command = protocol::wire_name(name);
      EXPECT_EQ(query(restored.value(), command), query(original, command)) << command;
    }
  }
}

// The example shipped for script writers is kiv-sim's own output: each part reads back as is.
TEST(SimLayout, TheExampleFileIsWhatKivSimAnswers) {
  std::ifstream file(EXAMPLES_DIR "/layout.json", std::ios::binary);
  ASSERT_TRUE(file) << EXAMPLES_DIR "/layout.json";
  const std::string text((std::istreambuf_iterator<char>(file)), {});
  Result<Model> model = read_layout(text);
  ASSERT_TRUE(model.ok()) << model.message();
  protocol::Document example = std::move(protocol::parse(text)).value();
  const std::pair<std::string_view, std::string_view> kParts[] = {
      {"monitors", "get_monitors"}, {"workspaces", "get_workspaces"}, {"tree", "get_tree"}};
  for (auto [part, command] : kParts) {
    protocol::Document reply = std::move(protocol::parse(query(model.value(), command))).value();
    EXPECT_TRUE(*example.root().find(part) == *reply.root().find("data")) << part;
  }
}

using Change = std::pair<std::string_view, std::string_view>;

// `text` with each change's text, which must be found exactly once, replaced.
std::string changed(std::string_view text, const std::vector<Change>& changes) {
  std::string out(text);
  for (auto [from, to] : changes) {
    const std::size_t at = out.find(from);
    if (at == std::string::npos || out.find(from, at + 1) != std::string::npos) {
      ADD_FAILURE() << "not found exactly once: " << from;
      continue;
    }
    std::string result(out, 0, at);
    result += to;
    result.append(out, at + from.size());
    out = std::move(result);
  }
  return out;
}

// A file written by hand: only the facts, the members that repeat them left out.
constexpr std::string_view kHandWritten = R"({"monitors": [
  {"name": "DP-1", "rect": {"x": 0, "y": 0, "width": 2560, "height": 1440},
   "workspace": 1, "focused": true},
  {"name": "HDMI-A-1", "rect": {"x": 2560, "y": 0, "width": 1920, "height": 1080},
   "workspace": 6, "focused": false}],
 "workspaces": [
  {"number": 1, "monitor": "DP-1"}, {"number": 2, "monitor": "DP-1"},
  {"number": 3, "monitor": "DP-1"}, {"number": 4, "monitor": "DP-1"},
  {"number": 5, "monitor": "DP-1"}, {"number": 6, "monitor": "HDMI-A-1"},
  {"number": 7, "monitor": "HDMI-A-1"}, {"number": 8, "monitor": "HDMI-A-1"},
  {"number": 9, "monitor": "HDMI-A-1"}, {"number": 10, "monitor": "HDMI-A-1"}],
 "tree": {"type": "root", "nodes": [
  {"type": "monitor", "name": "DP-1", "nodes": [
   {"type": "workspace", "number": 1, "nodes": [
     {"type": "split", "orientation": "horizontal", "ratio": 0.5, "nodes": [
       {"type": "window", "id": 1, "title": "Terminal", "app_id": "terminal", "focused": true},
       {"type": "window", "id": 2, "title": "Editor", "app_id": "editor"}]}],
    "floating": [
     {"type": "window", "id": 3, "title": "Chat", "app_id": "chat",
      "rect": {"x": 640, "y": 360, "width": 1280, "height": 720}}]}]},
  {"type": "monitor", "name": "HDMI-A-1", "nodes": [
   {"type": "workspace", "number": 6, "floating": [], "nodes": [
     {"type": "window", "id": 4, "title": "Mail", "app_id": "mail"}]}]}]}}
)";

TEST(SimLayout, AHandWrittenFileNeedsOnlyTheFacts) {
  Result<Model> model = read_layout(kHandWritten);
  ASSERT_TRUE(model.ok()) << model.message();
  EXPECT_EQ(model.value().sketch(), "DP-1:1* HDMI-A-1:6 | 1:H0.5(1* 2) ~3 | 6:4*");
  // Without a focused window, each workspace focuses its first tiled window, else its topmost
  // floating one.
  const std::string unfocused =
      changed(kHandWritten, {{R"("terminal", "focused": true})", R"("terminal"})"},
                             {R"("id": 1, )", R"("id": 5, )"},
                             {R"("id": 4, )", R"("id": 1, )"}});
  Result<Model> again = read_layout(unfocused);
  ASSERT_TRUE(again.ok()) << again.message();
  EXPECT_EQ(again.value().sketch(), "DP-1:1* HDMI-A-1:6 | 1:H0.5(5* 2) ~3 | 6:1*");
}

// Each bad file is the hand-written one with one change, and gets one message naming the place.
TEST(SimLayout, BadFilesNameThePlace) {
  struct Case {
    std::string_view name;
    std::vector<Change> changes;  // to the hand-written layout
    std::string_view message;
  };
  const Case kCases[] = {
      // Not JSON, or not UTF-8: the line and column, or the line.
      {"not JSON", {{R"("workspaces": [)", R"("workspaces" [)"}},
       "expected `:` at line 6 column 15"},
      {"cut short", {{R"("app_id": "mail"}]}]}]}})", R"("app_id": "mail"}]}]}])"}},
       "EOF while parsing an object at line 24 column 0"},
      {"not UTF-8", {{R"("Editor")", "\"Edit\xff\""}}, "not valid UTF-8 on line 17"},
      // The shape.
      {"no monitors", {{R"("monitors")", R"("screens")"}}, R"(.: "monitors" is missing)"},
      {"monitors not a list", {{R"("monitors": [)", R"("monitors": {}, "screens": [)"}},
       ".monitors: expected an array"},
      {"a name that is not text", {{R"("name": "DP-1", "rect")", R"("name": 1, "rect")"}},
       ".monitors[0].name: expected a string"},
      {"no title", {{R"("title": "Mail", )", ""}},
       R"(.tree.nodes[1].nodes[0].nodes[0]: "title" is missing)"},
      {"a floating window without its place",
       {{R"(,
      "rect": {"x": 640, "y": 360, "width": 1280, "height": 720}})",
         "}"}},
       R"(.tree.nodes[0].nodes[0].floating[0]: "rect" is missing)"},
      {"a tree node of another kind", {{R"("type": "split")", R"("type": "monitor")"}},
       R"(.tree.nodes[0].nodes[0].nodes[0].type: expected "split" or "window", not "monitor")"},
      {"a split of three",
       {{R"("app_id": "editor"})",
         R"("app_id": "editor"}, {"type": "window", "id": 9, "title": "", "app_id": ""})"}},
       ".tree.nodes[0].nodes[0].nodes[0].nodes: a split holds two nodes, not 3"},
      {"two tiling trees on a workspace",
       {{R"("floating": [], "nodes": [)",
         R"("floating": [], "nodes": [{"type": "window", "id": 9, "title": "", "app_id": ""},)"}},
       ".tree.nodes[1].nodes[0].nodes: a workspace holds one tiling node at most, not 2"},
      // Impossible values.
      {"a negative size", {{R"("width": 1920)", R"("width": -1920)"}},
       ".monitors[1].rect.width: a size cannot be negative: -1920"},
      {"an empty floating window", {{R"("width": 1280)", R"("width": 0)"}},
       ".tree.nodes[0].nodes[0].floating[0].rect.width: expected a size from 1 to 1000000, not "
       "0"},
      {"a fractional size", {{R"("height": 1440)", R"("height": 1440.5)"}},
       ".monitors[0].rect.height: expected an integer"},
      {"a position beyond reach", {{R"("x": 2560)", R"("x": 25600000)"}},
       ".monitors[1].rect.x: expected a position from -1000000 to 1000000, not 25600000"},
      {"two focused monitors",
       {{R"("workspace": 6, "focused": false)", R"("workspace": 6, "focused": true)"}},
       ".monitors[1].focused: a second focused monitor (DP-1 is focused already)"},
      {"no focused monitor",
       {{R"("workspace": 1, "focused": true)", R"("workspace": 1, "focused": false)"}},
       ".monitors: no monitor is focused"},
      {"two monitors of one name", {{R"("name": "HDMI-A-1", "rect")", R"("name": "DP-1", "rect")"}},
       R"(.monitors[1].name: a second monitor named "DP-1")"},
      {"a monitor showing another's workspace",
       {{R"("workspace": 6, "focused")", R"("workspace": 2, "focused")"}},
       ".monitors[1].workspace: workspace 2 is on DP-1, not on HDMI-A-1"},
      {"workspace 11", {{R"({"number": 10,)", R"({"number": 11,)"}},
       ".workspaces[9].number: workspace 11 does not exist: expected 1 to 10"},
      {"a workspace twice", {{R"({"number": 10,)", R"({"number": 9,)"}},
       ".workspaces[9].number: workspace 9 is listed twice"},
      {"a workspace missing", {{R"(, {"number": 10, "monitor": "HDMI-A-1"})", ""}},
       ".workspaces: workspace 10 is missing"},
      {"a workspace on no monitor",
       {{R"({"number": 7, "monitor": "HDMI-A-1"})", R"({"number": 7, "monitor": "eDP-1"})"}},
       R"(.workspaces[6].monitor: no monitor is named "eDP-1")"},
      {"windows on a workspace that does not exist",
       {{R"("type": "workspace", "number": 6)", R"("type": "workspace", "number": 11)"}},
       ".tree.nodes[1].nodes[0].number: workspace 11 does not exist: expected 1 to 10"},
      {"windows on a workspace of another monitor",
       {{R"("type": "workspace", "number": 6)", R"("type": "workspace", "number": 3)"}},
       ".tree.nodes[1].nodes[0].number: workspace 3 is on DP-1, not on HDMI-A-1"},
      {"windows on a monitor that does not exist",
       {{R"("type": "monitor", "name": "HDMI-A-1")", R"("type": "monitor", "name": "eDP-1")"}},
       R"(.tree.nodes[1].name: no monitor is named "eDP-1")"},
      {"two focused windows", {{R"("app_id": "mail"})", R"("app_id": "mail", "focused": true})"}},
       ".tree.nodes[1].nodes[0].nodes[0].focused: a second focused window (window 1 is focused "
       "already)"},
      {"the focused window on a workspace not shown",
       {{R"("terminal", "focused": true})", R"("terminal"})"},
        {R"("app_id": "mail"})", R"("app_id": "mail", "focused": true})"}},
       ".tree.nodes[1].nodes[0].nodes[0].focused: the focused window must be on the focused "
       "workspace 1, not on 6"},
      {"two windows of one id", {{R"("id": 4)", R"("id": 2)"}},
       ".tree.nodes[1].nodes[0].nodes[0].id: a second window with id 2"},
      {"window 0", {{R"("id": 4)", R"("id": 0)"}},
       ".tree.nodes[1].nodes[0].nodes[0].id: expected a window id, an integer of at least 1"},
      {"a ratio beyond the limits", {{R"("ratio": 0.5)", R"("ratio": 0.95)"}},
       ".tree.nodes[0].nodes[0].nodes[0].ratio: a ratio must be from 0.1 to 0.9, not 0.95"},
      {"a slanted split", {{R"("horizontal")", R"("diagonal")"}},
       R"(.tree.nodes[0].nodes[0].nodes[0].orientation: expected "horizontal" or "vertical", not "diagonal")"},
      {"a floating window that says otherwise",
       {{R"("app_id": "chat",)", R"("app_id": "chat", "floating": false,)"}},
       R"(.tree.nodes[0].nodes[0].floating[0].floating: a window under "floating" must be floating)"},
      {"a tiled window that says otherwise",
       {{R"("app_id": "mail")", R"("app_id": "mail", "floating": true)"}},
       ".tree.nodes[1].nodes[0].nodes[0].floating: a window in the tiling tree cannot be "
       "floating"},
  };
  for (const Case& test : kCases) {
    Result<Model> model = read_layout(changed(kHandWritten, test.changes));
    ASSERT_FALSE(model.ok()) << test.name;
    EXPECT_EQ(model.message(), test.message) << test.name;
  }
}

std::string window_node(int id) {
  return R"({"type": "window", "id": )" + std::to_string(id) + R"(, "title": "", "app_id": ""})";
}

// The hand-written layout with window 2 inside `splits` splits nested one in the other.
std::string nested(int splits) {
  std::string chain;
  for (int i = 0; i < splits; ++i) {
    chain += R"({"type": "split", "orientation": "vertical", "ratio": 0.5, "nodes": [)" +
             window_node(100 + i) + ", ";
  }
  chain += R"({"type": "window", "id": 2, "title": "Editor", "app_id": "editor"})";
  for (int i = 0; i < splits; ++i) chain += "]}";
  return changed(kHandWritten,
                 {{R"({"type": "window", "id": 2, "title": "Editor", "app_id": "editor"})",
                   chain}});
}

// The hand-written layout with `extra` more floating windows on workspace 1, below window 3.
std::string crowded(int extra) {
  std::string windows;
  for (int i = 0; i < extra; ++i) {
    windows += R"({"type": "window", "id": )" + std::to_string(100 + i) +
               R"(, "title": "", "app_id": "", "rect": {"x": 0, "y": 0, "width": 9, "height": 9}}, )";
  }
  return changed(kHandWritten, {{R"({"type": "window", "id": 3,)",
                                 windows + R"({"type": "window", "id": 3,)"}});
}

// The limits that keep every tree revori's to read: the reader's nesting, 32 nested splits and
// 100 windows.
TEST(SimLayout, LimitsOfSize) {
  std::string deepest_path = ".tree.nodes[0].nodes[0].nodes[0]";
  for (int i = 0; i < 32; ++i) deepest_path += ".nodes[1]";
  struct Case {
    std::string name;
    std::string text;
    std::string message;  // empty: read
  };
  const Case kCases[] = {
      {"nested too deep for JSON", std::string(128, '[') + std::string(128, ']'),
       "recursion limit exceeded at line 1 column 128"},
      {"splits 32 deep", nested(31), ""},
      {"splits 33 deep", nested(32), deepest_path + ": splits nest more than 32 deep"},
      {"100 windows", crowded(96), ""},
      {"101 windows", crowded(97), ".tree.nodes[1].nodes[0].nodes[0]: more than 100 windows"},
  };
  for (const Case& test : kCases) {
    Result<Model> model = read_layout(test.text);
    EXPECT_EQ(model.ok() ? "" : model.message(), test.message) << test.name;
  }
}

// 200,000 monitors (22 MB, within the 64 MiB a file may hold), the last one repeating the
// first's name, so that the layout is found wrong only once every monitor has been read.
constexpr int kHugeMonitorCount = 200'000;
std::string huge_list_of_monitors() {
  std::string text = R"({"monitors": [)";
  for (int i = 0; i < kHugeMonitorCount; ++i) {
    text += R"({"name": "M)" + std::to_string(i + 1 < kHugeMonitorCount ? i : 0) +
            R"(", "rect": {"x": 0, "y": 0, "width": 1920, "height": 1080}, "workspace": 1, )"
            R"("focused": )" +
            (i == 0 ? "true}" : "false}") + (i + 1 < kHugeMonitorCount ? ", " : "");
  }
  text += R"(], "workspaces": [], "tree": {"type": "root", "nodes": []}})";
  return text;
}
constexpr std::string_view kHugeListProblem =
    ".monitors[199999].name: a second monitor named \"M0\"";

// A monitor is found by its name in time that does not grow with their number: the huge list is
// read to its end at once, where a search of the list for each name would take minutes.
TEST(SimLayout, AHugeListOfMonitorsIsReadInOnePass) {
  Result<Model> model = read_layout(huge_list_of_monitors());
  ASSERT_FALSE(model.ok());
  EXPECT_EQ(model.message(), kHugeListProblem);
}

std::string directory_of(const std::string& path) { return path.substr(0, path.rfind('/')); }

// What the documents show, run as a script: save one kiv-sim's state with the jq one-liner and
// start another from it, which then answers every query of the command table as the first did.
TEST(SimLayout, TheDocumentedRoundTripThroughRevori) {
  if (testing::run("/bin/sh", {"-c", "command -v jq"}).status != 0) {
    GTEST_SKIP() << "jq is not installed";
  }
  TempDir dir;
  const std::string script = R"(set -eu
    export XDG_RUNTIME_DIR=$DIR
    kiv-sim --detach --windows 7 >/dev/null 2>&1
    revori swap right
    revori resize down 0.15
    revori focus-monitor next
    revori toggle-floating
    revori workspace 8
    revori focus-monitor prev
    { revori get-monitors; revori get-workspaces; revori get-tree; } |
        jq -s '{monitors: .[0], workspaces: .[1], tree: .[2]}' >"$DIR/layout.json"
    for query in $QUERIES; do
      revori $query >"$DIR/$query"
    done
    revori exit
    kiv-sim --detach --layout "$DIR/layout.json" >/dev/null 2>&1
    for query in $QUERIES; do
      revori $query | cmp - "$DIR/$query" && echo "same $query"
    done
    revori exit)";
  std::string names;
  std::string same;
  for (std::string_view name : queries()) {
    names += std::string(name) + " ";
    same += "same " + std::string(name) + "\n";
  }
  const std::string path = directory_of(KIV_SIM_PATH) + ":" + directory_of(REVORI_PATH) + ":" +
                           testing::run("/bin/sh", {"-c", "printf %s \"$PATH\""}).out;
  EXPECT_EQ(testing::run("/bin/bash", {"-c", script},
                         {"DIR=" + dir.path(), "PATH=" + path, "QUERIES=" + names}),
            (Outcome{same, "", 0}));
}

TEST(SimLayout, KivSimStartsFromTheExample) {
  TempDir dir;
  Sim sim(dir.path(), dir.path() + "/kiv.sock", {"--layout", EXAMPLES_DIR "/layout.json"});
  ASSERT_TRUE(sim.ready());
  std::ifstream file(EXAMPLES_DIR "/layout.json", std::ios::binary);
  Result<Model> mirror = read_layout(std::string(std::istreambuf_iterator<char>(file), {}));
  ASSERT_TRUE(mirror.ok());
  for (std::string_view name : queries()) {
    EXPECT_EQ(testing::run(REVORI_PATH, {std::string(name)}, {"XDG_RUNTIME_DIR=" + dir.path()}),
              testing::printed(query(mirror.value(), protocol::wire_name(name))))
        << name;
  }
}

// A layout that cannot be used ends kiv-sim with one line naming the file and the place, and
// status 2, before it makes its socket or opens its record.
TEST(SimLayout, ABadFileStopsKivSimBeforeAnythingStarts) {
  TempDir dir;
  const std::string socket = dir.path() + "/kiv.sock";
  const std::string record = dir.path() + "/record.jsonl";
  struct Case {
    std::string name;
    std::optional<std::string> content;  // nothing: no such file
    std::string error;                   // after "kiv-sim: " and before the line feed
  };
  const std::string file = dir.path() + "/layout.json";
  std::vector<Case> cases = {
      {"missing", std::nullopt, "cannot read layout " + file + ": No such file or directory"},
      {"not JSON", "{\"monitors\": [\n  {\"name\": DP-1}]}\n",
       "bad layout " + file + ": expected value at line 2 column 12"},
      {"an impossible value",
       changed(kHandWritten,
               {{R"("type": "workspace", "number": 6)", R"("type": "workspace", "number": 11)"}}),
       "bad layout " + file +
           ": .tree.nodes[1].nodes[0].number: workspace 11 does not exist: expected 1 to 10"},
  };
  for (const Case& test : cases) {
    std::filesystem::remove(file);
    if (test.content) std::ofstream(file, std::ios::binary) << *test.content;
    EXPECT_EQ(testing::run(KIV_SIM_PATH,
                           {"--socket", socket, "--record", record, "--layout", file}),
              (Outcome{"", "kiv-sim: " + test.error + "\n", 2}))
        << test.name;
  }
  // A directory, and a file its user may not read (root reads any).
  EXPECT_EQ(testing::run(KIV_SIM_PATH, {"--socket", socket, "--layout", dir.path()}),
            (Outcome{"", "kiv-sim: cannot read layout " + dir.path() + ": Is a directory\n", 2}));
  if (::geteuid() != 0) {
    std::ofstream(file) << kHandWritten;
    ::chmod(file.c_str(), 0);
    EXPECT_EQ(testing::run(KIV_SIM_PATH, {"--socket", socket, "--layout", file}),
              (Outcome{"", "kiv-sim: cannot read layout " + file + ": Permission denied\n", 2}));
  }
  EXPECT_NE(::access(socket.c_str(), F_OK), 0);
  EXPECT_NE(::access(record.c_str(), F_OK), 0);
}

// Running out of memory in any step of loading a layout ends kiv-sim with one line and status
// 2, as a file that cannot be read does, never with an abort. kiv-sim runs under an
// address-space limit (prlimit --as); without one, it reads the huge list to its last monitor.
TEST(SimLayout, RunningOutOfMemoryWhileLoadingStopsKivSimWithItsMessage) {
#ifdef REVORI_SANITIZED
  GTEST_SKIP() << "the sanitizers' shadow memory needs more address space than the limit leaves";
#endif
  if (testing::kEmulated) {
    GTEST_SKIP() << "the emulator's guest space needs more than the limit leaves";
  }
  constexpr const char* kPrlimit = "/usr/bin/prlimit";
  if (::access(kPrlimit, X_OK) != 0) GTEST_SKIP() << "needs " << kPrlimit;
  TempDir dir;
  const std::string file = dir.path() + "/layout.json";
  std::ofstream(file, std::ios::binary) << huge_list_of_monitors();
  const std::string out_of_memory =
      "kiv-sim: cannot read layout " + file + ": Cannot allocate memory\n";
  struct Case {
    std::string_view step;
    long limit_mib;  // 0: none
    std::string err;
  };
  // Each limit lies well inside the range where that step, and no earlier one, runs out, found
  // by trying limits 4 MiB apart on a release build, the step named by the backtrace of
  // `gdb -batch -ex 'set exec-wrapper prlimit --as=BYTES' -ex 'catch throw' -ex run -ex bt
  // --args kiv-sim --layout FILE`: reading the file runs out below 56 MiB, the reader below 84,
  // making the model state below 120.
  const Case cases[] = {
      {"reading the file", 28, out_of_memory},
      {"parsing", 68, out_of_memory},
      {"making the model state", 100, out_of_memory},
      {"enough memory", 0,
       "kiv-sim: bad layout " + file + ": " + std::string(kHugeListProblem) + "\n"},
  };
  for (const Case& test : cases) {
    revori::testing::Launch launch = revori::testing::command(
        KIV_SIM_PATH, {"--socket", dir.path() + "/kiv.sock", "--layout", file});
    if (test.limit_mib > 0) {
      launch.runner = {kPrlimit, "--as=" + std::to_string(test.limit_mib << 20)};
    }
    EXPECT_EQ(testing::run(launch), (Outcome{"", test.err, 2})) << test.step;
  }
}

}  // namespace
}  // namespace revori::sim
