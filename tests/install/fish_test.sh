# fish completes revori from the installed script, found as fish finds packaged completions: in
# the vendor completion directory of a data directory named by XDG_DATA_DIRS, for a command on
# PATH. fish runs with its start-up files (they set up the completion path), but none of a user.
source "$(dirname "$0")/lib.sh"
need fish
prefix=$(install_build)

# The candidates of `complete -C` for each line, each a word, a tab and its description, then
# the end line with the milliseconds the completion took.
fish_complete() {
  HOME=$scratch XDG_CONFIG_HOME="$scratch/config" XDG_DATA_DIRS="$prefix/share" \
    PATH="$prefix/bin:$PATH" LC_ALL=C.UTF-8 timeout 240 fish -c '
      for line in $argv
        set -l start (date +%s%3N)
        complete -C $line
        echo "<<end "(math (date +%s%3N) - $start)">>"
      end' "$@"
}
complete_lines() { fish_complete "$@" | cut -f1; }

check_all_completion_cases "$prefix"
# The descriptions are the subcommands' about texts.
expect "descriptions of 'revori fo'" \
  "$(printf 'focus\tFocus window in direction\nfocus-monitor\tFocus monitor (next, prev, or name)')" \
  "$(fish_complete 'revori fo' | sed '/^<<end [0-9]*>>$/d')"

# Monitor names from the revori typed (a stand-in) are offered whole, whatever they hold; names
# of nested objects are not monitors. fish quotes a name as it puts it on the line.
stand_in=$(stand_in_revori)
expect "odd monitor names" \
  "$(sorted_lines next prev left right 'Dell U2720Q' "it's" 'say "hi", \o/' '$HOME;*&|<>`' \
    'écran')" \
  "$(words_offered "$stand_in focus-monitor ")"
expect "odd monitor names starting with 's'" 'say "hi", \o/' \
  "$(words_offered "$stand_in move-to-monitor s")"
finish
