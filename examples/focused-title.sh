#!/bin/sh
# The focused window's title, or an empty line when no window has the focus (an empty
# workspace) or kiv does not answer within two seconds (KIV_TIMEOUT seconds, when set).
#
#   focused-title.sh
#
# Needs revori and jq on PATH. Without either the script says so on standard error and exits
# with status 127.
set -u

me=focused-title.sh
# Each program this script runs, or a report naming the first one missing, with status 127 as
# for any command not found (and never a window manager's fault).
for program in revori jq; do
  if ! command -v "$program" >/dev/null 2>&1; then
    echo "$me: $program is not on PATH" >&2
    exit 127
  fi
done
title=$(timeout "${KIV_TIMEOUT:-2}" revori get-focused 2>/dev/null | jq -r '.title // ""' 2>/dev/null)
printf '%s\n' "${title:-}"
