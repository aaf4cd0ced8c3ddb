#!/usr/bin/env bash
# Runs revori and kiv-sim under valgrind over a set of end-to-end runs and fails on any memory
# error or leak.
#
#   leaks.sh REVORI KIV_SIM REPLY_PEER
#
# REVORI must be dynamically linked: valgrind cannot replace malloc in a static binary.
#
# Leak kinds: definite and indirect leaks are errors; "possibly lost" and "still reachable" are
# not. revori ends through exit() from inside the run (the parser's own exits, a refused request)
# with the objects of the frames above still alive; valgrind counts those as still reachable,
# which is normal for a process that exits directly and is not a leak.
#
# Valgrind reports its findings with status 99, which neither program uses, so the programs' own
# statuses stay checkable: every run must end with the status its case expects.
set -euo pipefail

revori=${1:?usage: leaks.sh REVORI KIV_SIM REPLY_PEER}
sim=${2:?usage: leaks.sh REVORI KIV_SIM REPLY_PEER}
peer=${3:?usage: leaks.sh REVORI KIV_SIM REPLY_PEER}

work=$(mktemp -d)
sim_pid=
cleanup() {
  if [[ -n $sim_pid ]]; then kill "$sim_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

valgrind=(valgrind --quiet --leak-check=full --errors-for-leak-kinds=definite,indirect
  --error-exitcode=99)
failures=0

# check NAME EXPECTED_STATUS COMMAND...: runs the command under valgrind, with a time limit.
check() {
  local name=$1 expected=$2
  shift 2
  local status=0
  timeout 120 "${valgrind[@]}" --log-file="$work/$name.valgrind" "$@" \
    >"$work/$name.out" 2>"$work/$name.err" </dev/null || status=$?
  if [[ $status -ne $expected ]]; then
    echo "FAIL $name: status $status, expected $expected"
    cat "$work/$name.valgrind" "$work/$name.err"
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

# wait_for_socket PATH: a bounded wait for a server to create its socket, up to a minute: under
# valgrind on a busy machine kiv-sim takes seconds to start.
wait_for_socket() {
  for _ in $(seq 1200); do
    [[ -S $1 ]] && return 0
    sleep 0.05
  done
  echo "FAIL no socket at $1"
  return 1
}

# with_reply NAME EXPECTED_STATUS REPLY: revori get-tree against a peer that answers REPLY
# (printf %b escapes expanded).
with_reply() {
  local name=$1 expected=$2 dir="$work/$1.peer"
  mkdir -p "$dir"
  printf '%b' "$3" >"$dir/reply"
  "$peer" "$dir/kiv.sock" "$dir/reply" >/dev/null &
  local peer_pid=$!
  wait_for_socket "$dir/kiv.sock"
  XDG_RUNTIME_DIR=$dir check "$name" "$expected" "$revori" get-tree
  wait "$peer_pid" || true
}

# The command line alone: help, the empty command line, the parser's errors and a bad value.
check help 0 "$revori" --help
check help-subcommand 0 "$revori" help resize
check empty-command-line 2 "$revori"
check unknown-subcommand 2 "$revori" focsu
check missing-argument 2 "$revori" focus
check bad-number 2 "$revori" workspace abc
check invalid-utf8 2 "$revori" focus "$(printf '\xff')"

# Exchanges that fail before or at the peer, and replies kiv-sim never sends.
mkdir -p "$work/nobody"
XDG_RUNTIME_DIR=$work/nobody check nothing-listening 1 "$revori" close
XDG_RUNTIME_DIR=$work/$(printf 'x%.0s' $(seq 120)) check path-too-long 1 "$revori" close
with_reply no-reply 1 ''
with_reply garbage-reply 1 'garbage\n'
with_reply invalid-utf8-reply 1 '{"success":true,"data":"\xff"}\n'
with_reply refused-reply 1 '{"success":false,"error":"no such window"}\n'
with_reply long-reply 0 "{\"success\":true,\"data\":[$(printf '"%04d",' $(seq 3000))0]}\n"

# kiv-sim under valgrind serving revori (also under valgrind), then leaving on the exit command.
mkdir -p "$work/sim"
XDG_RUNTIME_DIR=$work/sim timeout 300 "${valgrind[@]}" --log-file="$work/kiv-sim.valgrind" \
  "$sim" >"$work/kiv-sim.out" 2>"$work/kiv-sim.err" </dev/null &
sim_pid=$!
wait_for_socket "$work/sim/kiv.sock"
export XDG_RUNTIME_DIR=$work/sim
check sim-get-tree 0 "$revori" get-tree
check sim-resize 0 "$revori" resize right 0.1
check sim-workspace 0 "$revori" workspace 2
check sim-refused 1 "$revori" workspace 11
check sim-exit 0 "$revori" exit
unset XDG_RUNTIME_DIR
sim_status=0
wait "$sim_pid" || sim_status=$?
sim_pid=
if [[ $sim_status -ne 0 ]]; then
  echo "FAIL kiv-sim: status $sim_status, expected 0"
  cat "$work/kiv-sim.valgrind" "$work/kiv-sim.err"
  failures=$((failures + 1))
else
  echo "ok   kiv-sim"
fi

((failures == 0))
