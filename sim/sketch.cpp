// Model::sketch, the one-line picture of the model that tests compare.
#include <cstdio>
#include <string>

#include "sim/model.h"

namespace revori::sim {

namespace {

// Recurses depth first: a leaf gives its window number, a split its orientation, ratio and both
// children, as in "H0.5(3 4*)". A split must have both children, since they are dereferenced
// unchecked.
void sketch_node(const Node& node, WindowId focused, std::string& out) {
  if (node.is_leaf()) {
    out += std::to_string(node.window);
    if (node.window == focused) out += '*';
    return;
  }
  char ratio[32];
  // %g drops trailing zeros, so a half shows as 0.5.
  std::snprintf(ratio, sizeof ratio, "%g", node.ratio);
  out += node.orientation == Orientation::kHorizontal ? 'H' : 'V';
  out += ratio;
  out += '(';
  sketch_node(*node.first, focused, out);
  out += ' ';
  sketch_node(*node.second, focused, out);
  out += ')';
}

}  // namespace

// Monitors come first, then the workspaces, for example "A:1* B:2 | 1:H0.5(3 4*) ~7". Here
// workspace 2 is empty, so only its monitor mentions it.
std::string Model::sketch() const {
  std::string out;
  for (std::size_t i = 0; i < monitors_.size(); ++i) {
    if (i > 0) out += ' ';
    out += monitors_[i].name + ':' + std::to_string(monitors_[i].workspace);
    if (i == focused_monitor_) out += '*';
  }
  for (const Workspace& workspace : workspaces_) {
    if (workspace.root == nullptr && workspace.floating.empty()) continue;
    out += " | " + std::to_string(workspace.number) + ':';
    std::string items;
    if (workspace.root != nullptr) sketch_node(*workspace.root, workspace.focused, items);
    for (WindowId id : workspace.floating) {
      // With no tiled tree, the first floating window gets no leading space: "1:~7".
      if (!items.empty()) items += ' ';
      items += '~' + std::to_string(id);
      if (id == workspace.focused) items += '*';
    }
    out += items;
  }
  return out;
}

}  // namespace revori::sim
