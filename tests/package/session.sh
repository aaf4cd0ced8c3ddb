# A short session of revori against kiv-sim, both as a package or a tarball installed them:
# help, every query, switching workspaces, a refused request, a command-line error, and
# the exit command, which stops kiv-sim. And how a test installs a package into a scratch root.
# Sourced after tests/install/lib.sh, whose runtime directory it uses.

session_commands=(
  "--help"
  "get-workspaces"
  "get-monitors"
  "get-tree"
  "workspace 3"
  "get-focused"
  "workspace 1"
  "get-focused"
  "workspace 42"
  "frobnicate"
  "exit"
)
# What each command ends with: its exit status, then whether it printed on standard output and
# on standard error ("-" where it printed nothing). The focused window of an empty workspace, a
# workspace that does not exist and an unknown subcommand are refused.
session_outcomes="0 out -
0 out -
0 out -
0 out -
0 - -
1 - err
0 - -
0 out -
1 - err
2 - err
0 - -"

# run_session BIN [EMULATOR]: starts BIN/kiv-sim, runs the session with BIN/revori, both under
# EMULATOR when given, and prints, for each command, the line "== revori COMMAND: OUTCOME" and
# then what it printed on each stream; then waits for kiv-sim to leave, as the exit command
# asks it to. When kiv-sim does not start, it prints why, in the place of the session.
run_session() {
  local bin=$1 emulator=${2:-} command status i
  if ! sim_pid=$($emulator "$bin/kiv-sim" --detach 2>"$scratch/kiv-sim.log"); then
    echo "== kiv-sim --detach failed: $(cat "$scratch/kiv-sim.log")"
    return 0
  fi
  for command in "${session_commands[@]}"; do
    # shellcheck disable=SC2086 # the emulator, if any, and the command's words
    if $emulator "$bin/revori" $command >"$scratch/stdout" 2>"$scratch/stderr"; then
      status=0
    else
      status=$?
    fi
    printf '== revori %s: %s %s %s\n== stdout\n%s\n== stderr\n%s\n' "$command" "$status" \
      "$([[ -s $scratch/stdout ]] && echo out || echo -)" \
      "$([[ -s $scratch/stderr ]] && echo err || echo -)" \
      "$(cat "$scratch/stdout")" "$(cat "$scratch/stderr")"
  done
  # kiv-sim removes its socket as it leaves.
  for ((i = 0; i < 200; i++)); do
    [[ -S $XDG_RUNTIME_DIR/kiv.sock ]] || break
    sleep 0.05
  done
  if [[ -S $XDG_RUNTIME_DIR/kiv.sock ]]; then
    echo "== kiv-sim still serving 10 s after the exit command"
  fi
  stop_kiv_sim
}

# check_session NAME TRANSCRIPT: each command of the transcript ended as session_outcomes says.
check_session() {
  expect "$1: the outcome of each command" \
    "$(paste -d: <(printf '%s\n' "${session_commands[@]}") <(printf '%s\n' "$session_outcomes") |
      sed 's/^/== revori /; s/:/: /')" \
    "$(grep '^== \(revori\|kiv-sim\)' <<<"$2")"
}

# Sets as_root to the words that run a package manager as root, to install into a scratch root
# (rpm --root and pacman --root change their root directory, which takes root): none for root,
# else a user namespace where the user is root. Without either, the test fails in CI and ends,
# skipped, elsewhere.
scratch_root_runner() {
  if ((EUID == 0)); then
    as_root=()
  elif unshare --map-root-user true 2>/dev/null; then
    as_root=(unshare --map-root-user)
  elif [[ -n ${CI:-} ]]; then
    echo "FAIL: installing into a scratch root needs root or a user namespace, and CI is set"
    exit 1
  else
    echo "SKIP: installing into a scratch root needs root or a user namespace"
    exit 77
  fi
}
