/*
 * Keeps windows in an owning binary tree and computes their rectangles on demand. No node stores
 * an area: split_area derives the two child areas of a split, and both layout and the search for
 * the largest leaf recurse through it, so insertion measures leaves exactly as they are laid out.
 * Ownership runs down through unique_ptr while a raw parent pointer leads back up, so insertion
 * and removal update both when they exchange a subtree.
 */
#include "sim/tree.h"

#include <cmath>
#include <utility>

namespace revori::sim {

std::pair<Rect, Rect> split_area(const Node& split, const Rect& area) {
  Rect a = area;
  Rect b = area;
  if (split.orientation == Orientation::kHorizontal) {
    // llround takes halves away from zero: a width of 1921 at 0.5 is 960.5, so the first child
    // gets 961 and the second the remaining 960. Subtracting rather than rounding twice leaves no
    // gap or overlap.
    a.width = std::llround(static_cast<double>(area.width) * split.ratio);
    b.x = area.x + a.width;
    b.width = area.width - a.width;
  } else {
    a.height = std::llround(static_cast<double>(area.height) * split.ratio);
    b.y = area.y + a.height;
    b.height = area.height - a.height;
  }
  return {a, b};
}

void place(const Node& node, const Rect& area,
           const std::function<void(const Node&, const Rect&)>& visit) {
  visit(node, area);
  if (node.is_leaf()) return;
  auto [a, b] = split_area(node, area);
  place(*node.first, a, visit);
  place(*node.second, b, visit);
}

Node* find_leaf(Node* root, WindowId window) {
  if (root == nullptr) return nullptr;
  if (root->is_leaf()) return root->window == window ? root : nullptr;
  if (Node* found = find_leaf(root->first.get(), window)) return found;
  return find_leaf(root->second.get(), window);
}

Node* first_leaf(Node* node) {
  while (node != nullptr && !node->is_leaf()) node = node->first.get();
  return node;
}

namespace {

struct Largest {
  Node* leaf = nullptr;
  Rect area;
};

// The largest leaf under `node` (laid out over `area`), the later one on a tie, into `best`.
void find_largest(Node& node, const Rect& area, Largest& best) {
  if (node.is_leaf()) {
    if (best.leaf == nullptr || area.width * area.height >= best.area.width * best.area.height) {
      best = {&node, area};
    }
    return;
  }
  auto [a, b] = split_area(node, area);
  find_largest(*node.first, a, best);
  find_largest(*node.second, b, best);
}

// The owning pointer of `node`: the root itself, or the matching child of its parent.
std::unique_ptr<Node>& slot_of(std::unique_ptr<Node>& root, Node* node) {
  if (node->parent == nullptr) return root;
  return node->parent->first.get() == node ? node->parent->first : node->parent->second;
}

}  // namespace

void insert_window(std::unique_ptr<Node>& root, const Rect& area, WindowId window) {
  auto fresh = std::make_unique<Node>();
  fresh->window = window;
  if (root == nullptr) {
    root = std::move(fresh);
    return;
  }
  Largest largest;
  find_largest(*root, area, largest);
  Node* leaf = largest.leaf;
  // A reference to the owning pointer itself, so the last assignment hangs the split where the
  // leaf was, whether that is the root or a child.
  std::unique_ptr<Node>& slot = slot_of(root, leaf);
  auto split = std::make_unique<Node>();
  // An area of 1920x1080 first splits into two leaves of 960x1080; the next window splits the
  // second of them into two of 960x540.
  split->orientation = largest.area.width >= largest.area.height ? Orientation::kHorizontal
                                                                 : Orientation::kVertical;
  // Read before the leaf's own parent pointer is redirected to the split below.
  split->parent = leaf->parent;
  split->first = std::move(slot);
  split->first->parent = split.get();
  fresh->parent = split.get();
  split->second = std::move(fresh);
  slot = std::move(split);
}

WindowId remove_window(std::unique_ptr<Node>& root, WindowId window) {
  Node* leaf = find_leaf(root.get(), window);
  if (leaf == nullptr) return 0;
  Node* parent = leaf->parent;
  if (parent == nullptr) {
    root.reset();
    return 0;
  }
  // Moved out first, because destroying the parent also destroys whatever it still owns.
  std::unique_ptr<Node> sibling =
      std::move(parent->first.get() == leaf ? parent->second : parent->first);
  sibling->parent = parent->parent;
  // This slot lies in the grandparent or is the root, so it outlives the parent that the
  // assignment destroys.
  std::unique_ptr<Node>& slot = slot_of(root, parent);
  slot = std::move(sibling);  // destroys the parent and the removed leaf
  return first_leaf(slot.get())->window;
}

}  // namespace revori::sim
