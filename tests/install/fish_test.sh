# fish completes revori from the installed script, found as fish finds packaged completions: in
# the vendor completion directory of a data directory named by XDG_DATA_DIRS, for a command on
# PATH. fish runs with its start-up files (they set up the completion path), but none of a user.
source "$(dirname "$0")/lib.sh"
need fish
prefix=$(install_build)

# The candidates of `complete -C` for each line, each a word, a tab and its description.
fish_complete() {
  HOME=$scratch XDG_CONFIG_HOME="$scratch/config" XDG_DATA_DIRS="$prefix/share" \
    PATH="$prefix/bin:$PATH" timeout 60 fish -c '
      for line in $argv
        complete -C $line
        echo "<<end>>"
      end' "$@"
}
complete_lines() { fish_complete "$@" | cut -f1; }

check_completion_cases "$prefix"
# The descriptions are the subcommands' about texts.
expect "descriptions of 'revori fo'" \
  "$(printf 'focus\tFocus window in direction\nfocus-monitor\tFocus monitor (next, prev, or name)\n<<end>>')" \
  "$(fish_complete 'revori fo')"
finish
