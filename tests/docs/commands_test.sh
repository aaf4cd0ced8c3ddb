#!/usr/bin/env bash
# Every command example of README.md, doc/*.md and the two man pages, run as a user would run
# it, so that no example can rot.
#
#   commands_test.sh BUILD_DIR
#
# What counts as an example: a fenced block marked `sh` in the Markdown files; the no-fill blocks
# (.nf to .fi) of a man page's EXAMPLES section, all of them together in page order, and one of
# any other section when it starts with revori or kiv-sim. A key-binding line
# ("Super+h   timeout 2 revori focus left") runs its command, and ends the example when it fails.
#
# How it runs: as after README.md's `make install PREFIX=...`. The build is installed into a
# temporary prefix (cmake --install, as make install does), whose bin directory comes first on
# the PATH: revori and kiv-sim are found there, and man finds their pages beside it. Each example
# gets a directory of its own with a private runtime directory, home and TMPDIR, and a kiv-sim
# already listening there (4 windows), and runs in bash from a working directory where
# `examples` leads to the installed examples (share/doc/revori/examples, beside the installed
# documents, as from the clone's top directory) and `build` to this build (for the pages that
# README.md reads without installing). It passes when it ends with status 0 within a minute, no
# command it names is missing, neither revori nor kiv-sim was given a wrong command line
# (status 2), revori always reached a window manager, and it leaves no kiv-sim of its own
# running. An example may show a refused request or a misbehaving kiv-sim on its way.
#
# The cookbook is also run whole, as a reader pastes it: its blocks in page order in one bash, with
# no kiv-sim started for them. Every command of every block must succeed (but those whose status
# the block tests, in an `if`, `&&` or `||`), and after each block no process or directory it
# made may remain: each block starts the kiv-sim it needs and removes what it made.
#
# Blocks of developer commands (make, cmake, ctest, git, the benchmark and fuzzing scripts) are checked
# without running them: make must know the target (make -n), and a script or program named
# must exist. CI runs the builds and the suites themselves.
set -uo pipefail

