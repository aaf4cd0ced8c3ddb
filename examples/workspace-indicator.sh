#!/bin/sh
# A status-bar workspace indicator: one line with every workspace that is shown or holds
# windows, the focused one in brackets, for example "1 [3] 6".
#
#   workspace-indicator.sh          print the line once
#   workspace-indicator.sh 1        print it every second, for a bar that reads lines
#
# Needs revori and jq. When kiv does not answer within two seconds the line is "?", so a frozen
# window manager never blocks the bar.
set -u

line() {
  if workspaces=$(timeout 2 revori get-workspaces 2>/dev/null); then
    printf '%s\n' "$workspaces" |
      jq -r '[.[] | select(.visible or .windows > 0)
               | if .focused then "[\(.number)]" else "\(.number)" end] | join(" ")'
  else
    echo "?"
  fi
}

if [ "$#" -eq 0 ]; then
  line
  exit 0
fi
while :; do
  line
  sleep "$1"
done
