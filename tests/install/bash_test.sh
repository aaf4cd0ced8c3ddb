# bash with bash-completion completes revori from the installed script, found the way an
# interactive shell finds it on the first Tab: by bash-completion's loader, in a data directory
# named by XDG_DATA_DIRS (the default ones are /usr/local/share and /usr/share).
source "$(dirname "$0")/lib.sh"
loader=/usr/share/bash-completion/bash_completion
need bash "$loader"
prefix=$(install_build)

# The installed revori is the one on PATH, and its script is found in the installed data directory.
complete_lines() {
  HOME=$scratch XDG_DATA_DIRS="$prefix/share" PATH="$prefix/bin:$PATH" \
    bash_complete_lines "$loader" "$@"
}

check_all_completion_cases "$prefix"

# Monitor names that bash would split or expand are offered quoted as bash reads them back,
# from the revori typed (a stand-in); names of nested objects are not monitors.
stand_in=$(stand_in_revori)
expect "odd monitor names" \
  "$(sorted_lines next prev left right 'Dell\ U2720Q' "it\\'s" 'say\ \"hi\"\,\ \\o/' \
    '\$HOME\;\*\&\|\<\>\`' 'écran')" \
  "$(words_offered "$stand_in focus-monitor ")"
expect "odd monitor names starting with 's'" 'say\ \"hi\"\,\ \\o/' \
  "$(words_offered "$stand_in move-to-monitor s")"
finish
