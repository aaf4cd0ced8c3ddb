/*
 * Builds a ModelState from a parsed layout document and stops at the first problem, with a failure
 * tied to the member at fault. A fresh LayoutReader fills one state in a fixed order: the
 * monitors, the workspaces that refer to them, a check of the two against each other, then the
 * tree. Later steps index into what earlier ones stored, so the order matters. Windows go into one
 * table by id, while tiling nodes and floating lists hold just the ids. Focus is settled last,
 * once the windows are in place.
 */
#include "sim/layout_schema.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "sim/layout.h"
#include "sim/path_value.h"

namespace revori::sim {

namespace {

using protocol::Kind;
using protocol::Value;

// Together the two limits keep a rectangle's far edge within 2,000,000 of the origin, so adding a
// position and a size comes nowhere near overflowing std::int64_t.
constexpr std::int64_t kMaxSize = 1'000'000;      // pixels, a rectangle's width or height
constexpr std::int64_t kMaxPosition = 1'000'000;  // pixels, either way from the origin

// Fails with the member's own failure when it is missing or not an object.
Result<Rect> read_rect(const PathValue& object) {
  Result<PathValue> rect = object.member("rect");
  if (!rect.ok()) return rect.error();
  Rect out;
  // One row for each side, so that the four share the same checks; `size` picks the range, since a
  // position may be negative or zero and a size may not.
  struct Side {
    std::string_view key;
    std::int64_t* to;
    bool size;
  };
  for (const Side& side : {Side{"x", &out.x, false}, Side{"y", &out.y, false},
                           Side{"width", &out.width, true}, Side{"height", &out.height, true}}) {
    Result<PathValue> member = rect.value().member(side.key);
    if (!member.ok()) return member.error();
    const Value value = member.value().value();
    // Tested ahead of the range check to give a negative size its own message. A size of 0 passes
    // here and is left to the lower bound of 1 below.
    if (side.size && value.kind() == Kind::kNegative) {
      return member.value().fail("a size cannot be negative: " + protocol::compact_text(value));
    }
    Result<std::int64_t> number =
        side.size ? member.value().integer(1, kMaxSize, "a size")
                  : member.value().integer(-kMaxPosition, kMaxPosition, "a position");
    if (!number.ok()) return number.error();
    *side.to = number.value();
  }
  return out;
}

// A workspace number member that must name one of the ten; fails with the reason otherwise.
Result<int> read_workspace_number(const PathValue& object, std::string_view key) {
  Result<PathValue> member = object.member(key);
  if (!member.ok()) return member.error();
  const Value value = member.value().value();
  // Negative integers pass this test on purpose: -3 is then told that workspace -3 does not exist,
  // while a string or a fraction is told that a number was expected.
  if (value.kind() != Kind::kUnsigned && value.kind() != Kind::kNegative) {
    return member.value().fail("expected a workspace number");
  }
  // The kind is tested first, so as_unsigned is read just for unsigned values. The range is
  // checked at full width, before the cast to int below, so a huge number cannot wrap round into 1
  // to 10.
  if (value.kind() == Kind::kNegative || value.as_unsigned() < 1 ||
      value.as_unsigned() > kWorkspaceCount) {
    return member.value().fail("workspace " + protocol::compact_text(value) +
                               " does not exist: expected 1 to " + std::to_string(kWorkspaceCount));
  }
  return static_cast<int>(value.as_unsigned());
}

// Reads one document into state_ and is then used up, because read moves the state out. The
// methods return at the first failure and leave state_ half filled, which does no harm as read
// then returns the failure in its place.
class LayoutReader {
 public:
  Result<ModelState> read(Value root);

 private:
  Result<void> read_monitors(const PathValue& list);
  Result<void> read_workspaces(const PathValue& list);
  Result<void> check_shown_workspaces(const PathValue& list);
  Result<void> read_tree(const PathValue& tree);
  Result<void> read_workspace_node(const PathValue& node, std::size_t monitor);
  // `depth` counts the splits above `node`, 0 for the top of a workspace's tree. The caller owns
  // the returned subtree and sets its parent.
  Result<std::unique_ptr<Node>> read_tiling(const PathValue& node, int workspace,
                                            std::size_t depth);
  Result<WindowId> read_window(const PathValue& node, int workspace, bool floating);
  void settle_focus();

