# tools/demo.sh on the build's programs: the whole screen it prints, which must fit one terminal,
# and nothing left behind (no kiv-sim, no runtime directory) when it ends.
source "$(dirname "$0")/../install/lib.sh"
source_dir=$(cd "$here/../.." && pwd)
screen_lines=40

mkdir "$scratch/tmp"
status=0
output=$(cd "$source_dir" && TMPDIR=$scratch/tmp bash tools/demo.sh "$build_dir" 2>&1) || status=$?
expect "exit status of the demo" 0 "$status"
runtime_pattern="$scratch/tmp/revori-demo\.[A-Za-z0-9]*"
expect "the demo's screen" '# kiv-sim serves RUNTIME/kiv.sock: two monitors, workspaces 1-10, four windows.
# Replies are cut after 5 lines here; revori prints them whole.
$ revori get-workspaces
[
  {
    "focused": true,
    "monitor": "DP-1",
    "number": 1,
  ... 67 more lines
$ revori focus right
$ revori get-focused
{
  "app_id": "browser",
  "floating": false,
  "id": 2,
  "monitor": "DP-1",
  ... 9 more lines
$ revori move-to-workspace 2
$ revori workspace 2
$ revori workspace 42
Error: invalid workspace 42: expected a number from 1 to 10
[exit status 1]
$ revori exit

# kiv-sim has stopped and removed its socket.

Next, install revori and kiv-sim for your user, with their man pages and completions
(README.md, "Install", has the one line your shell may need):
    make install PREFIX=$HOME/.local
or try them from this build:
    export PATH="BUILD/src:BUILD/sim:$PATH"' \
  "$(sed -e "s#$runtime_pattern#RUNTIME#" -e "s#$build_dir#BUILD#g" <<<"$output")"

# The build's progress takes four lines at most (tools/build-progress.sh, make demo).
lines=$(($(wc -l <<<"$output") + 4))
((lines <= screen_lines)) ||
  expect "make demo's lines, which must fit a screen of $screen_lines" "at most $screen_lines" "$lines"
expect "files left in TMPDIR" "" "$(ls -A "$scratch/tmp")"
finish
