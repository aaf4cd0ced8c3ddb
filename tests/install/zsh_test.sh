# zsh's completion system (compinit) completes revori from the installed _revori, in an
# interactive zsh driven through a pseudo-terminal (zsh_complete.zsh).
source "$(dirname "$0")/lib.sh"
need zsh
prefix=$(install_build)

# The driver with its options, for the lines given. The installed revori is the one on PATH; the
# locale is a UTF-8 one, as a terminal's.
run_driver() {
  local -a options=()
  [[ $1 == --line ]] && options=("$1") && shift
  HOME=$scratch PATH="$prefix/bin:$PATH" LC_ALL=C.UTF-8 timeout 240 \
    zsh -f "$here/zsh_complete.zsh" "${options[@]}" "$prefix/share/zsh/site-functions" "$@"
}
complete_lines() { run_driver "$@"; }

check_all_completion_cases "$prefix"

# Monitor names from the revori typed (a stand-in) are offered whole, whatever they hold; names
# of nested objects are not monitors. zsh quotes a name as it puts it on the line.
stand_in=$(stand_in_revori)
expect "odd monitor names" \
  "$(sorted_lines next prev left right 'Dell U2720Q' "it's" 'say "hi", \o/' '$HOME;*&|<>`' \
    'écran')" \
  "$(words_offered "$stand_in focus-monitor ")"
expect "lines completed with odd monitor names" \
  "$(printf '%s\n' "$stand_in"' focus-monitor Dell\ U2720Q ' \
    "$stand_in"' move-to-monitor say\ \"hi\",\ \\o/ ' \
    "$stand_in"' focus-monitor \$HOME\;\*\&\|\<\>\` ')" \
  "$(run_driver --line "$stand_in focus-monitor De" "$stand_in move-to-monitor s" \
    "$stand_in"' focus-monitor \$' | sed '/^<<end [0-9]*>>$/d')"
finish
