// What a layout document must hold, as sim/layout.h describes it, and the model state it gives.
#pragma once

#include "base/result.h"
#include "protocol/protocol.h"
#include "sim/model.h"

namespace revori::sim {

// The state that the document `root` describes, or the first problem found: the path of the
// member at fault and what is wrong with it
// (".tree.nodes[0].nodes[1].number: workspace 11 does not exist: expected 1 to 10").
// Running out of memory throws std::bad_alloc, which load_layout and read_layout report.
Result<ModelState> read_layout_state(protocol::Value root);

}  // namespace revori::sim
