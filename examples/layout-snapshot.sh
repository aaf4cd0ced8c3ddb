#!/bin/sh
# Saves the layout of the running window manager, and starts a kiv-sim from a saved one: try a
# binding or a script on a copy of the desktop as it is, and leave the real one alone.
#
#   layout-snapshot.sh save FILE    write the monitors, workspaces and windows to FILE
#   layout-snapshot.sh try FILE     start kiv-sim from FILE in a runtime directory of its own,
#                                   and print the shell lines that point revori at it:
#                                       eval "$(layout-snapshot.sh try FILE)"
#                                   (KIV_SIM_PID then names it, for `kill "$KIV_SIM_PID"`)
#
# FILE is one JSON object holding the data of get-monitors, get-workspaces and get-tree, which
# kiv-sim --layout reads (doc/protocol.md). Needs revori, kiv-sim and jq.
set -eu

usage() {
  echo "usage: layout-snapshot.sh save FILE | try FILE" >&2
  exit 2
}
[ "$#" -eq 2 ] || usage

case "$1" in
  save)
    # Each query on its own, so that a refusal stops the script before FILE is touched.
    monitors=$(revori get-monitors)
    workspaces=$(revori get-workspaces)
    tree=$(revori get-tree)
    partial="$2.partial.$$"
    if ! jq -n --argjson monitors "$monitors" --argjson workspaces "$workspaces" \
      --argjson tree "$tree" '{monitors: $monitors, workspaces: $workspaces, tree: $tree}' \
      >"$partial"; then
      rm -f "$partial"
      exit 1
    fi
    mv "$partial" "$2"
    ;;
  try)
    directory=$(mktemp -d)
    # A file kiv-sim refuses leaves nothing behind: it says why, and the status is its own.
    pid=$(XDG_RUNTIME_DIR=$directory kiv-sim --detach --layout "$2") || {
      status=$?
      rmdir "$directory"
      exit "$status"
    }
    printf "export XDG_RUNTIME_DIR='%s'\nKIV_SIM_PID=%s\n" "$directory" "$pid"
    ;;
  *)
    usage
    ;;
esac
