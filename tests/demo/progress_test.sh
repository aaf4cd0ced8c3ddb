# tools/build-progress.sh on the output of builds played back: what the screen shows, on a
# terminal (through script(1)'s pseudo-terminal) and off one, what the log keeps, and a failed
# build's exit status and message.
source "$(dirname "$0")/../install/lib.sh"
progress=$(cd "$here/../.." && pwd)/tools/build-progress.sh
need script

# CMake's Makefile generator, building the programs revori and kiv-sim and a library on the way.
printf '%s\n' \
  '[ 10%] Building CXX object src/base/CMakeFiles/revori_base.dir/utf8.cpp.o' \
  '[ 10%] Building CXX object src/cli/CMakeFiles/revori_cli.dir/parser.cpp.o' \
  '[ 50%] Built target revori_base' \
  '[ 90%] Linking CXX executable revori' \
  '[ 90%] Built target revori' \
  '[100%] Built target kiv-sim' >"$scratch/makefiles.txt"
# Ninja, which counts steps and names no target it has built.
printf '%s\n' \
  '[1/4] Building CXX object src/base/CMakeFiles/revori_base.dir/utf8.cpp.o' \
  '[4/4] Linking CXX executable src/revori' >"$scratch/ninja.txt"

# shown WHERE INPUT: the screen's bytes, carriage returns as \r, when a build prints INPUT,
# WHERE being `terminal` or `pipe`; then the log's lines.
shown() {
  local where=$1 input=$2 log=$scratch/log.txt output
  rm -f "$log"
  local command=("$progress" "$log" revori kiv-sim -- cat "$input")
  if [[ $where == terminal ]]; then
    # The terminal turns each newline into \r\n; x keeps $(...) from dropping the last one.
    output=$(script -qec "$(printf '%q ' bash "${command[@]}")" /dev/null </dev/null && echo x)
    output=${output//$'\r\n'/$'\n'}
    output=${output%x}
    output=${output%$'\n'}
  else
    output=$(bash "${command[@]}")
  fi
  output=${output//$'\r'/'\r'}
  printf '%s\n--- log\n' "$output"
  cat "$log"
}

# name | where | input | the screen
while IFS='|' read -r name where input screen; do
  expect "$name" "$(printf '%b' "$screen" | sed 's/\r/\\r/g')"$'\n--- log\n'"$(cat "$scratch/$input")" \
    "$(shown "$where" "$scratch/$input")"
done <<'EOF_CASES'
makefiles off a terminal: a line per program|pipe|makefiles.txt|  built revori\n  built kiv-sim
makefiles on a terminal: the percentage rewritten, then a line per program|terminal|makefiles.txt|\r   10%\r   50%\r   90%\r  built revori\n\r  100%\r  built kiv-sim
ninja off a terminal: nothing|pipe|ninja.txt|
ninja on a terminal: the percentage, cleared at the end|terminal|ninja.txt|\r   25%\r  100%\r      \r
EOF_CASES

# A failed build: the end of its log and a message naming the log, with the build's exit status.
status=0
output=$(bash "$progress" "$scratch/failed.log" revori -- \
  sh -c 'echo "[ 50%] Building CXX object main.cpp.o"; echo "main.cpp:1: error: no" >&2; exit 3' \
  2>"$scratch/stderr") || status=$?
expect "a failed build: exit status, screen, standard error" \
  '3
[ 50%] Building CXX object main.cpp.o
main.cpp:1: error: no
the build failed (exit status 3); its log is '"$scratch/failed.log" \
  "$status"$'\n'"$output"$'\n'"$(cat "$scratch/stderr")"
finish
