# bash with bash-completion completes revori from the installed script, found the way an
# interactive shell finds it on the first Tab: by bash-completion's loader, in a data directory
# named by XDG_DATA_DIRS (the default ones are /usr/local/share and /usr/share).
source "$(dirname "$0")/lib.sh"
loader=/usr/share/bash-completion/bash_completion
need bash "$loader"
prefix=$(install_build)

# For each line: COMP_* as bash sets them on Tab, then the function that the loaded script
# registered for revori, what it left in COMPREPLY and how long it took. The installed revori
# is the one on PATH; the locale is a UTF-8 one, as a terminal's.
complete_lines() {
  HOME=$scratch XDG_DATA_DIRS="$prefix/share" PATH="$prefix/bin:$PATH" LC_ALL=C.UTF-8 \
    timeout 60 bash --norc --noprofile -c '
    source "$1"
    shift
    _completion_loader revori
    registration=$(complete -p revori) || exit 1
    [[ $registration =~ -F\ ([^ ]+) ]] || exit 1
    function=${BASH_REMATCH[1]}
    for line; do
      read -ra COMP_WORDS <<<"$line"
      [[ $line == *" " ]] && COMP_WORDS+=("")
      COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
      COMP_LINE=$line
      COMP_POINT=${#line}
      COMPREPLY=()
      start=${EPOCHREALTIME//[!0-9]/}
      "$function" revori "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
      end=${EPOCHREALTIME//[!0-9]/}
      ((${#COMPREPLY[@]} == 0)) || printf "%s\n" "${COMPREPLY[@]}"
      echo "<<end $(((end - start) / 1000))>>"
    done
  ' bash "$loader" "$@"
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
