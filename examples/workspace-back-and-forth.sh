#!/bin/sh
# Switches to workspace N, or back to the workspace before it when N is already shown: pressing
# the same key twice goes back and forth between the last two workspaces.
#
#   workspace-back-and-forth.sh N
#
# Needs revori and jq on PATH (without either, it says so and exits with status 127). revori keeps no state between runs, so the script remembers the
# workspace it left in a file of the user's own: in $XDG_RUNTIME_DIR, else in the home
# directory (never in a directory that others may write to). Only a workspace that kiv named is
# remembered, and only once the switch is done; when kiv answers with an error, with something
# that is not a workspace list, or not at all within two seconds (KIV_TIMEOUT seconds, when
# set), the script says so once on standard error, exits with a status other than 0 (revori's,
# 124 for no answer, or 1) and leaves the remembered workspace as it was.
set -u

me=workspace-back-and-forth.sh
if [ "$#" -ne 1 ]; then
  echo "usage: $me N" >&2
  exit 2
fi
# Each program this script runs, or a report naming the first one missing, with status 127 as
# for any command not found (and never a window manager's fault).
for program in revori jq; do
  if ! command -v "$program" >/dev/null 2>&1; then
    echo "$me: $program is not on PATH" >&2
    exit 127
  fi
done
wanted=$1
state="${XDG_RUNTIME_DIR:-$HOME}/.kiv-previous-workspace"

# Whether $1 is a workspace number: digits only.
is_number() {
  case $1 in
    '' | *[!0-9]*) return 1 ;;
    *) return 0 ;;
  esac
}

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

# revori reports its own failures (kiv down, a refusal, a reply that is not JSON).
workspaces=$(ask get-workspaces) || exit
current=$(printf '%s\n' "$workspaces" | jq -r '.[] | select(.focused) | .number' 2>/dev/null)
if ! is_number "$current"; then
  echo "$me: kiv did not say which workspace is shown" >&2
  exit 1
fi
if [ "$wanted" = "$current" ] && [ -f "$state" ]; then
  previous=$(cat "$state")
  is_number "$previous" && wanted=$previous
fi
ask workspace "$wanted" || exit
if [ "$wanted" != "$current" ]; then
  # Written aside and renamed, so that the file always holds a whole number.
  (umask 077 && printf '%s\n' "$current" >"$state.$$" && mv -f "$state.$$" "$state")
fi
