#!/bin/sh
# Switches to workspace N, or back to the workspace before it when N is already shown: pressing
# the same key twice goes back and forth between the last two workspaces.
#
#   workspace-back-and-forth.sh N
#
# revori keeps no state between runs, so the script remembers the workspace it left in a file
# of the user's own: in $XDG_RUNTIME_DIR, else in the home directory (never in a directory that
# others may write to).
set -eu

if [ "$#" -ne 1 ]; then
  echo "usage: workspace-back-and-forth.sh N" >&2
  exit 2
fi
wanted=$1
state="${XDG_RUNTIME_DIR:-$HOME}/.kiv-previous-workspace"

current=$(revori get-workspaces | jq -r '.[] | select(.focused) | .number')
if [ "$wanted" = "$current" ] && [ -s "$state" ]; then
  wanted=$(cat "$state")
fi
revori workspace "$wanted"
if [ "$wanted" != "$current" ]; then
  (umask 077 && printf '%s\n' "$current" >"$state")
fi
