#!/bin/sh
# Moves the focused window to the next monitor and follows it there: bound to a key, the
# window and the focus arrive together.
#
#   move-to-next-monitor.sh
#
# revori's exit status tells whether a step was refused (for example when no window has the
# focus); the script stops at the first refusal and passes its status on.
set -eu

revori move-to-monitor next
revori focus-monitor next