source_dir=$(cd "$(dirname "$0")/../.." && pwd)
build_dir=$(cd "$1" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/revori-docs.XXXXXX")
failures=0
examples=0

stop_our_processes() {
  # Any process whose environment names the scratch directory was started by an example.
  local entry pid
  for entry in /proc/[0-9]*; do
    pid=${entry#/proc/}
    [[ $pid == "$$" || $pid == "$BASHPID" ]] && continue
    if tr '\0' '\n' 2>/dev/null <"$entry/environ" | grep -q "=$scratch"; then
      kill -KILL "$pid" 2>/dev/null
    fi
  done
}
trap 'stop_our_processes; rm -rf -- "$scratch"' EXIT

fail() {
  echo "FAIL: $1"
  failures=$((failures + 1))
}

for tool in jq timeout socat man; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    if [[ -n ${CI:-} ]]; then
      echo "FAIL: $tool is missing, and CI is set (tools/install-deps.sh installs it)"
      exit 1
    fi
    echo "SKIP: $tool is missing (tools/install-deps.sh installs it)"
    exit 77
  fi
done

# The installed tree. In its bin directory, wrappers take the programs' place: they log a wrong
# command line (status 2) of revori or kiv-sim, then pass the status on.
prefix=$scratch/prefix
cmake --install "$build_dir" --prefix "$prefix" >/dev/null || { echo "FAIL: cmake --install"; exit 1; }
mkdir -p "$prefix/programs"
for program in revori kiv-sim; do
  real=$prefix/programs/$program
  mv "$prefix/bin/$program" "$real"
  cat >"$prefix/bin/$program" <<WRAPPER
#!/bin/sh
"$real" "\$@"
status=\$?
[ "\$status" -eq 2 ] && echo "$program \$*: a wrong command line (status 2)" >>"\$DOCTEST_LOG"
exit "\$status"
WRAPPER
  chmod +x "$prefix/bin/$program"
done
kiv_sim_binary=$prefix/programs/kiv-sim
cat >"$scratch/bash_env" <<'ENV'
command_not_found_handle() {
  echo "$1: command not found" >>"$DOCTEST_LOG"
  echo "$1: command not found" >&2
  return 127
}
ENV

# Prints the examples of a Markdown file: a line "@@ FILE:LINE" before each block.
markdown_blocks() {
  awk -v file="${1#"$source_dir"/}" '
    /^```/ {
      if (inside) { inside = 0; next }
      if ($0 == "```sh") { inside = 1; print "@@ " file ":" NR + 1 }
      next
    }
    inside { print }
  ' "$1"
}

# The same for a man page in roff: no-fill blocks, unescaped. The blocks of EXAMPLES make one
# example, in page order, as a reader pastes them one after the other into one shell; a key
# binding there becomes its command, which must succeed (a binding has no one to show a failure).
man_blocks() {
  awk -v file="$2" '
    function print_examples() {
      if (examples != "") printf "@@ %s:%d\n%s", file, examples_start, examples
      examples = ""
    }
    /^\.SH / { if (section == "EXAMPLES") print_examples(); section = $2 }
    /^\.nf/ { inside = 1; start = NR + 1; lines = ""; next }
    /^\.fi/ {
      inside = 0
      first = lines; sub(/^[ \t]*/, "", first)
      if (section == "EXAMPLES") {
        if (examples == "") examples_start = start
        examples = examples lines
      } else if (first ~ /^(revori|kiv-sim)( |$)/) {
        print "@@ " file ":" start
        printf "%s", lines
      }
      next
    }
    inside { lines = lines $0 "\n" }
    END { print_examples() }
  ' "$1" | sed -E -e 's/\\-/-/g' -e "s/\\\\\(aq/'/g" -e 's/\\e/\\/g' \
      -e 's/\\\(dq/"/g' -e 's/^[A-Za-z0-9]+(\+[A-Za-z0-9]+)+[[:space:]]+(.*)$/\2 || exit/'
}

# The block's command lines, with continued lines ("\" at the end) joined, comments dropped and
# quoted texts emptied, so that splitting at white space finds the words.
command_lines() {
  sed -e ':joining' -e '/\\$/{N;s/\\\n//;b joining' -e '}' "$1" |
    sed -E -e 's/"[^"]*"/""/g' -e "s/'[^']*'/''/g" -e 's/(^|[[:space:]])#.*$//'
}

# Whether every command line of the block is a developer command.
is_developer_block() {
  local line first
  while IFS= read -r line; do
    line=${line%%#*}
    [[ -z ${line//[[:space:]]/} ]] && continue
    first=$(awk '{ for (i = 1; i <= NF; i++) if ($i !~ /^[A-Z_]+=/) { print $i; exit } }' \
      <<<"$line")
    case "$first" in
      make | ctest | cmake | git | bash | ./build* | bench/* | fuzz/* | tools/*) ;;
      *) return 1 ;;
    esac
  done < <(command_lines "$1")
  return 0
}

check_developer_block() {  # the block file, its place
  local line words first path
  while IFS= read -r line; do
    line=${line%%#*}
    [[ -z ${line//[[:space:]]/} ]] && continue
    read -r -a words <<<"$line"
    # Leading VAR=value words are the command's environment.
    while [[ ${words[0]} =~ ^[A-Z_]+= ]]; do words=("${words[@]:1}"); done
    first=${words[0]}
    case "$first" in
      make)
        if ! (cd "$source_dir" && make -n "${words[@]:1}" >/dev/null 2>&1); then
          fail "$2: make does not know: $line"
        fi
        ;;
      bash) path=${words[1]} ;&
      ./build* | bench/* | fuzz/* | tools/*)
        [[ $first == bash ]] || path=$first
        # A build directory other than this one may not exist here; the rest must.
        if [[ $path != ./build* && $path != build* && ! -e $source_dir/$path ]]; then
          fail "$2: no such script: $path"
        fi
        ;;
      ctest | cmake | git) command -v "$first" >/dev/null || fail "$2: $first is missing" ;;
    esac
  done < <(command_lines "$1")
}
# The environment an example runs in, in the caller's array `environment`: the installed
# programs first on PATH, and a home, a TMPDIR and a runtime directory of its own under $1.
example_environment() {
  local dir=$1
  environment=(
    "PATH=$prefix/bin:$PATH" "HOME=$dir/home" "TMPDIR=$dir/tmp" "XDG_RUNTIME_DIR=$dir/run"
    "DOCTEST_LOG=$dir/log" "BASH_ENV=$scratch/bash_env" "LANG=C.UTF-8" "CI=${CI:-}")
}

# What went wrong in the run under $1 besides its status: the lines its commands logged, and a
# window manager that revori could not reach (a refused request may be part of an example; a
# window manager it cannot reach may not).
problems_in() {
  local problems
  problems=$(cat "$1/log")
  if grep -q "^Failed to connect to kiv" "$1/err"; then
    problems+="${problems:+$'\n'}revori could not reach the window manager"
  fi
  printf '%s' "$problems"
}


run_example() {  # the block file, its place
  local dir=$scratch/example-$examples
  mkdir -p "$dir/run" "$dir/home" "$dir/tmp" "$dir/work"
  chmod 700 "$dir/run"
  ln -s "$build_dir" "$dir/work/build"
  ln -s "$prefix/share/doc/revori/examples" "$dir/work/examples"
  : >"$dir/log"
  local environment
  example_environment "$dir"
  local sim_pid
  sim_pid=$(cd "$dir/work" && env -i "${environment[@]}" "$kiv_sim_binary" --detach 2>/dev/null)
  (cd "$dir/work" && env -i "${environment[@]}" timeout 60 bash -o pipefail "$1") \
    >"$dir/out" 2>"$dir/err"
  local status=$?
  local problems
  problems=$(problems_in "$dir")
  if ((status != 0)) || [[ -n $problems ]]; then
    fail "$2: status $status"
    sed 's/^/    | /' "$1"
    [[ -n $problems ]] && sed 's/^/    ! /' <<<"$problems"
    sed 's/^/    stderr: /' "$dir/err" | head -n 20
  fi
  # The example's own kiv-sim must be gone; the one started for it may stay and is stopped here.
  [[ -n $sim_pid ]] && kill -KILL "$sim_pid" 2>/dev/null
  local entry
  for entry in /proc/[0-9]*; do
    [[ $(cat "$entry/comm" 2>/dev/null) == kiv-sim ]] || continue
    if tr '\0' '\n' 2>/dev/null <"$entry/environ" | grep -q "=$dir/"; then
      fail "$2: the example leaves kiv-sim running (pid ${entry#/proc/})"
      kill -KILL "${entry#/proc/}" 2>/dev/null
    fi
  done
}

# Runs the cookbook's blocks in page order in one shell, in a fresh home, runtime directory and
# TMPDIR; after each block, waits (a bounded time) for what the block started to be gone.
run_cookbook_in_order() {
  local dir=$scratch/cookbook
  mkdir -p "$dir/run" "$dir/home" "$dir/tmp" "$dir/work"
  chmod 700 "$dir/run"
  ln -s "$prefix/share/doc/revori/examples" "$dir/work/examples"
  : >"$dir/log"
  {
    # Each failing command, with its block: the ERR trap sees what errexit would stop at.
    cat <<'PRELUDE'
block_done() {
  local i entry left
  for ((i = 0; i < 1200; i++)); do
    left=$(ls -A "$TMPDIR")
    for entry in /proc/[0-9]*; do
      [[ $(cat "$entry/comm" 2>/dev/null) == kiv-sim ]] || continue
      tr '\0' '\n' 2>/dev/null <"$entry/environ" | grep -q "^TMPDIR=$TMPDIR$" &&
        left+=" kiv-sim ${entry#/proc/}"
    done
    [[ -z $left ]] && return
    sleep 0.05
  done
  echo "$block: leaves$left" >>"$DOCTEST_LOG"
}
trap 'echo "$block: status $? from: $BASH_COMMAND" >>"$DOCTEST_LOG"' ERR
PRELUDE
    markdown_blocks "$source_dir/doc/cookbook.md" | awk '
      /^@@ / { if (n++) print "block_done"; print "block=" substr($0, 4); next }
      { print }
      END { if (n) print "block_done" }'
  } >"$dir/page.sh"
  local environment
  example_environment "$dir"
  (cd "$dir/work" && env -i "${environment[@]}" timeout 900 bash "$dir/page.sh") \
    >"$dir/out" 2>"$dir/err"
  local status=$?
  local problems
  problems=$(problems_in "$dir")
  if ((status != 0)) || [[ -n $problems ]]; then
    fail "doc/cookbook.md in page order, in one shell: status $status"
    [[ -n $problems ]] && sed 's/^/    ! /' <<<"$problems"
    sed 's/^/    stderr: /' "$dir/err" | head -n 40
  fi
}

sources=("$source_dir/README.md" "$source_dir"/doc/*.md)
{
  for file in "${sources[@]}"; do markdown_blocks "$file"; done
  man_blocks "$prefix/share/man/man1/revori.1" "revori(1)"
  man_blocks "$prefix/share/man/man1/kiv-sim.1" "kiv-sim(1)"
} >"$scratch/blocks"

# Split into one file per block, then check or run each.
awk -v dir="$scratch" '
  /^@@ / { n++; place[n] = substr($0, 4); print substr($0, 4) > (dir "/places"); next }
  { print > (dir "/block-" n ".sh") }
' "$scratch/blocks"
mapfile -t places <"$scratch/places"
for i in "${!places[@]}"; do
  block=$scratch/block-$((i + 1)).sh
  [[ -f $block ]] || continue
  examples=$((examples + 1))
  # One line per example, for `ctest -V`: what was done with it.
  if is_developer_block "$block"; then
    echo "checked ${places[$i]}"
    check_developer_block "$block" "${places[$i]}"
  else
    echo "ran ${places[$i]}"
    run_example "$block" "${places[$i]}"
  fi
done

echo "ran doc/cookbook.md in page order, in one shell"
run_cookbook_in_order

if ((examples == 0)); then
  echo "FAIL: no examples found"
  exit 1
fi
if ((failures > 0)); then
  echo "$failures of $examples examples failed"
  exit 1
fi
echo "all $examples examples work"
