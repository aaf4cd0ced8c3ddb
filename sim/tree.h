// The tiling tree of one workspace: binary splits with ratios, windows at the leaves.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "sim/geometry.h"

namespace revori::sim {

using WindowId = std::uint64_t;

// Horizontal: the two children side by side; vertical: one above the other.
enum class Orientation : std::uint8_t { kHorizontal, kVertical };

// A split's ratio is the share of its first child and stays within these bounds.
inline constexpr double kMinRatio = 0.1;
inline constexpr double kMaxRatio = 0.9;

// A leaf holds a window; a split holds exactly two children.
struct Node {
  WindowId window = 0;
  Orientation orientation = Orientation::kHorizontal;
  double ratio = 0.5;
  std::unique_ptr<Node> first;
  std::unique_ptr<Node> second;
  Node* parent = nullptr;

  bool is_leaf() const { return first == nullptr; }
};

// The areas of a split's children within the split's area `area`. The first child gets the
// ratio's share rounded to whole pixels, the second the rest.
std::pair<Rect, Rect> split_area(const Node& split, const Rect& area);

// Calls `visit` for every node in depth-first order, first child before second, with its area.
void place(const Node& node, const Rect& area,
           const std::function<void(const Node&, const Rect&)>& visit);

// The leaf holding `window`, or null.
Node* find_leaf(Node* root, WindowId window);

// The first leaf in depth-first order.
Node* first_leaf(Node* node);

// Puts `window` into the tree rooted at `root`, laid out over `area`: as the root when the tree
// is empty, else in a new second child beside the largest leaf (by area in pixels; the last in
// depth-first order among equally large ones), which is split at 0.5 along its longer side (side
// by side when it is at least as wide as high). Always halving the largest leaf keeps the tree
// balanced: a leaf at depth d covers at most 0.9^d of `area`, and the largest of n leaves covers
// at least 1/n of it, so n windows never nest deeper than about log(n) / log(1 / 0.9) + 1
// splits (45 for 100 windows, 7 while every ratio is 0.5), whatever the order of insertions,
// removals and resizes.
void insert_window(std::unique_ptr<Node>& root, const Rect& area, WindowId window);

// Removes the leaf holding `window`; its sibling takes the parent's place. Returns the window
// that inherits the space (the sibling's first leaf), or 0 when the tree became empty or the
// window was not in it.
WindowId remove_window(std::unique_ptr<Node>& root, WindowId window);

}  // namespace revori::sim
