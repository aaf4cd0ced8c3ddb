#!/usr/bin/env bash
# Times kiv-sim reading a --layout file of many monitors, for each count given (default 10000
# 20000 40000 200000). Such a file is refused (a workspace shows on one monitor only), so each
# run ends after the whole monitor list has been read; the times (wall, and user plus system CPU)
# are those of the whole process.
# Usage: bench/sim/layout.sh BUILD_DIR [MONITORS...]
set -euo pipefail
build=${1:-build-bench}
shift || true
counts=("$@")
[[ ${#counts[@]} -gt 0 ]] || counts=(10000 20000 40000 200000)
kiv_sim=$build/sim/kiv-sim

dir=$(mktemp -d "${TMPDIR:-/tmp}/kiv-sim-layout.XXXXXX")
trap 'rm -rf "$dir"' EXIT

# Monitors M0, M1, ... side by side, all showing workspace 1; the ten workspaces on M0.
write_layout() {
  local monitors=$1
  awk -v n="$monitors" 'BEGIN {
    printf "{\"monitors\":["
    for (i = 0; i < n; i++) {
      printf "%s{\"focused\":%s,\"name\":\"M%d\",\"rect\":{\"height\":1080,\"width\":1920,\"x\":%d,\"y\":0},\"workspace\":1}",
        (i ? "," : ""), (i ? "false" : "true"), i, (i % 500) * 1920
    }
    printf "],\"workspaces\":["
    for (w = 1; w <= 10; w++) printf "%s{\"monitor\":\"M0\",\"number\":%d}", (w > 1 ? "," : ""), w
    printf "],\"tree\":{\"type\":\"root\",\"nodes\":[]}}\n"
  }'
}

printf '%10s %12s %8s %8s  %s\n' monitors bytes wall cpu outcome
for count in "${counts[@]}"; do
  file=$dir/layout-$count.json
  write_layout "$count" >"$file"
  # bash's time: the wall time, then the user and system CPU time added up.
  times=$( { TIMEFORMAT='%R %U %S'; time { "$kiv_sim" --socket "$dir/kiv.sock" --layout "$file" \
             >/dev/null 2>"$dir/err"; echo $? >"$dir/status"; }; } 2>&1 )
  read -r wall user system <<<"$times"
  status=$(<"$dir/status")
  printf '%10d %12d %8.2f %8.2f  status %d: %s\n' "$count" "$(stat -c %s "$file")" "$wall" \
    "$(echo "$user + $system" | bc)" "$status" "$(sed "s|^kiv-sim: bad layout $file: ||" "$dir/err")"
done
