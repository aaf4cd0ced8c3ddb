#!/usr/bin/env bash
# `build-progress.sh LOG PROGRAM... -- COMMAND...`: runs COMMAND, a build, with its output appended
# to LOG, and shows instead how far it is: on a terminal, the build's own percentage on one line
# that it rewrites; everywhere, a line for each of PROGRAM (CMake target names) as it is built.
# CMake's Makefile generator says "[ 45%] ..." and "Built target NAME", Ninja "[12/80] ...".
# When COMMAND fails, the end of LOG is shown; its exit status is this script's.
set -uo pipefail

log=$1
shift
programs=()
while (($# > 0)) && [[ $1 != -- ]]; do
  programs+=("$1")
  shift
done
(($# > 1)) || { echo "usage: $0 LOG PROGRAM... -- COMMAND..." >&2; exit 2; }
shift

# Read once: whether the percentage can be rewritten in place.
on_terminal=0
[[ -t 1 ]] && on_terminal=1

show_progress() {
  local line percent shown_percent='' program
  while IFS= read -r line; do
    printf '%s\n' "$line" >>"$log"
    percent=''
    if [[ $line =~ ^\[\ *([0-9]+)%\] ]]; then
      percent=${BASH_REMATCH[1]}
    elif [[ $line =~ ^\[([0-9]+)/([0-9]+)\] ]] && ((BASH_REMATCH[2] > 0)); then
      percent=$((100 * BASH_REMATCH[1] / BASH_REMATCH[2]))
    fi
    if ((on_terminal)) && [[ -n $percent && $percent != "$shown_percent" ]]; then
      printf '\r  %3d%%' "$percent"
      shown_percent=$percent
    fi
    for program in "${programs[@]}"; do
      if [[ $line == *"Built target $program" ]]; then
        ((on_terminal)) && printf '\r'
        printf '  built %s\n' "$program"
        shown_percent=''
      fi
    done
  done
  ((on_terminal)) && [[ -n $shown_percent ]] && printf '\r      \r'
  return 0
}

"$@" 2>&1 | show_progress
status=${PIPESTATUS[0]}
if ((status != 0)); then
  tail -n 30 "$log"
  echo "the build failed (exit status $status); its log is $log" >&2
fi
exit "$status"
