/*
 * Keeps an in-memory window manager: monitors, the workspaces tied to them, and for each workspace
 * a tree of tiled windows and a list of floating ones. A window's place is held twice, as the
 * workspace number in its windows_ entry and as its id in that workspace's tree or list, so both
 * must change together. Commands act on the window that the current workspace names as its focus,
 * 0 meaning none. Closing and moving take a window out with detach, which also picks the next
 * focus; opening and moving put it in with attach. A command that fails returns before it has
 * changed anything.
 */
#include "sim/model.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

namespace revori::sim {

namespace {

struct Application {
  std::string_view app_id;
  std::string_view title;
};

// The windows a fresh model opens, in turn; the title of a repeat carries its window id.
constexpr std::array<Application, 6> kApplications = {{
    {"terminal", "Terminal"},
    {"browser", "kiv — Web Browser"},
    {"editor", "notes.txt - Editor"},
    {"mail", "Inbox - Mail"},
    {"music", "Music Player"},
    {"chat", "Chat"},
}};

constexpr int kWorkspacesPerMonitor = 5;

double clamp_ratio(double ratio) {
  ratio = std::clamp(ratio, kMinRatio, kMaxRatio);
  return std::round(ratio * 10000.0) / 10000.0;
}

}  // namespace

std::string workspace_out_of_range(std::string_view number) {
  return "invalid workspace " + std::string(number) + ": expected a number from 1 to 10";
}

Model::Model(std::size_t window_count) {
  monitors_.push_back({"DP-1", {0, 0, 2560, 1440}, 1});
  monitors_.push_back({"HDMI-A-1", {2560, 0, 1920, 1080}, 1 + kWorkspacesPerMonitor});
  for (int number = 1; number <= kWorkspaceCount; ++number) {
    // Integer division ties each workspace to its monitor for good: workspace 5 gives 4 / 5 = 0,
    // the first monitor, and 6 gives 5 / 5 = 1, the second.
    workspaces_.push_back(
        {number, static_cast<std::size_t>((number - 1) / kWorkspacesPerMonitor), nullptr, {}, 0});
  }
  // A third of the windows, rounded down, go to workspace 6 on the second monitor: of 7 windows, 5
  // open on workspace 1 and 2 on workspace 6.
  std::size_t on_first = window_count - window_count / 3;
  for (std::size_t i = 0; i < window_count; ++i) add_window(i < on_first ? 1 : 6);
  // Each add_window left the focus on the newest window; this moves it to the first leaf of the
  // tree.
  for (Workspace& workspace : workspaces_) {
    if (workspace.root != nullptr) workspace.focused = first_leaf(workspace.root.get())->window;
  }
}

// The next id is read from windows_, not from state.windows, which has been moved from by then. It
// is one above the highest id in use, so with windows 3 and 12 the next is 13.
Model::Model(ModelState state)
    : monitors_(std::move(state.monitors)),
      workspaces_(std::move(state.workspaces)),
      windows_(std::move(state.windows)),
      focused_monitor_(state.focused_monitor),
      next_id_(windows_.empty() ? 1 : windows_.rbegin()->first + 1) {}

WindowId Model::add_window(int number) {
  WindowId id = next_id_++;
  // Id 7 gives (7 - 1) % 6 = 0, the first application again, and being above 6 it gets the title
  // "Terminal (7)".
  const Application& application = kApplications[(id - 1) % kApplications.size()];
  std::string title(application.title);
  if (id > kApplications.size()) title += " (" + std::to_string(id) + ")";
  // The workspace number is filled in before attach runs, because attach uses it as an index to
  // find the monitor the window comes from.
  Window& window = windows_[id] = {id, title, std::string(application.app_id), number, false, {}};
  attach(window, number);
  return id;
}

// The pointer leads into windows_, so it must not be used once that window is erased.
const Window* Model::focused_window() const {
  WindowId id = current().focused;
  return id == 0 ? nullptr : &windows_.at(id);
}

Rect Model::workspace_rect(int number) const {
  return monitors_[workspaces_[number - 1].monitor].rect;
}

// A tiled window's rectangle is worked out by laying out its whole workspace, which works for a
// workspace not on show too.
Rect Model::window_rect(WindowId id) const {
  const Window& window = windows_.at(id);
  if (window.floating) return window.floating_rect;
  const Workspace& workspace = workspaces_[window.workspace - 1];
  Rect found;
  place(*workspace.root, workspace_rect(workspace.number), [&](const Node& node, const Rect& r) {
    if (node.is_leaf() && node.window == id) found = r;
  });
  return found;
}

// On the second monitor, at x 2560 and 1920 by 1080 in size, this gives x 3040, y 270, width 960
// and height 540.
Rect Model::centred_floating_rect(std::size_t monitor) const {
  const Rect& area = monitors_[monitor].rect;
  return {area.x + area.width / 4, area.y + area.height / 4, area.width / 2, area.height / 2};
}

// Covers only the workspace each monitor shows. Within a monitor the tiled windows come first,
// then the floating ones in list order.
std::vector<Placed> Model::visible_windows(bool tiled_only) const {
  std::vector<Placed> placed;
  for (const Monitor& monitor : monitors_) {
    const Workspace& workspace = workspaces_[monitor.workspace - 1];
    if (workspace.root != nullptr) {
      place(*workspace.root, monitor.rect, [&](const Node& node, const Rect& rect) {
        if (node.is_leaf()) placed.push_back({node.window, rect});
      });
    }
    if (tiled_only) continue;
    for (WindowId id : workspace.floating) placed.push_back({id, windows_.at(id).floating_rect});
  }
  return placed;
}

// Takes the window out of its workspace; that workspace's focus passes to the window that
// inherits its space, else to another window there.
void Model::detach(Window& window) {
  // window.workspace is left as it is: attach still needs it to tell which monitor the window came
  // from.
  Workspace& workspace = workspaces_[window.workspace - 1];
  WindowId heir = 0;
  if (window.floating) {
    std::erase(workspace.floating, window.id);
  } else {
    heir = remove_window(workspace.root, window.id);
  }
  if (workspace.focused != window.id) return;
  if (heir == 0 && !workspace.floating.empty()) heir = workspace.floating.back();
  if (heir == 0 && workspace.root != nullptr) heir = first_leaf(workspace.root.get())->window;
  workspace.focused = heir;
}

// Puts the window on workspace `number` and makes it that workspace's focus. A tiled window
// halves the workspace's largest tiled window (insert_window); a floating one keeps its place
// when it stays on its monitor and is centred on the new one otherwise.
void Model::attach(Window& window, int number) {
  Workspace& workspace = workspaces_[number - 1];
  // Read before window.workspace is overwritten below, or the old monitor would be lost.
  std::size_t old_monitor = workspaces_[window.workspace - 1].monitor;
  window.workspace = number;
  if (window.floating) {
    if (old_monitor != workspace.monitor) {
      window.floating_rect = centred_floating_rect(workspace.monitor);
    }
    workspace.floating.push_back(window.id);
  } else {
    insert_window(workspace.root, workspace_rect(number), window.id);
  }
  workspace.focused = window.id;
}

// Checks the full 64-bit value, so callers may narrow it to int and index with number - 1
// afterwards.
Result<void> Model::check_workspace(std::uint64_t number) const {
  if (number < 1 || number > kWorkspaceCount) {
    return Failure{workspace_out_of_range(std::to_string(number))};
  }
  return {};
}

// The window must be among those visible_windows returns, and so tiled when tiled_only is set:
// self keeps its starting 0 when no entry matches.
std::optional<WindowId> Model::neighbour_of(const Window& window, Direction direction,
                                            bool tiled_only) const {
  const std::vector<Placed> placed = visible_windows(tiled_only);
  std::vector<Rect> rects;
  std::size_t self = 0;
  for (std::size_t i = 0; i < placed.size(); ++i) {
    if (placed[i].id == window.id) self = i;
    rects.push_back(placed[i].rect);
  }
  const std::optional<std::size_t> next = neighbour(rects[self], direction, rects, self);
  if (!next) return std::nullopt;
  return placed[*next].id;
}

// Having no neighbour that way is a success that changes nothing. The target is already on show,
// so crossing to another monitor needs no workspace switch.
Result<void> Model::focus(Direction direction) {
  const Window* focused = focused_window();
  if (focused == nullptr) return Failure{"no focused window"};
  const std::optional<WindowId> next = neighbour_of(*focused, direction, false);
  if (!next) return {};
  const Window& target = windows_.at(*next);
  Workspace& workspace = workspaces_[target.workspace - 1];
  workspace.focused = target.id;
  focused_monitor_ = workspace.monitor;
  return {};
}

// Exchanges the ids in two leaves, so the shape and ratios of the trees stay as they were.
Result<void> Model::swap(Direction direction) {
  const Window* focused = focused_window();
  if (focused == nullptr) return Failure{"no focused window"};
  if (focused->floating) return {};
  const std::optional<WindowId> next = neighbour_of(*focused, direction, true);
  if (!next) return {};
  Window& mover = windows_.at(focused->id);
  Window& other = windows_.at(*next);
  Workspace& from = workspaces_[mover.workspace - 1];
  Workspace& to = workspaces_[other.workspace - 1];
  // Both leaves are found before either is written: within one tree, a search after the first
  // write could meet the same id twice.
  Node* mover_leaf = find_leaf(from.root.get(), mover.id);
  Node* other_leaf = find_leaf(to.root.get(), other.id);
  mover_leaf->window = other.id;
  other_leaf->window = mover.id;
  std::swap(mover.workspace, other.workspace);
  // The focus stays with the moved window, wherever it went.
  if (&from != &to) {
    from.focused = other.id;
    to.focused = mover.id;
    focused_monitor_ = to.monitor;
  }
  return {};
}

// Changes the nearest split above the window that runs along the direction's axis; without one,
// such as for a lone window, nothing happens.
Result<void> Model::resize(Direction direction, double amount) {
  const Window* focused = focused_window();
  if (focused == nullptr) return Failure{"no focused window"};
  if (focused->floating) return {};
  Orientation wanted = is_horizontal(direction) ? Orientation::kHorizontal : Orientation::kVertical;
  Node* node = find_leaf(current().root.get(), focused->id)->parent;
  while (node != nullptr && node->orientation != wanted) node = node->parent;
  if (node == nullptr) return {};
  // The sign depends on the direction alone, not on which side of the split the window is: from
  // 0.5, an amount of 0.05 aims at 0.55 for right or down and 0.45 for left or up.
  bool grows_first = direction == Direction::kRight || direction == Direction::kDown;
  node->ratio = clamp_ratio(node->ratio + (grows_first ? amount : -amount));
  return {};
}

Result<void> Model::close() {
  const Window* focused = focused_window();
  if (focused == nullptr) return Failure{"no focused window"};
  // The id is copied because focused points into the entry erased below; detach comes first as it
  // still reads that entry.
  WindowId id = focused->id;
  detach(windows_.at(id));
  windows_.erase(id);
  return {};
}

// Only the monitor that owns the workspace changes what it shows: switching to 7 leaves the first
// monitor's workspace alone.
Result<void> Model::switch_to_workspace(std::uint64_t number) {
  if (auto checked = check_workspace(number); !checked.ok()) return checked;
  Workspace& workspace = workspaces_[number - 1];
  monitors_[workspace.monitor].workspace = workspace.number;
  focused_monitor_ = workspace.monitor;
  return {};
}

// The view does not follow the window: the monitors show what they did, and the workspace left
// behind focuses its heir.
Result<void> Model::move_to_workspace(std::uint64_t number) {
  if (auto checked = check_workspace(number); !checked.ok()) return checked;
  const Window* focused = focused_window();
  if (focused == nullptr) return Failure{"no focused window"};
  // Without this, detaching and attaching again would give the window a different place in its own
  // workspace.
  if (focused->workspace == static_cast<int>(number)) return {};
  Window& window = windows_.at(focused->id);
  detach(window);
  attach(window, static_cast<int>(number));
  return {};
}

// Does without detach and attach because the focus must stay on this window. One that returns to
// tiling is inserted afresh, not put back where it was.
Result<void> Model::toggle_floating() {
  const Window* focused = focused_window();
  if (focused == nullptr) return Failure{"no focused window"};
  Window& window = windows_.at(focused->id);
  Workspace& workspace = workspaces_[window.workspace - 1];
  if (window.floating) {
    std::erase(workspace.floating, window.id);
    window.floating = false;
    insert_window(workspace.root, workspace_rect(workspace.number), window.id);
  } else {
    remove_window(workspace.root, window.id);
    window.floating = true;
    window.floating_rect = centred_floating_rect(workspace.monitor);
    workspace.floating.push_back(window.id);
  }
  return {};
}

void Model::equalize() {
  std::function<void(Node*)> reset = [&](Node* node) {
    if (node == nullptr || node->is_leaf()) return;
    node->ratio = 0.5;
    reset(node->first.get());
    reset(node->second.get());
  };
  reset(current().root.get());
}

// The four words are matched before names. "next" and "prev" wrap around in list order, while
// "left" and "right" go by position and stay on the current monitor when nothing lies that way.
Result<std::size_t> Model::resolve_monitor(std::string_view target) const {
  std::size_t count = monitors_.size();
  if (target == "next") return (focused_monitor_ + 1) % count;
  // Adding count first keeps the unsigned value from going below zero: from monitor 0 of 2, (0 + 2
  // - 1) % 2 = 1.
  if (target == "prev") return (focused_monitor_ + count - 1) % count;
  if (target == "left" || target == "right") {
    std::vector<Rect> rects;
    for (const Monitor& monitor : monitors_) rects.push_back(monitor.rect);
    Direction direction = target == "left" ? Direction::kLeft : Direction::kRight;
    return neighbour(rects[focused_monitor_], direction, rects, focused_monitor_)
        .value_or(focused_monitor_);
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (monitors_[i].name == target) return i;
  }
  return Failure{"unknown monitor '" + std::string(target) + "'"};
}

Result<void> Model::focus_monitor(std::string_view target) {
  const auto monitor = resolve_monitor(target);
  if (!monitor.ok()) return monitor.error();
  focused_monitor_ = monitor.value();
  return {};
}

// The window joins whichever workspace the target monitor shows, and focused_monitor_ stays. An
// unknown monitor is reported ahead of a missing window.
Result<void> Model::move_to_monitor(std::string_view target) {
  const auto monitor = resolve_monitor(target);
  if (!monitor.ok()) return monitor.error();
  if (focused_window() == nullptr) return Failure{"no focused window"};
  if (monitor.value() == focused_monitor_) return {};
  return move_to_workspace(static_cast<std::uint64_t>(monitors_[monitor.value()].workspace));
}

}  // namespace revori::sim
