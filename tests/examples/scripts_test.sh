#!/usr/bin/env bash
# The scripts of examples/, run against kiv-sim as a user runs them: what each prints, and the
# state it leaves the window manager in.
#
#   scripts_test.sh BUILD_DIR [REVORI KIV_SIM]
#
# REVORI and KIV_SIM: the programs to run, when not the build's own (a cross build passes its
# launchers, which run them under qemu-user).
set -uo pipefail

source_dir=$(cd "$(dirname "$0")/../.." && pwd)
build_dir=$(cd "$1" && pwd)
examples=$source_dir/examples
scratch=$(mktemp -d "${TMPDIR:-/tmp}/revori-examples.XXXXXX")
sims=()
trap 'for pid in "${sims[@]}"; do kill -KILL "$pid" 2>/dev/null; done; rm -rf -- "$scratch"' EXIT
failures=0

for tool in jq timeout; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    [[ -n ${CI:-} ]] && { echo "FAIL: $tool is missing, and CI is set"; exit 1; }
    echo "SKIP: $tool is missing (tools/install-deps.sh installs it)"
    exit 77
  fi
done

mkdir -p "$scratch/bin" "$scratch/empty"
ln -s "${2:-$build_dir/src/revori}" "$scratch/bin/revori"
ln -s "${3:-$build_dir/sim/kiv-sim}" "$scratch/bin/kiv-sim"
export PATH="$scratch/bin:$PATH" HOME="$scratch/home" TMPDIR="$scratch"
# How long the scripts give kiv to answer: where an answer is expected, long enough for any busy
# machine; where none comes (a frozen window manager), the scripts' own two seconds.
export KIV_TIMEOUT=60
frozen=(env KIV_TIMEOUT=2 timeout 60)
mkdir -p "$HOME"

# Starts a kiv-sim with the options given in a runtime directory of its own, made the current one.
start_sim() {
  export XDG_RUNTIME_DIR
  XDG_RUNTIME_DIR=$(mktemp -d "$scratch/run.XXXXXX")
  start_sim_here "$@"
}
# The same in the current runtime directory, where one stopped.
start_sim_here() {
  local pid
  pid=$(kiv-sim --detach "$@" 2>/dev/null) || return 1
  sims+=("$pid")
}

# Waits until a path is gone, for at most a minute; whether it went.
gone() {
  local i
  for ((i = 0; i < 1200; i++)); do
    [[ -e $1 ]] || return 0
    sleep 0.05
  done
  return 1
}

# Prints a new directory for PATH that holds every program of PATH but those named.
path_without() {
  local dir program name without
  local -A seen=()
  local programs=()
  for name in "$@"; do seen[$name]=1; done
  without=$(mktemp -d "$scratch/path.XXXXXX")
  IFS=: read -r -a path_dirs <<<"$PATH"
  for dir in "${path_dirs[@]}"; do
    for program in "$dir"/*; do
      name=${program##*/}
      [[ -x $program && -z ${seen[$name]:-} ]] || continue
      seen[$name]=1
      programs+=("$program")
    done
  done
  ln -s -t "$without" -- "${programs[@]}"
  echo "$without"
}

expect() {  # what, expected, actual
  if [[ "$2" != "$3" ]]; then
    echo "FAIL: $1"
    echo "    expected: $(printf '%q' "$2")"
    echo "    actual:   $(printf '%q' "$3")"
    failures=$((failures + 1))
  fi
}

# Runs an example and prints its standard output, then "status N" and its standard error.
outcome() {
  local out err status
  out=$("$@" 2>"$scratch/err")
  status=$?
  err=$(cat "$scratch/err")
  printf '%s\nstatus %s\n%s' "$out" "$status" "$err"
}

focused() { revori get-focused | jq -c '{id, monitor, workspace}'; }
shown() { revori get-workspaces | jq -r '.[] | select(.focused) | .number'; }

