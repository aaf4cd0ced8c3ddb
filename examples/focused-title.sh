#!/bin/sh
# The focused window's title, or an empty line when no window has the focus (an empty
# workspace) or kiv does not answer within two seconds.
#
#   focused-title.sh
set -u

title=$(timeout 2 revori get-focused 2>/dev/null | jq -r '.title // ""' 2>/dev/null)
printf '%s\n' "${title:-}"
