#!/bin/sh
# Tests examples/focused-title.sh against a world that changes while it runs: a window opens,
# its application changes its title, and the window closes. Starts a kiv-sim of its own in a
# runtime directory of its own, so the desktop never sees the test; prints "ok" and exits 0
# when the bar followed every change, else says which step failed and exits 1.
#
#   test-title-bar.sh
#
# Needs revori and kiv-sim on PATH, and jq (for focused-title.sh).
set -u

here=$(dirname "$0")
me=test-title-bar.sh
for program in revori kiv-sim jq; do
  if ! command -v "$program" >/dev/null 2>&1; then
    echo "$me: $program is not on PATH" >&2
    exit 127
  fi
done
XDG_RUNTIME_DIR=$(mktemp -d) || exit 1
export XDG_RUNTIME_DIR
pid=$(kiv-sim --detach --windows 0) || exit 1
trap 'kill "$pid" 2>/dev/null; rm -rf -- "$XDG_RUNTIME_DIR"' EXIT

expect_title() {  # step, expected title
  title=$("$here/focused-title.sh")
  if [ "$title" != "$2" ]; then
    echo "after $1: the bar shows '$title', not '$2'" >&2
    exit 1
  fi
}

expect_title "start" ""
id=$(kiv-sim --send sim_open_window '{"title":"Terminal","app_id":"terminal"}' | jq .id)
expect_title "a window opened" "Terminal"
kiv-sim --send sim_set_title "{\"id\":$id,\"title\":\"vim notes.txt\"}"
expect_title "the title changed" "vim notes.txt"
kiv-sim --send sim_close_window "{\"id\":$id}"
expect_title "the window closed" ""
echo ok
