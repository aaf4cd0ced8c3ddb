#!/usr/bin/env bash
# Runs each fuzz target for a bounded time on a working copy of its seeds, and prints libFuzzer's
# final figures per target. Exits non-zero when a target finds a crash, a leak, a time-out or a
# broken property; the reproducer is left in fuzz/corpus-work/ beside the log.
#
#   bash fuzz/run.sh BUILD_DIR [SECONDS_PER_TARGET] [TARGET...]
#
# Targets: json cli reply sim (all by default). The working corpora in fuzz/corpus-work/ are kept
# between runs, so a later run starts from what earlier ones found. The JSON target also starts
# from the JSONTestSuite corpus in tests/data/.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: fuzz/run.sh BUILD_DIR [SECONDS_PER_TARGET] [TARGET...]}" && pwd)
seconds=${2:-60}
shift $(($# < 2 ? $# : 2))
targets=("$@")
((${#targets[@]})) || targets=(json cli reply sim)

work=$root/fuzz/corpus-work
suite=$root/tests/data/JSONTestSuite
status=0

# Copies a seed into a working corpus unless an earlier run put it there.
seed() { [[ -e $2 ]] || cp "$1" "$2"; }

for target in "${targets[@]}"; do
  binary=$build/fuzz/fuzz_$target
  if [[ ! -x $binary ]]; then
    echo "$target: no binary at $binary" >&2
    status=1
    continue
  fi
  corpus=$work/$target
  mkdir -p "$corpus"
  for file in "$root/fuzz/seeds/$target/"*; do seed "$file" "$corpus/$(basename "$file")"; done
  if [[ $target == json ]]; then
    for file in "$suite"/test_parsing/*.json "$suite"/test_transform/*.json; do
      seed "$file" "$corpus/suite-$(basename "$(dirname "$file")")-$(basename "$file")"
    done
  fi
  options=(-max_total_time="$seconds" -print_final_stats=1 -timeout=10 -rss_limit_mb=2048
    -max_len=8192 -artifact_prefix="$work/$target-")
  # The hand-picked words, and those the build generates from the command table (cli).
  dictionaries=()
  for dictionary in "$root/fuzz/$target.dict" "$build/tools/gen/generated/$target.dict"; do
    [[ -f $dictionary ]] && dictionaries+=("$dictionary")
  done
  if ((${#dictionaries[@]})); then
    cat "${dictionaries[@]}" >"$work/$target.dict"
    options+=(-dict="$work/$target.dict")
  fi

  log=$work/$target.log
  start=$(date +%s)
  if "$binary" "${options[@]}" "$corpus" >"$log" 2>&1; then
    verdict=ok
  else
    verdict=FAILED
    status=1
  fi
  elapsed=$(($(date +%s) - start))
  # The last status line holds the coverage; the final stats hold the executions.
  figures=$(grep -E '^#[0-9]+' "$log" | tail -n 1 | grep -oE 'cov: [0-9]+ ft: [0-9]+ corp: [0-9]+' || true)
  runs=$(grep -oE 'number_of_executed_units: [0-9]+' "$log" | grep -oE '[0-9]+$' || echo '?')
  echo "$target: $verdict, $runs executions in ${elapsed} s, ${figures:-no figures}"
  if [[ $verdict == FAILED ]]; then
    grep -E 'ERROR|property failed|runtime error|Test unit written' "$log" | head -n 20 >&2 || true
    echo "full log: $log" >&2
  fi
done
exit $status
