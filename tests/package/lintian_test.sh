# lintian, the tool Debian checks its packages with, finds no error and no warning in the .deb
# (the overrides in packaging/lintian-overrides say why each one is not for us).
source "$(dirname "$0")/../install/lib.sh"
need cpack dpkg-deb lintian
(cd "$build_dir" && umask 022 && timeout 240 cpack -G DEB -B "$scratch/package" >/dev/null)
deb=("$scratch"/package/*.deb)
status=0
tags=$(timeout 240 lintian --fail-on error,warning "${deb[0]}" 2>"$scratch/lintian.err") || status=$?
expect "lintian: exit status and tags" "0:" "$status:$tags"
((status == 0)) || cat "$scratch/lintian.err"
finish
