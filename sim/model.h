// The in-memory window manager: two monitors side by side, workspaces 1 to 10 (1-5 on the first
// monitor, 6-10 on the second), windows tiled in one tree per workspace or floating, and one
// focused window. Every command either changes the model and succeeds, or leaves it unchanged
// and returns the reason it was refused, ready to send to the client.
//
// Commands that find nothing to act on in a direction (no window there, no split of that
// orientation, a floating window asked to swap or resize) succeed and change nothing, as a key
// press at the edge of the screen does. Commands that act on the focused window fail with
// "no focused window" when the focused workspace is empty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "sim/geometry.h"
#include "sim/tree.h"

namespace revori::sim {

inline constexpr int kWorkspaceCount = 10;

struct Monitor {
  std::string name;
  Rect rect;
  int workspace;  // the one shown
};

struct Window {
  WindowId id;
  std::string title;
  std::string app_id;
  int workspace;
  bool floating = false;
  Rect floating_rect;  // where it floats; meaningful only while floating
};

struct Workspace {
  int number;
  std::size_t monitor;  // index into the monitors
  std::unique_ptr<Node> root;
  std::vector<WindowId> floating;  // in stacking order, lowest first
  WindowId focused = 0;            // the window focused when this workspace is; 0 when empty
};

// A window with the area it occupies on screen.
struct Placed {
  WindowId id;
  Rect rect;
};

// Everything a model holds, for starting from a layout; read_layout (sim/layout.h) makes one
// that satisfies every requirement below.
struct ModelState {
  std::vector<Monitor> monitors;      // at least one; each shows one of its own workspaces
  std::vector<Workspace> workspaces;  // 1 to 10 in order, each on one of the monitors, its
                                      // tree's parent links set, its focus one of its windows
                                      // (0 when it has none)
  std::map<WindowId, Window> windows;  // keyed by id (at least 1), each in exactly one place
  std::size_t focused_monitor = 0;
};

// The most windows a model holds: what --windows and --layout allow, and what opening a window
// may reach.
inline constexpr std::size_t kMostWindows = 100;

// The largest width or height of a monitor, and how far from the origin one may start, in
// pixels, as --layout reads them.
inline constexpr std::int64_t kMostPixels = 1'000'000;

// A window an application opens (Model::open_window).
struct NewWindow {
  std::string title;
  std::string app_id;
  std::optional<int> workspace;  // the focused workspace when not given
  bool floating = false;
  bool focus = true;
};

class Model {
 public:
  // `window_count` windows tiled on workspace 1, except the last third (rounded down), which
  // goes to workspace 6; the first window is focused.
  explicit Model(std::size_t window_count);
  explicit Model(ModelState state);

  Result<void> focus(Direction direction);
  Result<void> swap(Direction direction);
  // Moves the divider of the nearest enclosing split of the direction's orientation by `amount`
  // of the split's size in that direction (right and down grow the first child); the ratio is
  // clamped to 0.1-0.9 and kept to four decimal places.
  Result<void> resize(Direction direction, double amount);
  Result<void> close();
  Result<void> switch_to_workspace(std::uint64_t number);
  Result<void> move_to_workspace(std::uint64_t number);
  Result<void> toggle_floating();
  void equalize();  // every split of the focused workspace back to 0.5
  // `target`: "next", "prev", "left", "right" or a monitor's name.
  Result<void> focus_monitor(std::string_view target);
  Result<void> move_to_monitor(std::string_view target);

  // The changes that come from outside the window manager's commands, for a test to make while
  // scripts run (sim/world.h): applications open, close and retitle windows; monitors come and
  // go. Each succeeds and changes the model, or changes nothing and says why.

  // Opens a window on `workspace` (the focused one when not given), tiled or floating (centred
  // on its monitor). With `focus`, it takes the focus: its workspace is shown and its monitor
  // focused. Without, its workspace keeps the window it focused, unless it had none. Refused
  // past kMostWindows windows.
  Result<WindowId> open_window(const NewWindow& window);
  // Closes the window, as `close` closes the focused one: the window that inherits its space
  // (or another on its workspace) becomes its workspace's focus.
  Result<void> close_window(WindowId id);
  Result<void> set_title(WindowId id, std::string_view title);
  // Plugs a monitor in to the right of all the others, top-aligned with the highest. It shows
  // the lowest-numbered workspace that no monitor shows, an empty one if there is one; the
  // focus stays where it was.
  Result<void> plug_monitor(std::string_view name, std::int64_t width, std::int64_t height);
  // Unplugs a monitor: its workspaces, with their windows, move to the first monitor left (in
  // monitor order), which keeps showing its own workspace and takes the focus if the unplugged
  // one had it. Floating windows are centred on their new monitor.
  Result<void> unplug_monitor(std::string_view name);

  const std::vector<Monitor>& monitors() const { return monitors_; }
  std::size_t focused_monitor() const { return focused_monitor_; }
  const Workspace& workspace(int number) const { return workspaces_[number - 1]; }
  const Window& window(WindowId id) const { return windows_.at(id); }
  // The focused window, or null when the focused workspace is empty.
  const Window* focused_window() const;
  // Where a window of workspace `number` is on screen (as if the workspace were shown).
  Rect window_rect(WindowId id) const;
  // The area of workspace `number`: the whole area of its monitor.
  Rect workspace_rect(int number) const;

  // A one-line picture of the whole state for tests and logs, for example
  // "DP-1:1* HDMI-A-1:6 | 1:H0.5(1* V0.5(2 3)) | 6:4*": the shown workspace of each monitor,
  // "*" after the focused monitor, then every non-empty workspace with its tree (H or V with
  // the ratio, then both children), "~" before each floating window, and "*" after the window
  // each workspace focuses.
  std::string sketch() const;

 private:
  Workspace& current() { return workspaces_[monitors_[focused_monitor_].workspace - 1]; }
  const Workspace& current() const {
    return workspaces_[monitors_[focused_monitor_].workspace - 1];
  }
  Result<void> check_workspace(std::uint64_t number) const;
  Result<std::size_t> resolve_monitor(std::string_view target) const;
  std::vector<Placed> visible_windows(bool tiled_only) const;
  // The visible window next to `window` in `direction`, among the tiled ones only if asked.
  std::optional<WindowId> neighbour_of(const Window& window, Direction direction,
                                       bool tiled_only) const;
  void detach(Window& window);
  void attach(Window& window, int number);
  Rect centred_floating_rect(std::size_t monitor) const;
  Result<WindowId> existing_window(WindowId id) const;
  // Puts workspace `number` on monitor `monitor`, its floating windows centred there.
  void move_workspace(int number, std::size_t monitor);
  WindowId add_window(int number);

  std::vector<Monitor> monitors_;
  std::vector<Workspace> workspaces_;
  std::map<WindowId, Window> windows_;
  std::size_t focused_monitor_ = 0;
  WindowId next_id_ = 1;
};

// The reason given for a workspace number outside 1-10, `number` as the client sent it.
std::string workspace_out_of_range(std::string_view number);

}  // namespace revori::sim
