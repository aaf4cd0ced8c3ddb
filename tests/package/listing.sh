# The one list of installed files, packaging/installed-files (the mode, then the path below the
# prefix), and what it becomes in each form revori ships in, so that each form's listing is
# compared with what the list says it must hold. Sourced by the tests after tests/install/lib.sh.
# What each distribution lays out its own way is written here, once:
#
#   release  the tarballs: below one top directory, revori-VERSION-MACHINE-linux; no other change
#   deb      below ./usr/; man pages and the .md documents compressed (.gz); zsh's completion in
#            share/zsh/vendor-completions, where Debian's zsh looks; the licence as Debian's
#            copyright file; the changelog and lintian's overrides added
#   rpm      below /usr/; man pages compressed (rpmbuild's brp-compress)
#   arch     below usr/; man pages compressed (makepkg's zipman); the package's metadata
#            (.BUILDINFO, .MTREE, .PKGINFO) added

# The one list, without its comments, sorted by path.
installed_files() {
  grep -v '^#' "$here/../../packaging/installed-files" | LC_ALL=C sort -k2
}

# packaged_path FORM [TOP]: reads lines of the list and prints each as a package of FORM holds
# that file; TOP is the tarball's top directory.
packaged_path() {
  local form=$1 top=${2:-}
  case $form in
    release) sed -E "s#^([0-7]+) #\1 $top/#" ;;
    deb)
      sed -E -e 's#^([0-7]+ share/man/man1/.*)$#\1.gz#' \
        -e 's#^([0-7]+ share/doc/revori/[^/]+\.md)$#\1.gz#' \
        -e 's#^([0-7]+) share/zsh/site-functions/#\1 share/zsh/vendor-completions/#' \
        -e 's#^([0-7]+) share/licenses/revori/LICENSE$#\1 share/doc/revori/copyright#' \
        -e 's#^([0-7]+) #\1 ./usr/#'
      ;;
    rpm) sed -E -e 's#^([0-7]+ share/man/man1/.*)$#\1.gz#' -e 's#^([0-7]+) #\1 /usr/#' ;;
    arch) sed -E -e 's#^([0-7]+ share/man/man1/.*)$#\1.gz#' -e 's#^([0-7]+) #\1 usr/#' ;;
    *)
      echo "packaged_path: no form $form" >&2
      return 1
      ;;
  esac
}

# The files a package of FORM adds to those of the list.
package_additions() {
  case $1 in
    deb)
      printf '%s\n' "644 ./usr/share/doc/revori/changelog.gz" \
        "644 ./usr/share/lintian/overrides/revori"
      ;;
    arch) printf '%s\n' "644 .BUILDINFO" "644 .MTREE" "644 .PKGINFO" ;;
  esac
}

# packaged_as FORM [TOP]: all that a package of FORM must hold, as regular_files prints it.
packaged_as() {
  { installed_files | packaged_path "$@"; package_additions "$1"; } | LC_ALL=C sort -k2
}

# Reads a listing whose lines start with the permissions as `ls -l` shows them (-rwxr-xr-x) and
# end with the path, as `tar -tv`, `dpkg-deb -c` and `bsdtar -tv` print them; prints
# "MODE PATH" for each entry that is not a directory, the mode in octal, sorted by path. A
# symbolic link comes out as 777, which the list has none of.
regular_files() {
  awk '$1 !~ /^d/ {
    mode = 0
    for (i = 2; i <= 10; i++) mode = mode * 2 + (substr($1, i, 1) != "-")
    printf "%o %s\n", mode, $NF
  }' | LC_ALL=C sort -k2
}

# readme_names PLACE TEXT: README.md's "Install" table shows TEXT, the file or command of a test's
# package, so that the table follows the version and the names the builds give.
readme_names() {
  grep -qF -- "$2" "$here/../../README.md" ||
    expect "README.md's \"Install\" table: $1" "$2" "(not there)"
}
