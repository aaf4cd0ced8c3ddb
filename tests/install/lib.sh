# Shared by the install tests, sourced with the build directory as $1. Each test installs the
# build into its own temporary directory and checks the installed files with the real tools.
set -Eeuo pipefail

build_dir=$(cd "$1" && pwd)
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/revori-install.XXXXXX")
trap 'rm -rf -- "$scratch"' EXIT
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND: exit status $?"' ERR
failures=0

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

# Runs every case of completion_cases.txt through `complete_lines LINE...`, which prints, for
# each LINE in turn, the words a shell offers when Tab is pressed at its end, one per line, then
# a line "<<end>>". Words are compared as sorted sets: each shell orders its listing its own way.
check_completion_cases() {
  local prefix=$1 line expected commands i=0
  local -a lines=() wanted=() offered=()
  commands=$(program_subcommands "$prefix" | tr '\n' ' ')
  while IFS='|' read -r line expected; do
    [[ -z $line || $line == '#'* ]] && continue
    lines+=("$line")
    wanted+=("$(tr ' ' '\n' <<<"${expected//@commands/$commands}" | sed '/^$/d' | LC_ALL=C sort)")
  done <"$here/completion_cases.txt"
  local block=''
  while IFS= read -r line; do
    if [[ $line == '<<end>>' ]]; then
      offered+=("$(printf '%s' "$block" | sed '/^$/d' | LC_ALL=C sort)")
      block=''
    else
      block+="$line"$'\n'
    fi
  done < <(complete_lines "${lines[@]}")
  for ((i = 0; i < ${#lines[@]}; i++)); do
    expect "completing '${lines[i]}'" "${wanted[i]}" "${offered[i]-<nothing: the shell stopped>}"
  done
}
