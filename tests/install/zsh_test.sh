# zsh's completion system (compinit) completes revori from the installed _revori, in an
# interactive zsh driven through a pseudo-terminal (zsh_complete.zsh).
source "$(dirname "$0")/lib.sh"
need zsh
prefix=$(install_build)

complete_lines() {
  HOME=$scratch timeout 120 zsh -f "$here/zsh_complete.zsh" "$prefix/share/zsh/site-functions" "$@"
}

check_completion_cases "$prefix"
finish