# workspace-indicator.sh: the shown and occupied workspaces, the focused one in brackets.
start_sim
expect "indicator at start" $'[1] 6\nstatus 0' "$(outcome "$examples/workspace-indicator.sh")"
revori workspace 3
expect "indicator on an empty workspace" $'1 [3] 6\nstatus 0' \
  "$(outcome "$examples/workspace-indicator.sh")"
# Given an interval, a line each time, read as a bar reads them: as they come, the first two.
mkfifo "$scratch/lines"
"$examples/workspace-indicator.sh" 1 >"$scratch/lines" &
indicator=$!
exec 3<"$scratch/lines"
lines=''
for _ in 1 2; do
  IFS= read -r -t 60 line <&3 && lines+="$line"$'\n'
done
exec 3<&-
kill "$indicator" 2>/dev/null
wait "$indicator" 2>/dev/null
expect "indicator every interval" $'1 [3] 6\n1 [3] 6\n' "$lines"
# focused-title.sh: an empty line on an empty workspace, the title elsewhere.
expect "no title on an empty workspace" $'\nstatus 0' "$(outcome "$examples/focused-title.sh")"
revori workspace 1
expect "title of the focused window" $'Terminal\nstatus 0' \
  "$(outcome "$examples/focused-title.sh")"

# A frozen window manager: the indicator says "?" once its two seconds are up. Without its own
# timeout it would wait for ever; the minute here only catches that, with room for a busy machine.
start_sim --fault silent --fault-on get_workspaces
expect "indicator of a frozen window manager" $'?\nstatus 0' \
  "$(outcome "${frozen[@]}" "$examples/workspace-indicator.sh")"
expect "title of a frozen window manager" $'Terminal\nstatus 0' \
  "$(outcome "$examples/focused-title.sh")"
XDG_RUNTIME_DIR=$scratch/nowhere
expect "indicator without a window manager" $'?\nstatus 0' \
  "$(outcome "$examples/workspace-indicator.sh")"

# move-to-next-monitor.sh: the window moves and the focus follows; a refusal stops the script.
start_sim --record "$scratch/moves.jsonl"
expect "before the move" '{"id":1,"monitor":"DP-1","workspace":1}' "$(focused)"
expect "move and follow" $'\nstatus 0' "$(outcome "$examples/move-to-next-monitor.sh")"
expect "after the move" '{"id":1,"monitor":"HDMI-A-1","workspace":6}' "$(focused)"
revori workspace 3
: >"$scratch/moves.jsonl"
expect "move with nothing focused" $'\nstatus 1\nError: no focused window' \
  "$(outcome "$examples/move-to-next-monitor.sh")"
expect "a refused move sends nothing more" '{"args":{"target":"next"},"command":"move_to_monitor"}' \
  "$(jq -r .request "$scratch/moves.jsonl")"

# workspace-back-and-forth.sh: N, then back, then N again; the remembered workspace is private.
start_sim
for step in "3 3" "3 1" "3 3" "2 2" "2 3"; do
  read -r key expected <<<"$step"
  "$examples/workspace-back-and-forth.sh" "$key"
  expect "back and forth: $key shows $expected" "$expected" "$(shown)"
done
expect "the remembered workspace is the user's own" "600" \
  "$(stat -c %a "$XDG_RUNTIME_DIR/.kiv-previous-workspace")"
expect "back and forth without a number" \
  $'\nstatus 2\nusage: workspace-back-and-forth.sh N' \
  "$(outcome "$examples/workspace-back-and-forth.sh")"

