#!/usr/bin/env bash
# What one key press costs: `revori focus left` against a peer that answers at once, beside the
# least a process can do for the same exchange (the static C floor), its dynamically linked
# twin, /bin/true, netcat and socat.
#
# Commands run without a shell (hyperfine -N). hyperfine runs one command's runs in a row, so
# the commands take turns, in an order that rotates, in ROUNDS short rounds of RUNS runs each;
# every run of every round is kept, and the medians and ratios below are over all of them.
# Instruction counts come from callgrind, which is repeatable on a busy machine where wall time
# is not. "vs floor" divides the overall medians; "per round" is the median over the rounds of
# the same ratio within a round.
#
#   bench/startup/run.sh BUILD_DIR      (ROUNDS=10 RUNS=100 by default)
#   bench/startup/run.sh BUILD_DIR --against OTHER-REVORI
# --against adds another revori (an executable or a build directory: the last landed one, or
# another way of linking this one) to every table, in the same rounds.
# Writes bench/results/startup.txt (the table), startup-*.ms (every run) and startup.png.
set -euo pipefail

build=build-bench
against=
while (($# > 0)); do
  case $1 in
    --against)
      (($# > 1)) || { echo "--against needs a revori executable or build directory" >&2; exit 2; }
      against=$2
      shift 2
      ;;
    -*) echo "usage: $0 [BUILD_DIR] [--against OTHER-REVORI]" >&2; exit 2 ;;
    *) build=$1; shift ;;
  esac
done
build=$(cd "$build" && pwd)
if [[ -n "$against" ]]; then
  [[ -d "$against" ]] && against=$against/src/revori
  [[ -x "$against" ]] || { echo "not an executable: $against" >&2; exit 2; }
  against=$(realpath "$against")
fi
rounds=${ROUNDS:-10}
runs=${RUNS:-100}
here=$(cd "$(dirname "$0")" && pwd)
results=$here/../results
mkdir -p "$results"
results=$(cd "$results" && pwd)
programs=$build/bench/startup
revori=$build/src/revori

work=$(mktemp -d /tmp/revori-startup-XXXXXX)
peer=
cleanup() {
  if [[ -n "$peer" ]]; then
    kill "$peer" 2>/dev/null
    wait "$peer" 2>/dev/null || true  # the peer's status, 143 once killed, is no failure of ours
  fi
  rm -rf "$work"
}
trap cleanup EXIT

socket=$work/kiv.sock
export XDG_RUNTIME_DIR=$work
"$programs/startup_peer" "$socket" &
peer=$!
for _ in $(seq 100); do [[ -S "$socket" ]] && break; sleep 0.05; done
[[ -S "$socket" ]] || { echo "the peer did not start" >&2; exit 1; }
printf '{"args":{"direction":"left"},"command":"focus"}\n' >"$work/request"

# The functions a run executes are laid out side by side from src/hot-path.order; a stale order
# still builds and runs correctly, only with more page faults.
check=0
python3 "$here/../../tools/hot_functions.py" "$build" --check "$here/../../src/hot-path.order" \
  >"$work/hot-path.check" 2>&1 || check=$?
((check == 0 || check == 77)) || cat "$work/hot-path.check" >&2

names=(revori floor-static floor-dynamic true nc socat launcher)
declare -A command=(
  [revori]="$revori focus left"
  [floor-static]="$programs/startup_floor_static"
  [floor-dynamic]="$programs/startup_floor_dynamic"
  [true]="/bin/true"
  [nc]="$programs/startup_stdin_from $work/request $(command -v nc) -N -U $socket"
  [socat]="$(command -v socat) OPEN:$work/request!!STDOUT UNIX-CONNECT:$socket"
  [launcher]="$programs/startup_stdin_from $work/request /bin/true"
)
declare -A label=(
  [revori]="revori focus left"
  [against]="--against: focus left"
  [floor-static]="floor: static C"
  [floor-dynamic]="floor: dynamic C"
  [true]="/bin/true"
  [nc]="nc -N -U (via stdin_from)"
  [socat]="socat"
  [launcher]="stdin_from /bin/true"
)
if [[ -n "$against" ]]; then
  names=(revori against "${names[@]:1}")
  command[against]="$against focus left"
fi

for name in "${names[@]}"; do : >"$results/startup-$name.ms"; done
# The order rotates each round, so that no command always runs first or right after the same
# other one.
for round in $(seq "$rounds"); do
  shift_by=$((round % ${#names[@]}))
  for name in "${names[@]:shift_by}" "${names[@]:0:shift_by}"; do
    hyperfine -N --style none --warmup 5 --runs "$runs" \
      --export-json "$work/$name.json" "${command[$name]}" >/dev/null
    jq -r '.results[0].times[] * 1000' "$work/$name.json" >"$work/$name.$round.ms"
    cat "$work/$name.$round.ms" >>"$results/startup-$name.ms"
  done
  echo "round $round of $rounds done" >&2
done

median() { sort -g "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# Total instructions of one run. glibc's start-up scans the environment, so the count grows with
# it: "inherited" runs in run.sh's own environment, "empty" with XDG_RUNTIME_DIR alone.
instructions() {
  local environment=$1
  shift
  local prefix=()
  [[ "$environment" == empty ]] && prefix=(env -i "XDG_RUNTIME_DIR=$work")
  "${prefix[@]}" valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" "$@" \
    >/dev/null 2>&1
  awk '/^(summary|totals):/ { print $2; exit }' "$work/callgrind.out"
}

# The median over the rounds of a command's median divided by the floor's in the same round:
# steadier than the ratio of overall medians when the machine's load changes between rounds.
ratio_of_rounds() {
  for round in $(seq "$rounds"); do
    echo "$(median "$work/$1.$round.ms") / $(median "$work/floor-static.$round.ms")" | bc -l
  done >"$work/ratios"
  median "$work/ratios"
}

floor=$(median "$results/startup-floor-static.ms")
{
  echo "Start-up of one exchange, $rounds alternating rounds of $runs runs each ($(date -u '+%Y-%m-%d %H:%M UTC'))"
  echo
  printf '%-28s %12s %10s %12s\n' "command" "median (ms)" "vs floor" "per round"
  for name in "${names[@]}"; do
    m=$(median "$results/startup-$name.ms")
    printf '%-28s %12.3f %9.2fx %11.2fx\n' "${label[$name]}" "$m" "$(echo "$m / $floor" | bc -l)" \
      "$(ratio_of_rounds "$name")"
  done
  echo
  printf '%-28s %12s %10s %12s %10s\n' "instructions (callgrind)" "inherited" "vs floor" \
    "empty env" "vs floor"
  floor_inherited=$(instructions inherited "$programs/startup_floor_static")
  floor_empty=$(instructions empty "$programs/startup_floor_static")
  counted=(revori floor-static floor-dynamic)
  [[ -n "$against" ]] && counted=(revori against floor-static floor-dynamic)
  for name in "${counted[@]}"; do
    inherited=$(instructions inherited ${command[$name]})
    empty=$(instructions empty ${command[$name]})
    printf '%-28s %12d %9.2fx %12d %9.2fx\n' "${label[$name]}" \
      "$inherited" "$(echo "$inherited / $floor_inherited" | bc -l)" \
      "$empty" "$(echo "$empty / $floor_empty" | bc -l)"
  done
  echo "(the inherited environment holds $(env | wc -l) variables)"
  if [[ -n "$against" ]]; then echo "(--against: $against)"; fi
} | tee "$results/startup.txt"

gnuplot <<GNUPLOT
set terminal pngcairo size 900,520 font ",11"
set output "$results/startup.png"
set title "Wall time of one exchange per process ($rounds x $runs runs each)"
set ylabel "milliseconds per run (log scale)"
set logscale y
set grid ytics
set style fill solid 0.35 border -1
set style boxplot outliers pointtype 7
set pointsize 0.3
set style data boxplot
set boxwidth 0.5
set key off
set xtics ("revori focus left" 1, "floor: static C" 2, "nc -U" 3, "socat" 4)
plot "$results/startup-revori.ms" using (1):1, \
     "$results/startup-floor-static.ms" using (2):1, \
     "$results/startup-nc.ms" using (3):1, \
     "$results/startup-socat.ms" using (4):1
GNUPLOT
echo "chart: $results/startup.png" >&2
