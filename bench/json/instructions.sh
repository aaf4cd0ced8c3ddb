#!/usr/bin/env bash
# Whole-process instructions of `revori get-tree` per reply byte, counted by callgrind: the figure
# that the speed techniques of src/protocol cite beside them. Unlike wall time it does not move
# with the machine's load, so two builds can be compared one after the other.
#
#   bench/json/instructions.sh BUILD-DIR [MB] [fixed|shuffled]     (defaults: 16 fixed)
#
# BUILD-DIR needs the benchmark programs (-DREVORI_BENCH=ON); the reply is json_generate's, seed 1.
set -euo pipefail

build=$(cd "${1:-build-bench}" && pwd)
mb=${2:-16}
order=${3:-fixed}
bin=$build/bench/json
command -v valgrind >/dev/null || { echo "missing valgrind" >&2; exit 1; }

work=$(mktemp -d)
peer=
cleanup() {
  if [[ -n "$peer" ]]; then
    kill "$peer" 2>/dev/null
    wait "$peer" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

"$bin/json_generate" "$((mb * 1000000))" 1 "$work/reply.json" "$order"
export XDG_RUNTIME_DIR=$work
"$bin/json_peer" "$work/kiv.sock" "$work/reply.json" &
peer=$!
for _ in $(seq 100); do [[ -S "$work/kiv.sock" ]] && break; sleep 0.05; done
valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" "$build/src/revori" get-tree \
  >/dev/null 2>"$work/callgrind.log"
total=$(awk '/^(summary|totals):/ {print $2; exit}' "$work/callgrind.out")
bytes=$(stat -c %s "$work/reply.json")
echo "$mb MB reply, keys $order: $total instructions, $(echo "scale=2; $total / $bytes" | bc) per byte"
