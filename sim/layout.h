// --layout: a model's starting state read from a JSON document in the shape of kiv-sim's own
// replies, so that the data of one kiv-sim's queries starts another in the same state:
//
//   {"monitors": <get_monitors data>, "workspaces": <get_workspaces data>, "tree": <get_tree data>}
//
// Each fact is read from one place, and the members that only repeat what the others say are not
// read at all (and may be left out of a file written by hand):
// - "monitors": each monitor's "name", "rect" ({"x","y","width","height"}), the "workspace" it
//   shows and whether it is "focused" (exactly one is). Their order is the order of next and prev.
// - "workspaces": the "number" (1 to 10, each once) and the "monitor" of each of the ten.
// - "tree": under "nodes", monitor nodes by "name", each with the workspace nodes that hold
//   windows; a workspace node's "nodes" holds the top of its tiling tree (a "window", or a
//   "split" with "orientation", "ratio" and two "nodes"), its "floating" the floating windows
//   from the lowest up. A window has an "id" (at least 1, unique), a "title" and an "app_id";
//   a floating one its "rect"; "floating" must match where the window sits, and "focused" may be
//   true for one window, which must be on the focused workspace. Rectangles of the tree's other
//   nodes are ignored: they follow from the monitors and the ratios.
// The focused workspace focuses its window marked "focused"; it and every other workspace
// otherwise focus their first tiled window, else their topmost floating one.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "sim/model.h"

namespace revori::sim {

// The most windows a layout may hold, as --windows.
inline constexpr std::size_t kMaxLayoutWindows = 100;
// How deep a layout's splits may nest, so that no command can take the tree beyond what revori
// reads.
inline constexpr std::size_t kMaxLayoutDepth = 32;

// The model `text` describes. The failure message is the first problem found: the reader's
// message with its line and column ("expected value at line 3 column 5"), or the path of the
// member at fault in jq's syntax and what is wrong
// (".tree.nodes[0].nodes[1].number: workspace 11 does not exist: expected 1 to 10"), or
// "Cannot allocate memory (os error 12)" when memory ran out.
Result<Model> read_layout(std::string_view text);

// The model in the file at `path`. The failure message reads "cannot read layout PATH: reason"
// when the file cannot be read, "cannot read layout PATH: Cannot allocate memory" when memory
// runs out in any step (reading, parsing, making the model), else "bad layout PATH: " and
// read_layout's message.
Result<Model> load_layout(const std::string& path);

}  // namespace revori::sim
