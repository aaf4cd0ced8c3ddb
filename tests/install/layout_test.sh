# `make install` puts exactly the files of packaging/installed-files in place, with their modes,
# under PREFIX and under DESTDIR alike, and `make package` builds a .deb holding the same files
# as Debian lays them out (tests/package/listing.sh).
source "$(dirname "$0")/lib.sh"
source "$here/../package/listing.sh"
need cpack dpkg-deb dpkg-shlibdeps
source_dir=$(cd "$here/../.." && pwd)
expected=$(installed_files)

# Every file of examples/ is installed, whatever is added there: the list names each one.
expect "the files of examples/ and those packaging/installed-files installs" \
  "$(cd "$source_dir/examples" && LC_ALL=C ls)" \
  "$(sed -n 's#^[0-7]* share/doc/revori/examples/##p' <<<"$expected")"

# The files below a directory, as "MODE PATH", sorted by path.
installed() { (cd "$1" && find . ! -type d -printf '%m %P\n') | LC_ALL=C sort -k2; }

prefix=$(install_build)
expect "files installed under the prefix, with their modes" "$expected" "$(installed "$prefix")"

DESTDIR="$scratch/staging" cmake --install "$build_dir" --prefix /usr >/dev/null
expect "files installed under DESTDIR, with their modes" "$expected" \
  "$(installed "$scratch/staging/usr")"

# cpack first brings the build up to date, which is quick after `make build` (as `make test`
# runs it) and a whole build on a tree edited since.
(cd "$build_dir" && timeout 240 cpack -G DEB -B "$scratch/package" >/dev/null)
deb=("$scratch"/package/*.deb)
expect "files in the .deb, with their modes" "$(packaged_as deb)" \
  "$(dpkg-deb -c "${deb[0]}" | regular_files)"
finish
