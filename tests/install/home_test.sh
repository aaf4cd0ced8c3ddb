# README.md's way to install: `make install PREFIX=$HOME/.local`, then the shell's own line from
# README.md's bash, zsh and fish blocks, in a home of its own with nothing else set up. Each
# shell, started as a user's is (interactive, from its start-up files), must then find revori
# and kiv-sim on PATH, both man pages through man-db's search beside the PATH, and revori's
# completion. And fish, which does not search /usr/local/share/fish, finds the completion of the
# default prefix with README.md's line for it (the prefix being a temporary one here).
source "$(dirname "$0")/lib.sh"
need bash zsh fish man /usr/share/bash-completion/bash_completion
readme=$here/../../README.md

# The fenced blocks of README.md in a language, one after the other.
readme_blocks() {
  awk -v fence="\`\`\`$1" '
    /^```/ { inside = ($0 == fence && !inside); next }
    inside { print }
  ' "$readme"
}
bash_lines=$(readme_blocks bash)
zsh_lines=$(readme_blocks zsh)
fish_lines=$(readme_blocks fish | grep -v /usr/local || true)
fish_system_lines=$(readme_blocks fish | grep /usr/local || true)
for shell in bash zsh fish fish_system; do
  lines=${shell}_lines
  [[ -n ${!lines} ]] || expect "README.md's ${shell/_/ } lines" "some" "none"
done

home=$scratch/home
mkdir -p "$home"
# What `make install PREFIX=$HOME/.local` installs.
cmake --install "$build_dir" --prefix "$home/.local" >/dev/null
installed=$home/.local
# A user's session: a home, the system's PATH, a terminal's locale; no MANPATH, no XDG_*.
as_user() { env -i HOME="$home" PATH=/usr/bin:/bin LANG=C.UTF-8 TERM=dumb "$@"; }
# What each shell finds: the programs, the pages, and the completion it loads for revori.
found="$installed/bin/revori
$installed/bin/kiv-sim
$installed/share/man/man1/revori.1
$installed/share/man/man1/kiv-sim.1"

# bash: ~/.bashrc holds README.md's line, and bash-completion is loaded as Debian's ~/.bashrc
# loads it.
printf '%s\n' "$bash_lines" >"$home/.bashrc"
expect "bash finds the programs, the pages and the completion" \
  "$found"$'\n'"complete -F _revori revori" \
  "$(as_user bash -i -c 'command -v revori kiv-sim; man -w revori kiv-sim
    source /usr/share/bash-completion/bash_completion
    _completion_loader revori; complete -p revori' 2>/dev/null)"

# zsh: ~/.zshrc holds README.md's lines alone, on a system whose zshrc runs no compinit (Debian)
# and on one whose zshrc runs compinit before ~/.zshrc (Ubuntu). The system's own zshrc is left
# out (--no-globalrcs); for the second, a ZDOTDIR's .zshrc stands in for it, then reads ours.
printf '%s\n' "$zsh_lines" >"$home/.zshrc"
compinit_first=$scratch/system-zshrc-with-compinit
mkdir -p "$compinit_first"
printf '%s\n' 'autoload -U compinit && compinit' 'ZDOTDIR=$HOME' 'source $HOME/.zshrc' \
  >"$compinit_first/.zshrc"
for system in "no compinit" "compinit before ~/.zshrc"; do
  zdotdir=$home
  [[ $system == "no compinit" ]] || zdotdir=$compinit_first
  rm -f -- "$home/.zcompdump" "$compinit_first/.zcompdump"
  expect "zsh finds the programs, the pages and the completion ($system)" "$found"$'\n'"_revori" \
    "$(as_user ZDOTDIR="$zdotdir" zsh --no-globalrcs -i -c \
      'print -rl -- $commands[revori] $commands[kiv-sim]; man -w revori kiv-sim
      print -r -- $_comps[revori]' 2>/dev/null)"
done

# fish: README.md's line at the prompt, then a new fish.
as_user fish -c "$fish_lines" >/dev/null 2>&1
expect "fish finds the programs, the pages and the completion" "$found"$'\n'"focus focus-monitor" \
  "$(as_user fish -c 'command -s revori kiv-sim; man -w revori kiv-sim
    complete -C "revori fo" | cut -f1 | string join " "' 2>/dev/null)"

# fish and the default prefix, for which a temporary one stands in, in a home of its own.
system=$scratch/usr-local
cmake --install "$build_dir" --prefix "$system" >/dev/null
home=$scratch/home-of-another
mkdir -p "$home/.config/fish"
printf '%s\n' "${fish_system_lines//\/usr\/local/$system}" >"$home/.config/fish/config.fish"
expect "fish completes from the default prefix with README.md's line" "focus focus-monitor" \
  "$(as_user PATH="$system/bin:/usr/bin:/bin" fish -c \
    'complete -C "revori fo" | cut -f1 | string join " "' 2>/dev/null)"
finish
