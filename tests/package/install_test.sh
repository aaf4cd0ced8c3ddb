# The .deb installed into this very system with dpkg -i, as a user installs it: revori runs from
# PATH, man finds both pages, and each shell finds revori's completion by its own lookup, bash's
# through bash-completion's loader; then dpkg -r leaves none of its files behind. It changes the
# system, so it runs only as root, and only in CI or when REVORI_SYSTEM_TESTS=1 asks for it; the
# package is removed however the test ends.
source "$(dirname "$0")/../install/lib.sh"

skip() {
  echo "SKIP: $*"
  exit 77
}
((EUID == 0)) || skip "installs the .deb into the system, which needs root"
[[ -n ${CI:-} || ${REVORI_SYSTEM_TESTS:-} == 1 ]] ||
  skip "installs the .deb into this system: runs in CI, or with REVORI_SYSTEM_TESTS=1"
bash_completion=/usr/share/bash-completion/bash_completion
need cpack dpkg dpkg-deb man bash zsh fish "$bash_completion"

(cd "$build_dir" && umask 022 && timeout 240 cpack -G DEB -B "$scratch/package" >/dev/null)
deb=("$scratch"/package/*.deb)
paths=$(dpkg-deb -c "${deb[0]}" | awk '{ print $6 }' | sed 's|^\.||; s|/$||' | LC_ALL=C sort)
files=$(dpkg-deb -c "${deb[0]}" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\.||' | LC_ALL=C sort)
# existing PATH...: those of the PATHs that are there.
existing() {
  local path
  for path; do
    if [[ -e $path ]]; then echo "$path"; fi
  done
}
# dpkg's status of revori; dpkg forgets a package removed without configuration files left.
dpkg_status() { dpkg-query -W -f='${db:Status-Status}' revori 2>/dev/null || echo not-installed; }

# Nothing of a revori installed otherwise may be there: dpkg would take its files over and then
# remove them, and one under /usr/local would be found before the package's.
already=$(existing $files /usr/local/bin/revori /usr/local/share/bash-completion/completions/revori)
if [[ $(dpkg_status) != not-installed ]]; then already="the revori package"; fi
if [[ -n $already ]]; then
  if [[ -n ${CI:-} ]]; then
    echo "FAIL: already installed, which this test would replace:" $already
    exit 1
  fi
  skip "already installed, which this test would replace:" $already
fi

before=$(existing $paths)
trap 'dpkg -r revori >/dev/null 2>&1 || true; stop_kiv_sim; rm -rf -- "$scratch"' EXIT
trap 'exit 1' INT TERM
dpkg -i "${deb[0]}" >"$scratch/dpkg.log" 2>&1 || { cat "$scratch/dpkg.log"; exit 1; }

unset MANPATH XDG_DATA_DIRS
status=0
help=$(NO_COLOR=1 revori --help) || status=$?
expect "revori --help from PATH: path, status and output" \
  "/usr/bin/revori:0:$(NO_COLOR=1 "$build_dir/src/revori" --help)" \
  "$(command -v revori):$status:$help"
for page in revori kiv-sim; do
  expect "man -w $page" "/usr/share/man/man1/$page.1.gz" "$(man -w "$page" 2>&1)"
done

# bash as an interactive shell completes on the first Tab: bash-completion's loader finds the
# script in its default data directories, and the function it registers answers each line (the
# driver of tests/install/bash_test.sh, with the system's own directories and PATH), with no
# window manager, with one that never answers, and with the installed kiv-sim serving.
complete_lines() {
  HOME=$scratch bash_complete_lines "$bash_completion" "$@"
}
check_all_completion_cases /usr
expect "zsh's default fpath finds _revori" "/usr/share/zsh/vendor-completions/_revori" \
  "$(zsh -fc 'print -rl -- $^fpath/_revori(N)')"
expect "fish offers the subcommands from its default completion path" \
  "$(program_subcommands /usr | LC_ALL=C sort)" \
  "$(HOME=$scratch XDG_CONFIG_HOME=$scratch/config fish -c 'complete -C "revori "' |
    cut -f1 | LC_ALL=C sort)"

dpkg -r revori >"$scratch/dpkg.log" 2>&1 || { cat "$scratch/dpkg.log"; exit 1; }
expect "dpkg's status of revori after dpkg -r" "not-installed" "$(dpkg_status)"
expect "paths of the package left after dpkg -r (those that were there before it)" \
  "$before" "$(existing $paths)"
finish
