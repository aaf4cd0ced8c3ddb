#!/bin/sh
# A status-bar workspace indicator: one line with every workspace that is shown or holds
# windows, the focused one in brackets, for example "1 [3] 6".
#
#   workspace-indicator.sh          print the line once
#   workspace-indicator.sh 1        print it every second, for a bar that reads lines
#
# Needs revori and jq on PATH. When kiv does not answer within two seconds (KIV_TIMEOUT
# seconds, when set), or cannot be reached, the line is "?", so a frozen window manager never
# blocks the bar; revori's own message is left out, so that a bar's log does not fill up while
# kiv is away. Without revori or jq on PATH the script says so on standard error and exits with
# status 127.
set -u

me=workspace-indicator.sh
# Each program this script runs, or a report naming the first one missing, with status 127 as
# for any command not found (and never a window manager's fault).
for program in revori jq; do
  if ! command -v "$program" >/dev/null 2>&1; then
    echo "$me: $program is not on PATH" >&2
    exit 127
  fi
done

line() {
  if workspaces=$(timeout "${KIV_TIMEOUT:-2}" revori get-workspaces 2>/dev/null); then
    printf '%s\n' "$workspaces" |
      jq -r '[.[] | select(.visible or .windows > 0)
               | if .focused then "[\(.number)]" else "\(.number)" end] | join(" ")'
  else
    echo "?"
  fi
}

if [ "$#" -eq 0 ]; then
  line
  exit
fi
while :; do
  line
  sleep "$1"
done