  std::optional<std::size_t> monitor_named(std::string_view name) const {
    auto found = monitor_index_.find(name);
    if (found == monitor_index_.end()) return std::nullopt;
    return found->second;
  }
  // The monitor that the string member `key` of `node` names.
  Result<std::size_t> monitor_in(const PathValue& node, std::string_view key) const {
    Result<PathValue> member = node.member(key);
    if (!member.ok()) return member.error();
    Result<std::string_view> name = member.value().string();
    if (!name.ok()) return name.error();
    std::optional<std::size_t> monitor = monitor_named(name.value());
    if (!monitor) {
      return member.value().fail("no monitor is named \"" + std::string(name.value()) + "\"");
    }
    return *monitor;
  }
  // Usable once read_monitors has succeeded, since it relies on focused_monitor. The result is a
  // workspace number from 1, so indexing state_.workspaces with it needs 1 taken off.
  int focused_workspace() const { return state_.monitors[state_.focused_monitor].workspace; }

  ModelState state_;
  // Each monitor's place in state_.monitors by its name, which points into the document: a
  // layout may name hundreds of thousands of monitors before it is found wrong, and a search of
  // the list for each would take time growing with the square of their number.
  std::unordered_map<std::string_view, std::size_t> monitor_index_;
  std::vector<bool> in_tree_ = std::vector<bool>(kWorkspaceCount);  // by workspace number - 1
  // 0 while no window has been marked "focused"; read_window refuses 0 as an id, so the two cannot
  // be confused.
  WindowId focused_window_ = 0;
};

Result<ModelState> LayoutReader::read(Value root) {
  PathValue top(root, ".");
  if (root.kind() != Kind::kObject) {
    return top.fail("expected an object with \"monitors\", \"workspaces\" and \"tree\"");
  }
  Result<PathValue> monitors = top.member("monitors");
  if (!monitors.ok()) return monitors.error();
  if (auto read = read_monitors(monitors.value()); !read.ok()) return read.error();
  Result<PathValue> workspaces = top.member("workspaces");
  if (!workspaces.ok()) return workspaces.error();
  if (auto read = read_workspaces(workspaces.value()); !read.ok()) return read.error();
  // Needs both lists: each monitor names the workspace it shows, and each workspace names its
  // monitor, and these can disagree only once both are read.
  if (auto checked = check_shown_workspaces(monitors.value()); !checked.ok()) {
    return checked.error();
  }
  Result<PathValue> tree = top.member("tree");
  if (!tree.ok()) return tree.error();
  if (auto read = read_tree(tree.value()); !read.ok()) return read.error();
  settle_focus();
  // The explicit move is needed because state_ is a member, not a local, and its workspaces own
  // their trees through std::unique_ptr, which cannot be copied.
  return std::move(state_);
}

Result<void> LayoutReader::read_monitors(const PathValue& list) {
  Result<std::size_t> count = list.array();
  if (!count.ok()) return count.error();
  if (count.value() == 0) return list.fail("expected at least one monitor");
  std::optional<std::size_t> focused;
  for (std::size_t i = 0; i < count.value(); ++i) {
    const PathValue entry = list.element(i);
    Result<PathValue> name_member = entry.member("name");
    if (!name_member.ok()) return name_member.error();
    Result<std::string_view> name = name_member.value().string();
    if (!name.ok()) return name.error();
    if (name.value().empty()) return name_member.value().fail("a monitor needs a name");
    // Names must be unique because workspaces and tree nodes refer to monitors by name alone.
    if (monitor_named(name.value())) {
      return name_member.value().fail("a second monitor named \"" + std::string(name.value()) +
                                      "\"");
    }
    Result<Rect> rect = read_rect(entry);
    if (!rect.ok()) return rect.error();
    // Which workspace it shows is checked once the workspaces are known.
    Result<int> shown = read_workspace_number(entry, "workspace");
    if (!shown.ok()) return shown.error();
    Result<PathValue> focused_member = entry.member("focused");
    if (!focused_member.ok()) return focused_member.error();
    Result<bool> is_focused = focused_member.value().boolean();
    if (!is_focused.ok()) return is_focused.error();
    // `focused` holds the index of an earlier entry, already stored in state_.monitors, so the
    // message can look up its name.
    if (is_focused.value() && focused) {
      return focused_member.value().fail("a second focused monitor (" +
                                         state_.monitors[*focused].name + " is focused already)");
    }
    if (is_focused.value()) focused = i;
    // Has to come before the push_back: the size is then the index this monitor is about to get.
    // The key still points into the document, while the state below takes its own copy of the
    // name.
    monitor_index_.emplace(name.value(), state_.monitors.size());
    state_.monitors.push_back({std::string(name.value()), rect.value(), shown.value()});
  }
  if (!focused) return list.fail("no monitor is focused");
  state_.focused_monitor = *focused;
  return {};
}

Result<void> LayoutReader::read_workspaces(const PathValue& list) {
  Result<std::size_t> count = list.array();
  if (!count.ok()) return count.error();
  // Indexed by workspace number - 1 and empty until that workspace is listed. Entries may thus
  // come in any order, and both repeats and omissions show up.
  std::vector<std::optional<std::size_t>> monitor_of(kWorkspaceCount);
  for (std::size_t i = 0; i < count.value(); ++i) {
    const PathValue entry = list.element(i);
    Result<int> number = read_workspace_number(entry, "number");
    if (!number.ok()) return number.error();
    // This also bounds the list: with ten valid numbers, an eleventh entry must repeat one. The
    // find below cannot come back empty, as the number was just read from the same entry.
    if (monitor_of[number.value() - 1]) {
      return entry.find("number")->fail("workspace " + std::to_string(number.value()) +
                                        " is listed twice");
    }
    Result<std::size_t> monitor = monitor_in(entry, "monitor");
    if (!monitor.ok()) return monitor.error();
    monitor_of[number.value() - 1] = monitor.value();
  }
  // Workspaces are stored by number, not in the order of the file, so that number n is at index n
  // - 1 even when the document lists 10 first. The other methods depend on this.
  for (int number = 1; number <= kWorkspaceCount; ++number) {
    if (!monitor_of[number - 1]) {
      return list.fail("workspace " + std::to_string(number) + " is missing");
    }
    state_.workspaces.push_back({number, *monitor_of[number - 1], nullptr, {}, 0});
  }
  return {};
}

// `list` must be the array that read_monitors read, because index i stands for the same monitor in
// both. Two monitors showing one workspace are caught here too: if monitors 0 and 1 both show 3
// and 3 is on monitor 0, then home is 0 and the check fails at i = 1.
Result<void> LayoutReader::check_shown_workspaces(const PathValue& list) {
  for (std::size_t i = 0; i < state_.monitors.size(); ++i) {
    const Monitor& monitor = state_.monitors[i];
    const std::size_t home = state_.workspaces[monitor.workspace - 1].monitor;
    if (home != i) {
      return list.element(i)
          .find("workspace")
          ->fail("workspace " + std::to_string(monitor.workspace) + " is on " +
                 state_.monitors[home].name + ", not on " + monitor.name);
    }
  }
  return {};
}

Result<void> LayoutReader::read_tree(const PathValue& tree) {
  static constexpr std::string_view kRoot[] = {"root"};
  if (auto type = one_of(tree, "type", kRoot); !type.ok()) return type.error();
  Result<PathValue> nodes = tree.member("nodes");
  if (!nodes.ok()) return nodes.error();
  Result<std::size_t> count = nodes.value().array();
  if (!count.ok()) return count.error();
  // Guards against repeats only. A monitor left out of the tree is accepted, and its workspaces
  // keep the empty state that read_workspaces gave them.
  std::vector<bool> seen(state_.monitors.size());
  for (std::size_t i = 0; i < count.value(); ++i) {
    const PathValue node = nodes.value().element(i);
    static constexpr std::string_view kMonitor[] = {"monitor"};
    if (auto type = one_of(node, "type", kMonitor); !type.ok()) return type.error();
    Result<std::size_t> found = monitor_in(node, "name");
    if (!found.ok()) return found.error();
    const std::size_t monitor = found.value();
    if (seen[monitor]) {
      return node.find("name")->fail("monitor " + state_.monitors[monitor].name +
                                     " is in the tree twice");
    }
    seen[monitor] = true;
    Result<PathValue> workspaces = node.member("nodes");
    if (!workspaces.ok()) return workspaces.error();
    Result<std::size_t> workspace_count = workspaces.value().array();
    if (!workspace_count.ok()) return workspace_count.error();
    for (std::size_t j = 0; j < workspace_count.value(); ++j) {
      if (auto read = read_workspace_node(workspaces.value().element(j), monitor); !read.ok()) {
        return read.error();
      }
    }
  }
  return {};
}

Result<void> LayoutReader::read_workspace_node(const PathValue& node, std::size_t monitor) {
  static constexpr std::string_view kWorkspace[] = {"workspace"};
  if (auto type = one_of(node, "type", kWorkspace); !type.ok()) return type.error();
  Result<int> number = read_workspace_number(node, "number");
  if (!number.ok()) return number.error();
  // The reference stays valid throughout, since state_.workspaces gets no new elements after
  // read_workspaces.
  Workspace& workspace = state_.workspaces[number.value() - 1];
  const PathValue number_member = *node.find("number");
  if (workspace.monitor != monitor) {
    return number_member.fail("workspace " + std::to_string(number.value()) + " is on " +
                              state_.monitors[workspace.monitor].name + ", not on " +
                              state_.monitors[monitor].name);
  }
  // Without this check a second node for the same workspace would replace its tiling root and add
  // to its floating list, leaving windows in the table that no tree holds.
  if (in_tree_[number.value() - 1]) {
    return number_member.fail("workspace " + std::to_string(number.value()) +
                              " is in the tree twice");
  }
  in_tree_[number.value() - 1] = true;

  Result<PathValue> tiled = node.member("nodes");
  if (!tiled.ok()) return tiled.error();
  Result<std::size_t> tiled_count = tiled.value().array();
  if (!tiled_count.ok()) return tiled_count.error();
  // An empty array is fine and leaves the root null, which settle_focus takes to mean that nothing
  // is tiled.
  if (tiled_count.value() > 1) {
    return tiled.value().fail("a workspace holds one tiling node at most, not " +
                              std::to_string(tiled_count.value()));
  }
  if (tiled_count.value() == 1) {
    auto root = read_tiling(tiled.value().element(0), number.value(), 0);
    if (!root.ok()) return root.error();
    workspace.root = std::move(root).value();
  }

  Result<PathValue> floating = node.member("floating");
  if (!floating.ok()) return floating.error();
  Result<std::size_t> floating_count = floating.value().array();
  if (!floating_count.ok()) return floating_count.error();
  // Appending keeps the document's order, lowest first, so the back of the list is the topmost
  // window; settle_focus counts on that.
  for (std::size_t i = 0; i < floating_count.value(); ++i) {
    Result<WindowId> id = read_window(floating.value().element(i), number.value(), true);
    if (!id.ok()) return id.error();
    workspace.floating.push_back(id.value());
  }
  return {};
}

Result<std::unique_ptr<Node>> LayoutReader::read_tiling(const PathValue& node, int workspace,
                                                        std::size_t depth) {
  static constexpr std::string_view kTypes[] = {"split", "window"};
  Result<std::size_t> type = one_of(node, "type", kTypes);
  if (!type.ok()) return type.error();
  auto out = std::make_unique<Node>();
  // A window returns before the depth check, so it may sit under 32 nested splits.
  if (type.value() == 1) {
    Result<WindowId> id = read_window(node, workspace, false);
    if (!id.ok()) return id.error();
    out->window = id.value();
    return out;
  }
  // The top split has depth 0, so 32 nested splits have depths 0 to 31 and a 33rd is refused. This
  // bounds the recursion as well.
  if (depth == kMaxLayoutDepth) {
    return node.fail("splits nest more than " + std::to_string(kMaxLayoutDepth) + " deep");
  }
  static constexpr std::string_view kOrientations[] = {"horizontal", "vertical"};
  Result<std::size_t> orientation = one_of(node, "orientation", kOrientations);
  if (!orientation.ok()) return orientation.error();
  out->orientation = orientation.value() == 0 ? Orientation::kHorizontal : Orientation::kVertical;
  Result<PathValue> ratio = node.member("ratio");
  if (!ratio.ok()) return ratio.error();
  const Value ratio_value = ratio.value().value();
  // Integers are let through although none fits the range, so that a ratio of 1 is told the
  // allowed range, not that a number was expected.
  if (ratio_value.kind() != Kind::kDouble && ratio_value.kind() != Kind::kUnsigned &&
      ratio_value.kind() != Kind::kNegative) {
    return ratio.value().fail("expected a number");
  }
  const double share = ratio_value.kind() == Kind::kDouble
                           ? ratio_value.as_double()
                           : (ratio_value.kind() == Kind::kUnsigned
                                  ? static_cast<double>(ratio_value.as_unsigned())
                                  : static_cast<double>(ratio_value.as_negative()));
  // Being negated, the test would turn away NaN as well. It looks at the ratio before rounding:
  // 0.09999 is refused although it would round to 0.1, while 0.33337 passes and becomes 0.3334.
  if (!(share >= kMinRatio && share <= kMaxRatio)) {
    return ratio.value().fail("a ratio must be from 0.1 to 0.9, not " +
                              protocol::compact_text(ratio_value));
  }
  // Kept to four decimal places, as every ratio of the model.
  out->ratio = std::round(share * 10000.0) / 10000.0;
  Result<PathValue> children = node.member("nodes");
  if (!children.ok()) return children.error();
  Result<std::size_t> count = children.value().array();
  if (!count.ok()) return count.error();
  if (count.value() != 2) {
    return children.value().fail("a split holds two nodes, not " + std::to_string(count.value()));
  }
  for (std::size_t i = 0; i < 2; ++i) {
    auto child = read_tiling(children.value().element(i), workspace, depth + 1);
    if (!child.ok()) return child.error();
    // The parent is a plain pointer to the node, not to the std::unique_ptr, so it stays right
    // when `out` is moved to the caller. If a later child fails, `out` frees what has been built.
    child.value()->parent = out.get();
    (i == 0 ? out->first : out->second) = std::move(child).value();
  }
  return out;
}

Result<WindowId> LayoutReader::read_window(const PathValue& node, int workspace, bool floating) {
  static constexpr std::string_view kWindow[] = {"window"};
  // read_tiling has already checked the type of a tiled window, but entries under "floating" come
  // here unchecked.
  if (auto type = one_of(node, "type", kWindow); !type.ok()) return type.error();
  // The limit covers tiled and floating windows of all workspaces together. It is tested before
  // adding, so the 100th window is accepted and the 101st refused.
  if (state_.windows.size() == kMaxLayoutWindows) {
    return node.fail("more than " + std::to_string(kMaxLayoutWindows) + " windows");
  }
  Result<PathValue> id_member = node.member("id");
  if (!id_member.ok()) return id_member.error();
  const Value id_value = id_member.value().value();
  if (id_value.kind() != Kind::kUnsigned || id_value.as_unsigned() == 0) {
    return id_member.value().fail("expected a window id, an integer of at least 1");
  }
  const WindowId id = id_value.as_unsigned();
  // Ids are unique across the whole layout, not per workspace, since trees and floating lists
  // refer to windows by id alone.
  if (state_.windows.contains(id)) {
    return id_member.value().fail("a second window with id " + std::to_string(id));
  }
  Window window{id, "", "", workspace, floating, {}};
  for (auto [key, to] : {std::pair{"title", &window.title}, std::pair{"app_id", &window.app_id}}) {
    Result<PathValue> member = node.member(key);
    if (!member.ok()) return member.error();
    Result<std::string_view> text = member.value().string();
    if (!text.ok()) return text.error();
    *to = std::string(text.value());
  }
  // The flag may be absent, in which case the place in the tree decides; when present it can only
  // confirm that place.
  if (std::optional<PathValue> flag = node.find("floating")) {
    Result<bool> value = flag->boolean();
    if (!value.ok()) return value.error();
    if (value.value() != floating) {
      return flag->fail(floating ? "a window under \"floating\" must be floating"
                                 : "a window in the tiling tree cannot be floating");
    }
  }
  // A tiled window's "rect" is not looked at, so it may be missing or malformed without failing
  // the layout.
  if (floating) {
    Result<Rect> rect = read_rect(node);
    if (!rect.ok()) return rect.error();
    window.floating_rect = rect.value();
  }
  if (std::optional<PathValue> flag = node.find("focused")) {
    Result<bool> value = flag->boolean();
    if (!value.ok()) return value.error();
    if (value.value() && focused_window_ != 0) {
      return flag->fail("a second focused window (window " + std::to_string(focused_window_) +
                        " is focused already)");
    }
    // The focused workspace is already fixed by the monitors, so a window cannot move the focus to
    // another one. A "focused" of false passes anywhere.
    if (value.value() && workspace != focused_workspace()) {
      return flag->fail("the focused window must be on the focused workspace " +
                        std::to_string(focused_workspace()) + ", not on " +
                        std::to_string(workspace));
    }
    if (value.value()) focused_window_ = id;
  }
  // Comes last, so that a window is in the table only after all its members have passed.
  state_.windows.emplace(id, std::move(window));
  return id;
}

void LayoutReader::settle_focus() {
  // Gives each workspace its default first: the first leaf of its tiling tree, else the topmost
  // floating window, else 0 when it holds none.
  for (Workspace& workspace : state_.workspaces) {
    workspace.focused = 0;
    if (workspace.root != nullptr) {
      workspace.focused = first_leaf(workspace.root.get())->window;
    } else if (!workspace.floating.empty()) {
      workspace.focused = workspace.floating.back();
    }
  }
  // Overrides the default for the focused workspace alone. read_window has made sure that the
  // marked window is on it, so the id stored here belongs to that workspace.
  if (focused_window_ != 0) state_.workspaces[focused_workspace() - 1].focused = focused_window_;
}

}  // namespace

// A new reader for each call, so nothing carries over. The document must outlive the call, because
// the reader's name index points into it; the returned state has its own copies of names, titles
// and app ids.
Result<ModelState> read_layout_state(Value root) { return LayoutReader().read(root); }

}  // namespace revori::sim
