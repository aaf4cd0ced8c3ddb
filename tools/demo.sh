#!/usr/bin/env bash
# make demo: revori at work against kiv-sim, the stand-in window manager, in a throw-away runtime
# directory. Prints each command line before its output, and the exit status where it is not 0;
# replies are cut to their first lines, so that the demo, build included, fits one screen.
# Leaves nothing running and nothing behind, also when interrupted.
set -euo pipefail

build=${1:-build}
revori=$build/src/revori
kiv_sim=$build/sim/kiv-sim
for program in "$revori" "$kiv_sim"; do
  [[ -x $program ]] || { echo "demo: $program is missing; run 'make build' first" >&2; exit 1; }
done

runtime=$(mktemp -d "${TMPDIR:-/tmp}/revori-demo.XXXXXX")
sim_pid=
# Whether kiv-sim has stopped, within five seconds.
stopped() {
  local try
  for ((try = 0; try < 100; try++)); do
    kill -0 "$sim_pid" 2>/dev/null || return 0
    sleep 0.05
  done
  return 1
}
cleanup() {
  if [[ -n $sim_pid ]] && kill -0 "$sim_pid" 2>/dev/null; then
    kill "$sim_pid" 2>/dev/null || true
    stopped || kill -KILL "$sim_pid" 2>/dev/null || true
  fi
  rm -rf "$runtime"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# revori and kiv-sim both find the socket through this variable.
export XDG_RUNTIME_DIR=$runtime
# --detach returns once kiv-sim accepts connections, with its process id.
sim_pid=$("$kiv_sim" --detach 2>"$runtime/kiv-sim.log") || { cat "$runtime/kiv-sim.log" >&2; exit 1; }

# A reply's first lines show its shape; a whole get-workspaces is 74 lines, a get-tree 150.
shown_lines=5
echo "# kiv-sim serves $runtime/kiv.sock: two monitors, workspaces 1-10, four windows."
echo "# Replies are cut after $shown_lines lines here; revori prints them whole."

# The error, on standard error, goes straight to the screen as revori writes it; the reply is
# cut.
run() {
  echo "\$ revori $*"
  local status=0 reply lines
  reply=$("$revori" "$@") || status=$?
  if [[ -n $reply ]]; then
    lines=$(wc -l <<<"$reply")
    head -n "$shown_lines" <<<"$reply"
    ((lines <= shown_lines)) || echo "  ... $((lines - shown_lines)) more lines"
  fi
  ((status == 0)) || echo "[exit status $status]"
}

run get-workspaces
run focus right
run get-focused
run move-to-workspace 2
run workspace 2
run workspace 42
run exit
echo

stopped || { echo "demo: kiv-sim did not stop" >&2; exit 1; }
sim_pid=
echo "# kiv-sim has stopped and removed its socket."
echo
# What a user needs next: the programs on PATH, for the documents' examples and their own use.
build_path=$(cd "$build" && pwd)
echo "Next, install revori and kiv-sim for your user, with their man pages and completions"
echo "(README.md, \"Install\", has the one line your shell may need):"
echo "    make install PREFIX=\$HOME/.local"
echo "or try them from this build:"
echo "    export PATH=\"$build_path/src:$build_path/sim:\$PATH\""
