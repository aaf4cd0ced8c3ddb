#!/bin/sh
# The focused window's title, or an empty line when no window has the focus (an empty
# workspace) or kiv does not answer within two seconds (KIV_TIMEOUT seconds, when set).
#
#   focused-title.sh
#
# Needs revori on PATH, and jq. Without revori on PATH the script says so on standard error and
# exits with status 127.
set -u

if ! command -v revori >/dev/null 2>&1; then
  echo "focused-title.sh: revori is not on PATH" >&2
  exit 127
fi
title=$(timeout "${KIV_TIMEOUT:-2}" revori get-focused 2>/dev/null | jq -r '.title // ""' 2>/dev/null)
printf '%s\n' "${title:-}"
