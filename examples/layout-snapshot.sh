#!/bin/sh
# Saves the layout of the running window manager, and starts a kiv-sim from a saved one: try a
# binding or a script on a copy of the desktop as it is, and leave the real one alone.
#
#   layout-snapshot.sh save FILE    write the monitors, workspaces and windows to FILE
#   layout-snapshot.sh try FILE     start kiv-sim from FILE in a runtime directory of its own,
#                                   and print the shell lines that point revori at it:
#                                       eval "$(layout-snapshot.sh try FILE)"
#                                   (KIV_SIM_PID then names it, for `kill "$KIV_SIM_PID"`;
#                                   `revori exit` stops it too)
#
# FILE is one JSON object holding the data of get-monitors, get-workspaces and get-tree, which
# kiv-sim --layout reads (protocol.md describes it). Needs revori and kiv-sim on PATH, and jq
# to save; without one of them the script says so on standard error and exits with status 127.
# The script leaves nothing behind but FILE: a failed save writes no file, and the runtime
# directory of `try` goes once its kiv-sim has stopped.
set -eu

me=layout-snapshot.sh
usage() {
  echo "usage: $me save FILE | try FILE" >&2
  exit 2
}
[ "$#" -eq 2 ] || usage
# Each program the script runs, or a report naming the first one missing, with status 127 as
# for any command not found.
need() {
  for program in "$@"; do
    if ! command -v "$program" >/dev/null 2>&1; then
      echo "$me: $program is not on PATH" >&2
      exit 127
    fi
  done
}
need revori kiv-sim

case "$1" in
  save)
    need jq
    # Each query on its own, so that a refusal stops the script before FILE is touched.
    monitors=$(revori get-monitors)
    workspaces=$(revori get-workspaces)
    tree=$(revori get-tree)
    partial="$2.partial.$$"
    trap 'rm -f -- "$partial"' EXIT
    trap 'exit 130' INT TERM
    # Through a pipe, never as arguments: a busy desktop's tree is larger than one argument may
    # be (128 KiB on Linux). printf is the shell's own, so no argument list is built.
    printf '%s\n%s\n%s\n' "$monitors" "$workspaces" "$tree" |
      jq -s '{monitors: .[0], workspaces: .[1], tree: .[2]}' >"$partial"
    mv -f -- "$partial" "$2"
    ;;
  try)
    directory=$(mktemp -d)
    # A file kiv-sim refuses leaves nothing behind: it says why, and the status is its own.
    pid=$(XDG_RUNTIME_DIR=$directory kiv-sim --detach --layout "$2") || {
      status=$?
      rm -rf -- "$directory"
      exit "$status"
    }
    # The directory goes once kiv-sim has stopped (revori exit, or kill): a watcher in the
    # background, holding none of this script's streams, so that $(...) returns at once.
    (
      while kill -0 "$pid" 2>/dev/null; do sleep 1; done
      rm -rf -- "$directory"
    ) </dev/null >/dev/null 2>&1 &
    printf "export XDG_RUNTIME_DIR='%s'\nKIV_SIM_PID=%s\n" "$directory" "$pid"
    ;;
  *)
    usage
    ;;
esac
