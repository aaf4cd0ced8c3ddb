# Shared by the install tests, sourced with the build directory as $1. Each test installs the
# build into its own temporary directory and checks the installed files with the real tools.
set -Eeuo pipefail

build_dir=$(cd "$1" && pwd)
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/revori-install.XXXXXX")
sim_pid=''
trap 'stop_kiv_sim; rm -rf -- "$scratch"' EXIT
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND: exit status $?"' ERR
failures=0

# Where revori looks for the window manager's socket, for everything the tests run: a directory
# where nothing answers, until a test starts kiv-sim there.
export XDG_RUNTIME_DIR=$scratch/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"

# Every completion, a live query of the window manager included, must end within this bound.
# The query gives up after 0.2 s, so a completion takes well under a second; without that bound
# it would wait for a frozen window manager for ever. The limit tells the two apart, and is far
# above the first so that a busy machine does not fail it: speed is for the benchmarks.
completion_limit_ms=20000

# Ends the test when a program or file it needs is missing: a failure in CI (CI set and not
# empty), a skip elsewhere (exit status 77, which CTest reports as skipped).
need() {
  local what
  for what in "$@"; do
    if [[ $what == /* ]]; then
      [[ -e $what ]] && continue
    else
      command -v "$what" >/dev/null 2>&1 && continue
    fi
    if [[ -n ${CI:-} ]]; then
      echo "FAIL: $what is missing, and CI is set (tools/install-deps.sh installs it)"
      exit 1
    fi
    echo "SKIP: $what is missing (tools/install-deps.sh installs it)"
    exit 77
  done
}

# Installs the build the way `make install PREFIX=$scratch/prefix` does; prints the prefix.
install_build() {
  cmake --install "$build_dir" --prefix "$scratch/prefix" >/dev/null
  echo "$scratch/prefix"
}

# expect NAME EXPECTED ACTUAL: the whole texts must be equal; a mismatch shows a diff.
expect() {
  if [[ $2 != "$3" ]]; then
    echo "FAIL: $1"
    diff -u --label expected --label actual <(printf '%s\n' "$2") <(printf '%s\n' "$3") || true
    failures=$((failures + 1))
  fi
}

finish() {
  if ((failures > 0)); then
    echo "$failures check(s) failed"
    exit 1
  fi
}

# The subcommand names in the order `revori --help` lists them: the program's own view of its
# command table, which the generated files must match exactly.
program_subcommands() {
  NO_COLOR=1 "$1/bin/revori" --help | awk '/^Commands:$/ { on = 1; next } on && /^$/ { exit } on { print $1 }'
}

# check_completion_cases PREFIX CASES SITUATION: runs every case of a file of completion cases
# (completion_cases.txt, live_completion_cases.txt), SITUATION naming what answers, through
# `complete_lines LINE...`, which prints, for each LINE in turn, the words a shell offers
# when Tab is pressed at its end, one per line, then a line "<<end MS>>" with the milliseconds
# the completion took. Words are compared as sorted sets: each shell orders its listing its own
# way. Every completion must end within completion_limit_ms.
check_completion_cases() {
  local prefix=$1 cases=$2 situation=$3 line expected commands i=0
  local -a lines=() wanted=() offered=() took=()
  commands=$(program_subcommands "$prefix" | tr '\n' ' ')
  while IFS='|' read -r line expected; do
    [[ -z $line || $line == '#'* ]] && continue
    lines+=("$line")
    wanted+=("$(tr ' ' '\n' <<<"${expected//@commands/$commands}" | sed '/^$/d' | LC_ALL=C sort)")
  done <"$here/$cases"
  local block=''
  while IFS= read -r line; do
    if [[ $line =~ ^'<<end '([0-9]+)'>>'$ ]]; then
      offered+=("$(printf '%s' "$block" | sed '/^$/d' | LC_ALL=C sort)")
      took+=("${BASH_REMATCH[1]}")
      block=''
    else
      block+="$line"$'\n'
    fi
  done < <(complete_lines "${lines[@]}")
  for ((i = 0; i < ${#lines[@]}; i++)); do
    expect "completing '${lines[i]}' ($situation)" "${wanted[i]}" \
      "${offered[i]-<nothing: the shell stopped>}"
    if ((${took[i]:-0} >= completion_limit_ms)); then
      echo "FAIL: completing '${lines[i]}' ($situation) took ${took[i]} ms" \
        "(limit: $completion_limit_ms ms)"
      failures=$((failures + 1))
    fi
  done
}

# bash_complete_lines LOADER LINE...: for each line, COMP_* as bash sets them on Tab, then the
# function that bash-completion's loader (LOADER) registered for revori, what it left in
# COMPREPLY and how long it took ("<<end MS>>"). The locale is a UTF-8 one, as a terminal's; the
# caller sets HOME, XDG_DATA_DIRS and PATH as the shell would have them.
bash_complete_lines() {
  LC_ALL=C.UTF-8 timeout 240 bash --norc --noprofile -c '
    source "$1"
    shift
    _completion_loader revori
    registration=$(complete -p revori) || exit 1
    [[ $registration =~ -F\ ([^ ]+) ]] || exit 1
    function=${BASH_REMATCH[1]}
    for line; do
      read -ra COMP_WORDS <<<"$line"
      [[ $line == *" " ]] && COMP_WORDS+=("")
      COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
      COMP_LINE=$line
      COMP_POINT=${#line}
      COMPREPLY=()
      start=${EPOCHREALTIME//[!0-9]/}
      "$function" revori "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
      end=${EPOCHREALTIME//[!0-9]/}
      ((${#COMPREPLY[@]} == 0)) || printf "%s\n" "${COMPREPLY[@]}"
      echo "<<end $(((end - start) / 1000))>>"
    done
  ' bash "$@"
}

# The checks every shell makes: the cases of completion_cases.txt with nothing answering and
# with a window manager that never answers (the live values are left out, within the limit),
# and those of live_completion_cases.txt with kiv-sim serving.
check_all_completion_cases() {
  local prefix=$1
  check_completion_cases "$prefix" completion_cases.txt "no window manager"
  start_kiv_sim "$prefix"
  check_completion_cases "$prefix" live_completion_cases.txt "kiv-sim"
  stop_kiv_sim
  start_kiv_sim "$prefix" --fault silent
  check_completion_cases "$prefix" completion_cases.txt "kiv-sim --fault silent"
  stop_kiv_sim
}

# The words a shell offers for one line (see check_completion_cases), sorted.
words_offered() {
  complete_lines "$1" | sed '/^<<end [0-9]*>>$/d' | LC_ALL=C sort
}

# The arguments, one per line, sorted as words_offered sorts.
sorted_lines() {
  printf '%s\n' "$@" | LC_ALL=C sort
}

# start_kiv_sim PREFIX [OPTION...]: runs the installed kiv-sim on the socket of XDG_RUNTIME_DIR
# and returns once it listens (--detach returns then), or ends the test.
start_kiv_sim() {
  local prefix=$1
  shift
  if ! sim_pid=$("$prefix/bin/kiv-sim" --detach "$@" 2>"$scratch/kiv-sim.log"); then
    echo "FAIL: kiv-sim $* did not start: $(cat "$scratch/kiv-sim.log")"
    exit 1
  fi
}

# Stops the kiv-sim that start_kiv_sim started, if any: it removes its socket on SIGTERM, which
# is waited for up to 5 seconds before SIGKILL.
stop_kiv_sim() {
  [[ -n $sim_pid ]] || return 0
  local i
  kill "$sim_pid" 2>/dev/null || true
  for ((i = 0; i < 100; i++)); do
    [[ -S $XDG_RUNTIME_DIR/kiv.sock ]] || break
    sleep 0.05
  done
  kill -KILL "$sim_pid" 2>/dev/null || true
  rm -f -- "$XDG_RUNTIME_DIR/kiv.sock"
  sim_pid=''
}

# Makes a stand-in revori that answers `get-monitors` with odd_monitors.json (the bytes revori
# prints for a reply naming monitors as no shell takes a word as it stands, beside `name`
# members of nested objects) and fails on anything else; prints its path. The completions ask
# the revori typed on the line when it is a path.
stand_in_revori() {
  mkdir -p "$scratch/stand-in"
  cp "$here/odd_monitors.json" "$scratch/stand-in/"
  printf '%s\n' '#!/bin/sh' '[ "$*" = get-monitors ] || exit 2' \
    'exec cat "$(dirname "$0")/odd_monitors.json"' >"$scratch/stand-in/revori"
  chmod +x "$scratch/stand-in/revori"
  echo "$scratch/stand-in/revori"
}
