# `make install` puts exactly these files in place, under PREFIX and under DESTDIR alike, and
# `make package` builds a .deb holding the same files as Debian lays them out.
source "$(dirname "$0")/lib.sh"
need cpack dpkg-deb dpkg-shlibdeps
source_dir=$(cd "$here/../.." && pwd)
# Every file of examples/ is installed, whatever is added there.
examples=$(cd "$source_dir" && ls examples | sed 's|^|share/doc/revori/examples/|')
files=$(LC_ALL=C sort <<LIST
bin/kiv-sim
bin/revori
share/bash-completion/completions/revori
share/doc/revori/README.md
share/doc/revori/cookbook.md
share/doc/revori/protocol.md
$examples
share/fish/vendor_completions.d/revori.fish
share/man/man1/kiv-sim.1
share/man/man1/revori.1
share/zsh/site-functions/_revori
LIST
)

# The .deb's files under /usr: the same, with the man pages and the documents compressed, zsh's
# completion where Debian's zsh looks for it, and the copyright, the changelog and the lintian
# overrides.
deb_files=$(LC_ALL=C sort <<LIST
bin/kiv-sim
bin/revori
share/bash-completion/completions/revori
share/doc/revori/README.md.gz
share/doc/revori/changelog.gz
share/doc/revori/cookbook.md.gz
share/doc/revori/copyright
share/doc/revori/protocol.md.gz
$examples
share/fish/vendor_completions.d/revori.fish
share/lintian/overrides/revori
share/man/man1/kiv-sim.1.gz
share/man/man1/revori.1.gz
share/zsh/vendor-completions/_revori
LIST
)

listing() { (cd "$1" && find . -type f -o -type l) | sed 's|^\./||' | LC_ALL=C sort; }
# The executable files, as "mode path": the programs, and the example scripts, which stay
# executable so that the documents' commands run them where they are installed.
executables() { (cd "$1" && find . -type f -perm -u+x -printf '%m %P\n') | LC_ALL=C sort -k2; }
expected_executables=$( (echo bin/kiv-sim; echo bin/revori; cd "$source_dir" && ls examples/*.sh |
  sed 's|^|share/doc/revori/|') | sed 's|^|755 |' | LC_ALL=C sort -k2)

prefix=$(install_build)
expect "files installed under the prefix" "$files" "$(listing "$prefix")"
expect "executables installed under the prefix" "$expected_executables" "$(executables "$prefix")"

DESTDIR="$scratch/staging" cmake --install "$build_dir" --prefix /usr >/dev/null
expect "files installed under DESTDIR" "$files" "$(listing "$scratch/staging/usr")"

# cpack first brings the build up to date, which is quick after `make build` (as `make test`
# runs it) and a whole build on a tree edited since.
(cd "$build_dir" && timeout 240 cpack -G DEB -B "$scratch/package" >/dev/null)
deb=("$scratch"/package/*.deb)
contents=$(dpkg-deb -c "${deb[0]}" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./usr/||' | LC_ALL=C sort)
expect "files in the .deb under /usr" "$deb_files" "$contents"
expect "executables in the .deb under /usr" "$expected_executables" \
  "$(dpkg-deb -c "${deb[0]}" | awk '$1 == "-rwxr-xr-x" { print "755 " $6 }' |
    sed 's|^755 \./usr/|755 |' | LC_ALL=C sort -k2)"
finish
