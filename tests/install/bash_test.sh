# bash with bash-completion completes revori from the installed script, found the way an
# interactive shell finds it on the first Tab: by bash-completion's loader, in a data directory
# named by XDG_DATA_DIRS (the default ones are /usr/local/share and /usr/share).
source "$(dirname "$0")/lib.sh"
loader=/usr/share/bash-completion/bash_completion
need bash "$loader"
prefix=$(install_build)

# For each line: COMP_* as bash sets them on Tab, then the function that the loaded script
# registered for revori, and what it left in COMPREPLY.
complete_lines() {
  HOME=$scratch XDG_DATA_DIRS="$prefix/share" timeout 60 bash --norc --noprofile -c '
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
      "$function" revori "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
      ((${#COMPREPLY[@]} == 0)) || printf "%s\n" "${COMPREPLY[@]}"
      echo "<<end>>"
    done
  ' bash "$loader" "$@"
}

check_completion_cases "$prefix"
finish
