#!/bin/sh
# Picks a window from a menu and focuses it: every window, on every workspace, as a line
# "ID TITLE" in dmenu (or rofi, when dmenu is not there).
#
#   window-picker.sh
#
# kiv has no command that focuses a window by its id, so the script does the nearest thing it
# can: it shows the window's workspace, then moves the focus toward the window with `focus`,
# one direction at a time, until the window has it. That reaches every tiled window; a
# floating window is reached when it is its workspace's focus or lies beside the focused one,
# and otherwise the script says so and exits with status 1, its workspace shown.
#
# Needs revori, jq, and dmenu or rofi on PATH (without them, it says so and exits with status
# 127). A menu closed without a choice ends the script with the menu's status, changing
# nothing. Each request gets two seconds (KIV_TIMEOUT seconds, when set): then the status is 124.
set -u

me=window-picker.sh
# Each program this script runs, or a report naming the first one missing, with status 127 as
# for any command not found (and never a window manager's fault).
for program in revori jq; do
  if ! command -v "$program" >/dev/null 2>&1; then
    echo "$me: $program is not on PATH" >&2
    exit 127
  fi
done
if command -v dmenu >/dev/null 2>&1; then
  menu() { dmenu -i -l 20 -p window; }
elif command -v rofi >/dev/null 2>&1; then
  menu() { rofi -dmenu -i -p window; }
else
  echo "$me: neither dmenu nor rofi is on PATH" >&2
  exit 127
fi
wait=${KIV_TIMEOUT:-2}
# revori, given that time; a failure has been reported on standard error, once.
ask() {
  timeout "$wait" revori "$@"
  status=$?
  if [ "$status" -eq 124 ]; then
    echo "$me: kiv did not answer within $wait seconds" >&2
  fi
  return "$status"
}

tree=$(ask get-tree) || exit
# The windows, tiled and floating, in the order of their ids, each with the workspace that holds it. A title's line
# breaks become spaces, so that each window is one line of the menu.
windows=$(printf '%s\n' "$tree" | jq -c '
  [.nodes[].nodes[] | .number as $workspace
   | .. | objects | select(.type == "window") | {id, title, rect, workspace: $workspace}]
  | sort_by(.id) | .[]')
choice=$(printf '%s\n' "$windows" | jq -r '"\(.id) \(.title | gsub("[\n\r]"; " "))"' | menu) ||
  exit
id=${choice%% *}
target=$(printf '%s\n' "$windows" | jq -c --arg id "$id" 'select((.id | tostring) == $id)')
if [ -z "$target" ]; then
  echo "$me: no window $id" >&2
  exit 1
fi
workspace=$(printf '%s\n' "$target" | jq -r .workspace)
ask workspace "$workspace" || exit

# The direction in which the target lies wholly beyond the focused window's edge, preferring
# one along which the two overlap (where `focus` looks first); nothing when there is none.
direction='
  def overlap(a; a_size; b; b_size): a < b + b_size and b < a + a_size;
  .[0].rect as $f | .[1].rect as $t
  | [ {d: "right", beyond: ($t.x >= $f.x + $f.width),  along: overlap($f.y; $f.height; $t.y; $t.height)},
      {d: "left",  beyond: ($t.x + $t.width <= $f.x),  along: overlap($f.y; $f.height; $t.y; $t.height)},
      {d: "down",  beyond: ($t.y >= $f.y + $f.height), along: overlap($f.x; $f.width; $t.x; $t.width)},
      {d: "up",    beyond: ($t.y + $t.height <= $f.y), along: overlap($f.x; $f.width; $t.x; $t.width)} ]
  | map(select(.beyond)) | (map(select(.along)) + .) | first(.[].d) // empty'
steps=$(printf '%s\n' "$windows" | wc -l)
previous=
while [ "$steps" -gt 0 ]; do
  focused=$(ask get-focused) || exit
  now=$(printf '%s\n' "$focused" | jq -r '.id // empty')
  [ "$now" = "$id" ] && exit 0
  [ "$now" = "$previous" ] && break
  step=$(printf '%s\n%s\n' "$focused" "$target" | jq -rs "$direction")
  [ -n "$step" ] || break
  ask focus "$step" || exit
  previous=$now
  steps=$((steps - 1))
done
echo "$me: kiv cannot focus a window by its id, and focus moves do not reach window $id; its workspace $workspace is shown" >&2
exit 1