# A window manager that answers the workspace query badly, or not at all, once the first query
# has been answered (and workspace 1 remembered): one report, nothing switched, the remembered
# workspace kept; a later run against a sound window manager goes back to it.
back_and_forth_faults=(
  "garbage|1|Failed to parse response: expected value at line 1 column 1"
  "huge=8|1|workspace-back-and-forth.sh: kiv did not say which workspace is shown"
  "silent|124|workspace-back-and-forth.sh: kiv did not answer within 2 seconds"
)
for case in "${back_and_forth_faults[@]}"; do
  IFS='|' read -r fault status report <<<"$case"
  start_sim --fault "$fault" --fault-on get_workspaces --fault-after 1
  "$examples/workspace-back-and-forth.sh" 3
  expect "back and forth, get_workspaces $fault: one report" $'\nstatus '"$status"$'\n'"$report" \
    "$(outcome "${frozen[@]}" "$examples/workspace-back-and-forth.sh" 3)"
  expect "back and forth, get_workspaces $fault: the remembered workspace is kept" "1" \
    "$(cat "$XDG_RUNTIME_DIR/.kiv-previous-workspace")"
  revori exit
  start_sim_here
  revori workspace 3
  "$examples/workspace-back-and-forth.sh" 3
  expect "back and forth after get_workspaces $fault: back to the remembered workspace" "1" \
    "$(shown)"
done
# A switch that gets no answer is not remembered (kiv may or may not have made it).
start_sim --fault silent --fault-on workspace --fault-after 1
"$examples/workspace-back-and-forth.sh" 3
expect "back and forth, a silent switch" \
  $'\nstatus 124\nworkspace-back-and-forth.sh: kiv did not answer within 2 seconds' \
  "$(outcome "${frozen[@]}" "$examples/workspace-back-and-forth.sh" 2)"
expect "back and forth, a silent switch: the remembered workspace is kept" "1" \
  "$(cat "$XDG_RUNTIME_DIR/.kiv-previous-workspace")"
# Without a window manager: revori's report, once.
XDG_RUNTIME_DIR=$scratch/nowhere
expect "back and forth without a window manager" \
  $'\nstatus 1\nFailed to connect to kiv (is it running?): No such file or directory (os error 2)' \
  "$(outcome "$examples/workspace-back-and-forth.sh" 3)"

# layout-snapshot.sh: a saved layout starts a kiv-sim whose queries answer as the original's.
start_sim --windows 7
revori swap right
revori move-to-workspace 2
revori toggle-floating
original=$(revori get-tree; revori get-workspaces; revori get-monitors; revori get-focused)
expect "save" $'\nstatus 0' "$(outcome "$examples/layout-snapshot.sh" save "$scratch/saved.json")"
lines=$("$examples/layout-snapshot.sh" try "$scratch/saved.json")
eval "$lines"
sims+=("$KIV_SIM_PID")
expect "try prints where the copy listens" \
  "export XDG_RUNTIME_DIR='$XDG_RUNTIME_DIR'"$'\n'"KIV_SIM_PID=$KIV_SIM_PID" "$lines"
expect "the copy answers as the original" "$original" \
  "$(revori get-tree; revori get-workspaces; revori get-monitors; revori get-focused)"
# Its runtime directory goes once it has stopped, whether by revori exit or by a signal.
revori exit
gone "$XDG_RUNTIME_DIR" || expect "try removes its directory after revori exit" "gone" "there"
eval "$("$examples/layout-snapshot.sh" try "$scratch/saved.json")"
sims+=("$KIV_SIM_PID")
kill "$KIV_SIM_PID"
gone "$XDG_RUNTIME_DIR" || expect "try removes its directory after kill" "gone" "there"
echo '{"monitors": []}' >"$scratch/bad.json"
before=$(ls "$scratch" | wc -l)
expect "try with a bad file" \
  $'\nstatus 2\n'"kiv-sim: bad layout $scratch/bad.json: .monitors: expected at least one monitor" \
  "$(outcome "$examples/layout-snapshot.sh" try "$scratch/bad.json")"
expect "a bad file leaves nothing behind" "$before" "$(ls "$scratch" | wc -l)"
XDG_RUNTIME_DIR=$scratch/nowhere
expect "save without a window manager" \
  $'\nstatus 1\nFailed to connect to kiv (is it running?): No such file or directory (os error 2)' \
  "$(outcome "$examples/layout-snapshot.sh" save "$scratch/unsaved.json")"
