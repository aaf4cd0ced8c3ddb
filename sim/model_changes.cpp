// The model's world changes: what applications and monitors do without a command of kiv's.
#include <algorithm>

#include "sim/model.h"

namespace revori::sim {

// The id comes back only as a sign of success: close_window and set_title look at ok() alone, then
// use windows_.at(id), which would throw for an id that is not in the map.
Result<WindowId> Model::existing_window(WindowId id) const {
  if (windows_.find(id) == windows_.end()) return Failure{"unknown window " + std::to_string(id)};
  return id;
}

// Leaves each monitor's record of the workspace it shows alone: plug_monitor sets that in the new
// Monitor, and unplug_monitor keeps the heir's. `monitor` has to be an index into monitors_ at the
// time of the call.
void Model::move_workspace(int number, std::size_t monitor) {
  Workspace& workspace = workspaces_[number - 1];
  workspace.monitor = monitor;
  for (WindowId id : workspace.floating) {
    windows_.at(id).floating_rect = centred_floating_rect(monitor);
  }
}

Result<WindowId> Model::open_window(const NewWindow& opened) {
  if (windows_.size() >= kMostWindows) {
    return Failure{"kiv-sim holds at most " + std::to_string(kMostWindows) + " windows"};
  }
  const int number = opened.workspace.value_or(current().number);
  if (auto checked = check_workspace(static_cast<std::uint64_t>(number)); !checked.ok()) {
    return checked.error();
  }
  Workspace& workspace = workspaces_[number - 1];
  // Read ahead of attach, because the restore below needs the focus as it was before the new
  // window came in; 0 means there was none to keep.
  const WindowId before = workspace.focused;
  // Taken only after both refusals, so a refused call uses up no id.
  const WindowId id = next_id_++;
  Window& window = windows_[id] = {id, opened.title, opened.app_id, number, opened.floating, {}};
  if (window.floating) window.floating_rect = centred_floating_rect(workspace.monitor);
  attach(window, number);
  if (opened.focus) {
    monitors_[workspace.monitor].workspace = number;
    focused_monitor_ = workspace.monitor;
  } else if (before != 0) {
    workspace.focused = before;
  }
  return id;
}

Result<void> Model::close_window(WindowId id) {
  if (auto found = existing_window(id); !found.ok()) return found.error();
  // The entry is erased last because detach works on the Window stored in the map.
  detach(windows_.at(id));
  windows_.erase(id);
  return {};
}

Result<void> Model::set_title(WindowId id, std::string_view title) {
  if (auto found = existing_window(id); !found.ok()) return found.error();
  windows_.at(id).title = std::string(title);
  return {};
}

Result<void> Model::plug_monitor(std::string_view name, std::int64_t width, std::int64_t height) {
  if (name.empty()) return Failure{"a monitor needs a name"};
  for (const Monitor& monitor : monitors_) {
    if (monitor.name == name) {
      return Failure{"monitor '" + std::string(name) + "' is plugged in already"};
    }
  }
  // With monitors at x 0, 1920 wide, and at x 1920, 2560 wide, right ends at 4480, where the new
  // monitor starts.
  std::int64_t right = monitors_.front().rect.x;
  std::int64_t top = monitors_.front().rect.y;
  for (const Monitor& monitor : monitors_) {
    right = std::max(right, monitor.rect.x + monitor.rect.width);
    top = std::min(top, monitor.rect.y);
  }
  if (right > kMostPixels) {
    return Failure{"no room for monitor '" + std::string(name) + "': it would start at x " +
                   std::to_string(right) + ", beyond " + std::to_string(kMostPixels)};
  }
  // An empty hidden workspace if there is one, else the first hidden one with its windows.
  int shown = 0;
  for (const Workspace& workspace : workspaces_) {
    // A shown workspace cannot be taken, as its monitor would be left showing one it no longer
    // holds. If 1 and 6 are shown, 2 has windows and 3 is empty, shown becomes 2 and then 3, where
    // the search ends; with no empty one it stays 2.
    if (monitors_[workspace.monitor].workspace == workspace.number) continue;
    const bool empty = workspace.root == nullptr && workspace.floating.empty();
    if (empty) {
      shown = workspace.number;
      break;
    }
    if (shown == 0) shown = workspace.number;
  }
  if (shown == 0) {
    return Failure{"no workspace left for monitor '" + std::string(name) + "': all " +
                   std::to_string(kWorkspaceCount) + " are shown"};
  }
  monitors_.push_back({std::string(name), {right, top, width, height}, shown});
  move_workspace(shown, monitors_.size() - 1);
  return {};
}

Result<void> Model::unplug_monitor(std::string_view name) {
  auto found = std::find_if(monitors_.begin(), monitors_.end(),
                            [&](const Monitor& monitor) { return monitor.name == name; });
  if (found == monitors_.end()) return Failure{"unknown monitor '" + std::string(name) + "'"};
  if (monitors_.size() == 1) {
    return Failure{"cannot unplug '" + std::string(name) + "': it is the last monitor"};
  }
  const auto gone = static_cast<std::size_t>(found - monitors_.begin());
  // Both are indexes from before the erase. Unplugging monitor 0 of three sends its workspaces to
  // 1; the steps after the erase then turn 1 into 0 and 2 into 1, for workspaces and focus alike.
  const std::size_t heir = gone == 0 ? 1 : 0;
  for (Workspace& workspace : workspaces_) {
    if (workspace.monitor == gone) move_workspace(workspace.number, heir);
  }
  if (focused_monitor_ == gone) focused_monitor_ = heir;
  monitors_.erase(found);
  // The monitors after the unplugged one move up by one.
  for (Workspace& workspace : workspaces_) {
    if (workspace.monitor > gone) --workspace.monitor;
  }
  if (focused_monitor_ > gone) --focused_monitor_;
  return {};
}

}  // namespace revori::sim
