#!/usr/bin/env bash
# The JSON throughput benchmark: how fast `revori get-tree` reads and prints a large reply, side
# by side with a floor that only copies the bytes and, when given, with another build of revori
# (the last landed one, say). Each is timed as a whole process against a stand-in window manager
# that serves a generated reply, in alternating rounds so that the machine's noise spreads over
# all of them.
#
#   bench/json/run.sh BUILD-DIR [--against OTHER-REVORI]
#
# OTHER-REVORI is a revori executable, or a build directory holding src/revori; it is timed,
# measured and counted beside BUILD-DIR's as "base".
#
# Environment (defaults in brackets):
#   JSON_BENCH_SIZES    reply sizes in MB of 10^6 bytes ["1 16 64"]; memory is measured on each,
#                       instructions on the smallest
#   JSON_BENCH_SHUFFLED sizes of the replies whose objects each have their keys in an order of
#                       their own, timed too, instructions on the smallest ["1 16"]
#   JSON_BENCH_ROUNDS   alternating rounds per size [5]
#   JSON_BENCH_RUNS     timed runs of each printer per round on the largest size [2]; smaller
#                       replies get proportionally more, up to 20
#   JSON_BENCH_RESULTS  where results are kept [bench/results/json]
#   JSON_BENCH_SKIP     space-separated steps to leave out: time memory callgrind perftest
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
build=build-bench
against=
while (($# > 0)); do
  case $1 in
    --against)
      (($# > 1)) || { echo "--against needs a revori executable or build directory" >&2; exit 2; }
      against=$2
      shift 2
      ;;
    -*) echo "usage: $0 [BUILD-DIR] [--against OTHER-REVORI]" >&2; exit 2 ;;
    *) build=$1; shift ;;
  esac
done
build=$(cd "$build" && pwd)
bin=$build/bench/json
revori=$build/src/revori
if [[ -n "$against" ]]; then
  [[ -d "$against" ]] && against=$against/src/revori
  [[ -x "$against" ]] || { echo "not an executable: $against" >&2; exit 2; }
  against=$(realpath "$against")
fi
sizes=(${JSON_BENCH_SIZES:-1 16 64})
shuffled_sizes=(${JSON_BENCH_SHUFFLED:-1 16})
rounds=${JSON_BENCH_ROUNDS:-5}
runs=${JSON_BENCH_RUNS:-2}
results=${JSON_BENCH_RESULTS:-$repo/bench/results/json}
skip=" ${JSON_BENCH_SKIP:-} "
seed=1

for program in json_generate json_peer json_print_floor; do
  if [[ ! -x "$bin/$program" ]]; then
    echo "missing $bin/$program: build with -DREVORI_BENCH=ON" >&2
    exit 1
  fi
done
for tool in hyperfine python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "missing $tool: run tools/install-deps.sh --bench" >&2
    exit 1
  fi
done

work=$(mktemp -d)
peer=
stop_peer() {
  if [[ -n "$peer" ]]; then
    kill "$peer" 2>/dev/null || true
    wait "$peer" 2>/dev/null || true
    peer=
  fi
}
trap 'stop_peer; rm -rf "$work"' EXIT

# The printers see the peer's socket as revori does: $XDG_RUNTIME_DIR/kiv.sock.
export XDG_RUNTIME_DIR=$work
socket=$work/kiv.sock

start_peer() {
  stop_peer
  rm -f "$socket"
  "$bin/json_peer" "$socket" "$1" &
  peer=$!
  for _ in $(seq 100); do
    [[ -S "$socket" ]] && return 0
    sleep 0.05
  done
  echo "the peer did not start" >&2
  exit 1
}

rm -rf "$results"
mkdir -p "$results"

names=(ours floor)
declare -A command=(
  [ours]="$revori get-tree"
  [floor]="$bin/json_print_floor"
)
if [[ -n "$against" ]]; then
  names=(ours base floor)
  command[base]="$against get-tree"
fi
for name in "${names[@]}"; do
  echo "$name ${command[$name]}"
done >"$results/printers.txt"

# Sanity: each revori prints a small reply as it must, and the floor echoes it; a wrong printer
# stops the run.
small='{"success":true,"data":{"b":1,"a":[true,null,"\u00e9\n"],"c":{}}}'
printf '%s\n' "$small" >"$work/small.json"
indented=$'{\n  "a": [\n    true,\n    null,\n    "\xc3\xa9\\n"\n  ],\n  "b": 1,\n  "c": {}\n}'
declare -A expected
for name in "${names[@]}"; do
  expected[$name]=$indented
done
expected[floor]=$small
start_peer "$work/small.json"
for name in "${names[@]}"; do
  if [[ "$(${command[$name]} 2>&1)" != "${expected[$name]}" ]]; then
    echo "$name (${command[$name]}) does not print the small reply correctly" >&2
    exit 1
  fi
done
printers=("${names[@]}")

# A case is a size in MB, with "-shuffled" for the replies whose keys come shuffled.
cases=("${sizes[@]}")
for mb in "${shuffled_sizes[@]}"; do
  cases+=("$mb-shuffled")
done
echo "generating replies of ${sizes[*]} MB, shuffled ${shuffled_sizes[*]} MB (seed $seed)"
: >"$results/sizes.txt"
for case in "${cases[@]}"; do
  order=fixed
  [[ "$case" == *-shuffled ]] && order=shuffled
  "$bin/json_generate" "$((${case%-shuffled} * 1000000))" "$seed" "$work/reply-$case.json" "$order"
  echo "$case $(stat -c %s "$work/reply-$case.json")" >>"$results/sizes.txt"
done
largest=${sizes[-1]}
smallest=${sizes[0]}
for mb in "${sizes[@]}"; do
  ((mb > largest)) && largest=$mb
  ((mb < smallest)) && smallest=$mb
done

if [[ "$skip" != *" time "* ]]; then
  for case in "${cases[@]}"; do
    mb=${case%-shuffled}
    start_peer "$work/reply-$case.json"
    size_runs=$((runs * largest / mb))
    ((size_runs > 20)) && size_runs=20
    ((size_runs < runs)) && size_runs=$runs
    echo "timing the $case MB reply: $rounds rounds of ${printers[*]}, $size_runs runs each"
    for round in $(seq "$rounds"); do
      # Rotate the order each round so that no printer always runs first or last.
      args=()
      count=${#printers[@]}
      for i in $(seq 0 $((count - 1))); do
        name=${printers[$(((i + round) % count))]}
        args+=(-n "$name" "${command[$name]}")
      done
      warmup=0
      ((round == 1)) && warmup=1
      hyperfine -N --style basic --warmup "$warmup" --runs "$size_runs" \
        --export-json "$results/times-$case-$round.json" "${args[@]}" >/dev/null
    done
  done
fi

if [[ "$skip" != *" memory "* ]]; then
  for mb in "${sizes[@]}"; do
    echo "measuring peak memory on the $mb MB reply"
    start_peer "$work/reply-$mb.json"
    for name in "${printers[@]}"; do
      /usr/bin/time -f %M -o "$results/memory-$mb-$name.txt" ${command[$name]} >/dev/null
    done
  done
fi

if [[ "$skip" != *" callgrind "* ]] && command -v valgrind >/dev/null; then
  callgrind_cases=("$smallest")
  if ((${#shuffled_sizes[@]} > 0)); then
    smallest_shuffled=${shuffled_sizes[0]}
    for mb in "${shuffled_sizes[@]}"; do
      ((mb < smallest_shuffled)) && smallest_shuffled=$mb
    done
    callgrind_cases+=("$smallest_shuffled-shuffled")
  fi
  for case in "${callgrind_cases[@]}"; do
    echo "counting instructions on the $case MB reply (callgrind)"
    start_peer "$work/reply-$case.json"
    suffix=
    [[ "$case" == *-shuffled ]] && suffix=-shuffled
    for name in "${printers[@]}"; do
      [[ "$name" == floor ]] && continue
      valgrind --tool=callgrind --callgrind-out-file="$results/callgrind-$name$suffix.out" \
        ${command[$name]} >/dev/null 2>"$results/callgrind-$name$suffix.log"
    done
  done
  if [[ -f "$results/callgrind-ours.out" ]]; then
    callgrind_annotate "$results/callgrind-ours.out" >"$results/callgrind-ours.txt" 2>/dev/null ||
      true
  fi
fi
stop_peer

if [[ "$skip" != *" perftest "* ]]; then
  if [[ -x "$bin/json_protocol_perftest" ]]; then
    mbs=$(printf '%s,' "${sizes[@]}")
    mbs=${mbs%,}
    # The 64 MB reply makes the in-process run long for little more insight; leave it out.
    mbs=$(echo "$mbs" | tr ',' '\n' | awk '$1 <= 16' | paste -sd, -)
    echo "in-process benchmark of revori's JSON library ($mbs MB)"
    "$bin/json_protocol_perftest" --mb="$mbs" --benchmark_out="$results/perftest.json" \
      --benchmark_out_format=json >"$results/perftest.txt"
  else
    echo "warning: json_protocol_perftest is not built; no in-process figures" >&2
  fi
fi

echo
python3 "$here/summary.py" "$results" | tee "$results/summary.txt"
if [[ -f "$results/callgrind-ours.txt" ]]; then
  echo
  echo "Where revori spends its instructions ($smallest MB reply;" \
    "whole list in $results/callgrind-ours.txt):"
  grep -E '^ *[0-9,]+ ' "$results/callgrind-ours.txt" | grep -v 'PROGRAM TOTALS' | head -15 |
    sed -E 's/ \[[^]]*\]$//; s/\?\?\?://' | cut -c1-160
fi