[[ -e $scratch/unsaved.json ]] && expect "a failed save writes no file" "no file" "a file"
expect "a failed save leaves nothing behind" "$before" "$(ls "$scratch" | wc -l)"

# A desktop larger than one command-line argument may be (128 KiB): a hundred windows with long
# titles. The save goes through, and the copy answers as the original.
start_sim --windows 100
{ revori get-monitors; revori get-workspaces; revori get-tree; } |
  jq -s '{monitors: .[0], workspaces: .[1], tree: .[2]}
         | (.tree | .. | objects | select(.type == "window") | .title) |= . + (" long" * 400)' \
    >"$scratch/large.json"
revori exit
start_sim --layout "$scratch/large.json"
tree_bytes=$(revori get-tree | wc -c)
((tree_bytes > 200000)) || expect "the large layout's tree is over 200 KB" "over 200000" "$tree_bytes"
original=$(revori get-tree; revori get-workspaces; revori get-monitors; revori get-focused)
expect "save a large layout" $'\nstatus 0' \
  "$(outcome "$examples/layout-snapshot.sh" save "$scratch/large-saved.json")"
revori exit
eval "$("$examples/layout-snapshot.sh" try "$scratch/large-saved.json")"
sims+=("$KIV_SIM_PID")
expect "the copy of a large layout answers as the original" "$original" \
  "$(revori get-tree; revori get-workspaces; revori get-monitors; revori get-focused)"
revori exit

# move-to-empty-workspace.sh: the first empty workspace of the focused monitor gets the window
# and is shown; a full monitor, or nothing focused, moves nothing.
start_sim --windows 100
for target in 2 3 4 5; do revori move-to-workspace "$target"; done
revori focus-monitor next
empty_cases=(  # what|from workspace|status|standard error|where the window is then
  "from the second monitor|6|0||HDMI-A-1 7"
  "again, from there|7|0||HDMI-A-1 8"
  "on a full monitor|1|1|move-to-empty-workspace.sh: every workspace of the focused monitor holds windows|DP-1 1"
)
for case in "${empty_cases[@]}"; do
  IFS='|' read -r what from status report after <<<"$case"
  revori workspace "$from"
  moved=$(revori get-focused | jq .id)
  expect "move to an empty workspace, $what" $'\nstatus '"$status${report:+$'\n'$report}" \
    "$(outcome "$examples/move-to-empty-workspace.sh")"
  expect "move to an empty workspace, $what: where the window is" "$after" \
    "$(revori get-focused | jq -r '"\(.monitor) \(.workspace)"')"
  expect "move to an empty workspace, $what: the focus is the window's" "$moved" \
    "$(revori get-focused | jq .id)"
done
revori workspace 9
expect "move to an empty workspace with nothing focused" $'\nstatus 1\nError: no focused window' \
  "$(outcome "$examples/move-to-empty-workspace.sh")"
expect "with nothing focused, nothing is shown instead" "9" "$(shown)"
revori exit

# window-picker.sh: the menu lists every window as "ID TITLE"; the line the menu gives back is
# the window that gets the focus. The menus are stubs that pick the line PICK names.
mkdir -p "$scratch/dmenu" "$scratch/rofi"
for menu in dmenu rofi; do
  cat >"$scratch/$menu/$menu" <<STUB
#!/bin/sh
# Keeps the list it was given and answers as the menu does: the chosen line, or status 1.
tee "$scratch/menu-list" | grep -m 1 -x -e "\$PICK" || exit 1
STUB
  chmod +x "$scratch/$menu/$menu"
