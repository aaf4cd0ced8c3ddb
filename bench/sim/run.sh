#!/usr/bin/env bash
# Measures kiv-sim under load: starts it in a throw-away directory and runs the load generator,
# 8 connections of whole exchanges (connect, request, reply, close), every reply checked.
# Usage: bench/sim/run.sh BUILD_DIR [load generator options, e.g. --exchanges 20000]
set -euo pipefail
build=${1:-build-bench}
shift || true
kiv_sim=$build/sim/kiv-sim
load=$build/bench/sim/sim_load

dir=$(mktemp -d "${TMPDIR:-/tmp}/kiv-sim-bench.XXXXXX")
sim_pid=
cleanup() {
  if [[ -n $sim_pid ]]; then kill "$sim_pid" 2>/dev/null || true; fi
  rm -rf "$dir"
}
trap cleanup EXIT

# Returns once the socket accepts connections.
sim_pid=$("$kiv_sim" --detach --socket "$dir/kiv.sock" 2>/dev/null)

"$load" --socket "$dir/kiv.sock" --connections 8 "$@"
