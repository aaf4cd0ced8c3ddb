#!/bin/sh
# Moves the focused window to the first workspace of the focused monitor that holds no windows,
# and shows that workspace: a fresh workspace for the window, with the focus on it.
#
#   move-to-empty-workspace.sh
#
# Needs revori and jq on PATH (without either, it says so and exits with status 127). When every
# workspace of the monitor holds windows it says so and exits with status 1, moving nothing;
# when kiv refuses a step (no window has the focus) revori's report and status stand. Each step
# gets two seconds (KIV_TIMEOUT seconds, when set): then the status is 124.
set -u

me=move-to-empty-workspace.sh
# Each program this script runs, or a report naming the first one missing, with status 127 as
# for any command not found (and never a window manager's fault).
for program in revori jq; do
  if ! command -v "$program" >/dev/null 2>&1; then
    echo "$me: $program is not on PATH" >&2
    exit 127
  fi
done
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

workspaces=$(ask get-workspaces) || exit
# kiv's workspaces are numbers tied to monitors: the candidates are those of the monitor that
# shows the focused workspace, in order.
empty=$(printf '%s\n' "$workspaces" | jq -r '
  (first(.[] | select(.focused)) | .monitor) as $monitor
  | first(.[] | select(.monitor == $monitor and .windows == 0) | .number) // empty') || {
  echo "$me: kiv's workspace list is not one" >&2
  exit 1
}
if [ -z "$empty" ]; then
  echo "$me: every workspace of the focused monitor holds windows" >&2
  exit 1
fi
ask move-to-workspace "$empty" || exit
ask workspace "$empty"
