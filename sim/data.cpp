/*
 * Writes the state of the model as JSON through a Builder: the monitors, the workspaces, the
 * focused window, or all of it as one nested tree. Each writer appends one complete value, so its
 * caller must already have written the key or opened the array that the value belongs to. In the
 * tree, areas are worked out on the way down: a workspace's area is divided at each split until a
 * window receives its part. Visibility and focus are derived from the model at each use, so
 * nothing here has to be kept up to date.
 */
#include "sim/data.h"

#include <algorithm>

namespace revori::sim {

using protocol::Builder;

namespace {

void write_rect(const Rect& rect, Builder& out) {
  out.begin_object();
  out.key("x");
  out.integer(rect.x);
  out.key("y");
  out.integer(rect.y);
  out.key("width");
  out.integer(rect.width);
  out.key("height");
  out.integer(rect.height);
  out.end_object();
}

// Counts the floating windows and the leaves of the tiling tree. The walk gets an empty rectangle
// because the count does not depend on the areas it hands out.
std::size_t window_count(const Workspace& workspace) {
  std::size_t count = workspace.floating.size();
  if (workspace.root != nullptr) {
    place(*workspace.root, {}, [&](const Node& node, const Rect&) {
      if (node.is_leaf()) ++count;
    });
  }
  return count;
}

bool is_focused(const Model& model, WindowId id) {
  const Window* focused = model.focused_window();
  return focused != nullptr && focused->id == id;
}

// The caller supplies the rectangle, since it comes from the tree for a tiled window and from the
// window itself for a floating one.
void write_window_node(const Model& model, const Window& window, const Rect& rect, Builder& out) {
  out.begin_object();
  out.key("type");
  out.string("window");
  out.key("id");
  out.unsigned_integer(window.id);
  out.key("title");
  out.string(window.title);
  out.key("app_id");
  out.string(window.app_id);
  out.key("floating");
  out.boolean(window.floating);
  out.key("focused");
  out.boolean(is_focused(model, window.id));
  out.key("rect");
  write_rect(rect, out);
  out.end_object();
}

// Recurses with the first child before the second, so the order in "nodes" tells which side of the
// split each one takes. A node that is not a leaf must have both children.
void write_tree_node(const Model& model, const Node& node, const Rect& area, Builder& out) {
  if (node.is_leaf()) {
    write_window_node(model, model.window(node.window), area, out);
    return;
  }
  auto [first, second] = split_area(node, area);
  out.begin_object();
  out.key("type");
  out.string("split");
  out.key("orientation");
  out.string(node.orientation == Orientation::kHorizontal ? "horizontal" : "vertical");
  out.key("ratio");
  out.number(node.ratio);
  out.key("rect");
  write_rect(area, out);
  out.key("nodes");
  out.begin_array();
  write_tree_node(model, *node.first, first, out);
  write_tree_node(model, *node.second, second, out);
  out.end_array();
  out.end_object();
}

// A workspace names its monitor by index, and the monitor names the one workspace it shows by
// number; the workspace is visible when the two agree. If monitor 0 shows workspace 3, then
// workspace 4 on monitor 0 is hidden.
bool is_visible(const Model& model, const Workspace& workspace) {
  return model.monitors()[workspace.monitor].workspace == workspace.number;
}

bool is_focused_workspace(const Model& model, const Workspace& workspace) {
  return workspace.monitor == model.focused_monitor() && is_visible(model, workspace);
}

void write_workspace_node(const Model& model, const Workspace& workspace, Builder& out) {
  // The same rectangle is reported for the workspace and divided among its tiled windows, so the
  // two cannot disagree.
  Rect area = model.workspace_rect(workspace.number);
  out.begin_object();
  out.key("type");
  out.string("workspace");
  out.key("number");
  out.integer(workspace.number);
  out.key("visible");
  out.boolean(is_visible(model, workspace));
  out.key("focused");
  out.boolean(is_focused_workspace(model, workspace));
  out.key("rect");
  write_rect(area, out);
  out.key("nodes");
  out.begin_array();
  if (workspace.root != nullptr) write_tree_node(model, *workspace.root, area, out);
  out.end_array();
  out.key("floating");
  out.begin_array();
  // Floating windows stay out of "nodes", because they take no share of the area that the tree
  // divides.
  for (WindowId id : workspace.floating) {
    const Window& window = model.window(id);
    write_window_node(model, window, window.floating_rect, out);
  }
  out.end_array();
  out.end_object();
}

// Needs at least one monitor, as it starts from the first. Monitors at x -1280 (width 1280) and x
// 0 (width 1920) give left -1280 and right 1920, so the width is 3200.
Rect bounding_rect(const std::vector<Monitor>& monitors) {
  std::int64_t left = monitors.front().rect.x;
  std::int64_t top = monitors.front().rect.y;
  std::int64_t right = left;
  std::int64_t bottom = top;
  for (const Monitor& monitor : monitors) {
    left = std::min(left, monitor.rect.x);
    top = std::min(top, monitor.rect.y);
    right = std::max(right, monitor.rect.x + monitor.rect.width);
    bottom = std::max(bottom, monitor.rect.y + monitor.rect.height);
  }
  return {left, top, right - left, bottom - top};
}

}  // namespace

void write_monitors(const Model& model, Builder& out) {
  out.begin_array();
  for (std::size_t i = 0; i < model.monitors().size(); ++i) {
    const Monitor& monitor = model.monitors()[i];
    out.begin_object();
    out.key("name");
    out.string(monitor.name);
    out.key("rect");
    write_rect(monitor.rect, out);
    out.key("workspace");
    out.integer(monitor.workspace);
    out.key("focused");
    out.boolean(i == model.focused_monitor());
    out.end_object();
  }
  out.end_array();
}

void write_workspaces(const Model& model, Builder& out) {
  out.begin_array();
  // Numbers start at 1, and hidden or empty workspaces are listed too, unlike in the tree.
  for (int number = 1; number <= kWorkspaceCount; ++number) {
    const Workspace& workspace = model.workspace(number);
    out.begin_object();
    out.key("number");
    out.integer(number);
    out.key("monitor");
    out.string(model.monitors()[workspace.monitor].name);
    out.key("visible");
    out.boolean(is_visible(model, workspace));
    out.key("focused");
    out.boolean(is_focused_workspace(model, workspace));
    out.key("windows");
    out.unsigned_integer(window_count(workspace));
    out.end_object();
  }
  out.end_array();
}

// There must be a focused window: the pointer is used without a test, so the caller has to rule
// out the case of none beforehand.
void write_focused(const Model& model, Builder& out) {
  const Window& window = *model.focused_window();
  out.begin_object();
  out.key("id");
  out.unsigned_integer(window.id);
  out.key("title");
  out.string(window.title);
  out.key("app_id");
  out.string(window.app_id);
  out.key("workspace");
  out.integer(window.workspace);
  out.key("monitor");
  // Two steps lead to the name: the window gives its workspace's number, and that workspace gives
  // the index of its monitor.
  out.string(model.monitors()[model.workspace(window.workspace).monitor].name);
  out.key("floating");
  out.boolean(window.floating);
  out.key("rect");
  write_rect(model.window_rect(window.id), out);
  out.end_object();
}

void write_tree(const Model& model, Builder& out) {
  out.begin_object();
  out.key("type");
  out.string("root");
  out.key("rect");
  write_rect(bounding_rect(model.monitors()), out);
  out.key("nodes");
  out.begin_array();
  for (std::size_t i = 0; i < model.monitors().size(); ++i) {
    const Monitor& monitor = model.monitors()[i];
    out.begin_object();
    out.key("type");
    out.string("monitor");
    out.key("name");
    out.string(monitor.name);
    out.key("focused");
    out.boolean(i == model.focused_monitor());
    out.key("rect");
    write_rect(monitor.rect, out);
    out.key("nodes");
    out.begin_array();
    // Every monitor goes through all the numbers and picks its own workspaces, which keeps them in
    // ascending order.
    for (int number = 1; number <= kWorkspaceCount; ++number) {
      const Workspace& workspace = model.workspace(number);
      bool shown = is_visible(model, workspace);
      bool empty = workspace.root == nullptr && workspace.floating.empty();
      // An empty workspace appears only while it is shown. If a monitor shows an empty workspace 1
      // and also has workspace 2 with one floating window and an empty workspace 3, its nodes are
      // 1 and 2.
      if (workspace.monitor == i && (shown || !empty)) write_workspace_node(model, workspace, out);
    }
    out.end_array();
    out.end_object();
  }
  out.end_array();
  out.end_object();
}

}  // namespace revori::sim
