#!/bin/sh
# Moves the focused window to the next monitor and follows it there: bound to a key, the
# window and the focus arrive together.
#
#   move-to-next-monitor.sh
#
# Needs revori on PATH. revori's exit status tells whether a step was refused (for example when
# no window has the focus); the script stops at the first refusal and passes its status on.
# Each step gets two seconds (KIV_TIMEOUT seconds, when set), so that a frozen window manager
# does not leave one waiting script per key press: then the status is 124.
set -u

me=move-to-next-monitor.sh
# Each program this script runs, or a report naming the first one missing, with status 127 as
# for any command not found (and never a window manager's fault).
for program in revori; do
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

ask move-to-monitor next || exit
ask focus-monitor next || exit