done
start_sim --layout "$examples/layout.json"
# From workspace 6 each time: the window picked is on the other monitor's workspace (its focus
# there is 1 at first, then the one picked last) or is the focused one; a floating window above
# the tiled one that has the focus is out of reach; a menu closed without a choice changes nothing.
picker_cases=(  # menu|the line picked|status|standard error|the focused window then
  "dmenu|3 notes.txt - Editor|0||3"
  "rofi|2 kiv — Web Browser|0||2"
  "dmenu|5 Music Player|0||5"
  "rofi|1 Terminal|0||1"
  "dmenu|nothing|1||5"
  "dmenu|4 Inbox - Mail|1|window-picker.sh: kiv cannot focus a window by its id, and focus moves do not reach window 4; its workspace 1 is shown|1"
)
for case in "${picker_cases[@]}"; do
  IFS='|' read -r menu pick status report focused_after <<<"$case"
  revori workspace 6
  expect "picker through $menu, $pick" $'\nstatus '"$status${report:+$'\n'$report}" \
    "$(outcome env PICK="$pick" PATH="$scratch/$menu:$PATH" "$examples/window-picker.sh")"
  expect "picker through $menu, $pick: the focused window" "$focused_after" \
    "$(revori get-focused | jq .id)"
done
expect "the picker's list" \
  $'1 Terminal\n2 kiv — Web Browser\n3 notes.txt - Editor\n4 Inbox - Mail\n5 Music Player' \
  "$(cat "$scratch/menu-list")"
expect "picker without a menu" $'\nstatus 127\nwindow-picker.sh: neither dmenu nor rofi is on PATH' \
  "$(outcome env PATH="$(path_without dmenu rofi)" "$examples/window-picker.sh")"
revori exit

# Without revori on PATH, each script says so, told apart from a window manager that is silent.
for script in workspace-indicator.sh focused-title.sh move-to-next-monitor.sh \
  "workspace-back-and-forth.sh 3" "layout-snapshot.sh save $scratch/unsaved.json" \
  move-to-empty-workspace.sh window-picker.sh; do
  read -r name arguments <<<"$script"
  # shellcheck disable=SC2086 # the arguments are words
  expect "$name without revori" $'\nstatus 127\n'"$name: revori is not on PATH" \
    "$(outcome env PATH="$scratch/empty" "$examples/$name" $arguments)"
done

# Without jq, with everything else there and a window manager that answers: each script that
# needs jq says so before it asks kiv anything, and blames nobody else.
without_jq=$(path_without jq)
start_sim --record "$scratch/without-jq.jsonl"
for script in workspace-indicator.sh focused-title.sh "workspace-back-and-forth.sh 3" \
  "layout-snapshot.sh save $scratch/unsaved.json" move-to-empty-workspace.sh window-picker.sh \
  test-title-bar.sh; do
  read -r name arguments <<<"$script"
  # shellcheck disable=SC2086 # the arguments are words
  expect "$name without jq" $'\nstatus 127\n'"$name: jq is not on PATH" \
    "$(outcome env PATH="$without_jq" "$examples/$name" $arguments)"
done
expect "without jq, nothing is asked of kiv" "" "$(cat "$scratch/without-jq.jsonl")"
[[ -e $scratch/unsaved.json ]] && expect "a save without jq writes no file" "no file" "a file"
revori exit

# The bar's test follows a world that changes, and catches a bar that does not.
expect "test-title-bar.sh" $'ok\nstatus 0' "$(outcome "$examples/test-title-bar.sh")"
mkdir -p "$scratch/stale"
cp "$examples/test-title-bar.sh" "$scratch/stale/"
printf '#!/bin/sh\nrevori get-focused >/dev/null 2>&1 && echo Terminal || echo\n' \
  >"$scratch/stale/focused-title.sh"
chmod +x "$scratch/stale/focused-title.sh"
expect "test-title-bar.sh with a bar that keeps its first title" \
  $'\nstatus 1\nafter the title changed: the bar shows \'Terminal\', not \'vim notes.txt\'' \
  "$(outcome "$scratch/stale/test-title-bar.sh")"

if ((failures > 0)); then
  echo "$failures checks failed"
  exit 1
fi
echo "every example does what it says"
