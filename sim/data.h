// The data of each query, written into a protocol::Builder as one JSON value.
#pragma once

#include "protocol/protocol.h"
#include "sim/model.h"

namespace revori::sim {

// [{"focused","name","rect","workspace"}, ...] in monitor order.
void write_monitors(const Model& model, protocol::Builder& out);

// [{"focused","monitor","number","visible","windows"}, ...] for workspaces 1 to 10, where
// "windows" counts the workspace's windows.
void write_workspaces(const Model& model, protocol::Builder& out);

// {"app_id","floating","id","monitor","rect","title","workspace"} of the focused window, which
// the caller has checked exists.
void write_focused(const Model& model, protocol::Builder& out);

// {"type":"root","rect","nodes":[monitors]}; a monitor node holds its workspaces that are shown
// or hold windows (empty hidden ones are left out), a workspace
// node its tiling tree in "nodes" and its floating windows in "floating"; splits carry
// "orientation" and "ratio"; every node carries its "rect" computed from the ratios.
void write_tree(const Model& model, protocol::Builder& out);

}  // namespace revori::sim
