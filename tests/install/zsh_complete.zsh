# Runs zsh's completion system on command lines, the way an interactive shell does when the user
# presses Tab at the end of the line, and prints for each line the words offered, one per line,
# in the order the completion functions added them, then a line "<<end MS>>" with the
# milliseconds from the Tab to the shell's next command. With --line, it prints the command line
# as the Tab left it in place of the words.
#
# Usage: zsh -f zsh_complete.zsh [--line] SITE_FUNCTIONS_DIR LINE...
# One interactive shell under zpty serves all lines; the caller bounds the run with a timeout.
zmodload zsh/zpty zsh/datetime || exit 1
show_line=0
if [[ $1 == --line ]]; then
  show_line=1
  shift
fi
site_functions=$1
shift
found=$(mktemp) || exit 1
trap 'zpty -d shell 2>/dev/null; rm -f -- $found' EXIT

# Reads up to a marker that only the shell's output contains: the typed command shows the marker
# split by a pair of quotes, its output shows it whole.
await() {
  local output
  zpty -r shell output "*<<$1>>*" || { print -u2 "zsh did not print <<$1>>"; exit 1 }
}

zpty shell zsh -f -i || exit 1
zpty -w shell "PS1='' RPS1=''; unsetopt auto_list auto_menu beep"
# Keys typed while the shell still runs the previous command reach the terminal in canonical
# mode, where ^U erases the pending line before zsh reads it. Control-X k is not special there.
zpty -w shell "bindkey '^Xk' kill-whole-line"
zpty -w shell "fpath=(${(q)site_functions} \$fpath); autoload -Uz compinit; compinit -u -D"
# Every call that adds matches goes through this wrapper, which also records them; calls that
# only collect matches into arrays (-O, -A, -D) pass untouched.
zpty -w shell "compadd() {
  if (( \${@[(I)-[OAD]]} )); then builtin compadd \"\$@\"; return; fi
  local -a added; builtin compadd -O added \"\$@\"
  (( \$#added )) && print -rl -- \$added >> ${(q)found}
  builtin compadd \"\$@\"
}"
# Control-X p writes the command line over what the wrapper recorded.
zpty -w shell "show-line() { print -r -- \$BUFFER > ${(q)found} }; zle -N show-line"
zpty -w shell "bindkey '^Xp' show-line"
keys=$'\C-xk'
(( show_line )) && keys=$'\C-xp'$keys
float start
integer took
for line in "$@"; do
  zpty -w shell ": > ${(q)found}; print -r -- '<<''ready>>'"
  await ready
  start=$EPOCHREALTIME
  zpty -n -w shell "$line"$'\t'
  zpty -w shell "${keys}print -r -- '<<''done>>'"
  await done
  took=$(( (EPOCHREALTIME - start) * 1000 ))
  cat -- $found
  print -r -- "<<end $took>>"
done
