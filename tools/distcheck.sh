#!/usr/bin/env bash
# `make distcheck TARBALL BUILD_DIR [--sanitize]`: the source release stands on its own, and the
# package does not depend on where or when it is built. The tarball from `make dist` is unpacked
# into a temporary directory, where there is no git, and `make test` and `make package` run
# there; then `make package` runs in this tree's BUILD_DIR, and the two .deb files must be the
# same bytes. Nothing is shared between the two builds: the unpacked one has its own source and
# build directories, starts later, and runs under another umask, time zone and locale.
#
# With --sanitize (`make distcheck SANITIZE=1`) the unpacked tree runs `make test SANITIZE=1`
# instead, and its package comes from a plain build of what the package holds, without the tests:
# so CI builds and tests the tarball once, and that pass is also its sanitizer pass.
set -euo pipefail
cd "$(dirname "$0")/.."
tarball=$1
build_dir=$2
inner_test=(test)
inner_package=(package)
if [[ ${3:-} == --sanitize ]]; then
  inner_test+=(SANITIZE=1)
  inner_package+=(CMAKE_FLAGS=-DREVORI_TESTS=OFF)
elif [[ -n ${3:-} ]]; then
  echo "usage: $0 TARBALL BUILD_DIR [--sanitize]" >&2
  exit 2
fi
version=${tarball#revori-}
version=${version%.tar.gz}
deb=revori_${version}_$(dpkg --print-architecture).deb

if [[ -n $(git status --porcelain --untracked-files=no 2>/dev/null) ]]; then
  echo "note: this tree has uncommitted changes, which the tarball lacks: the packages will differ"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/revori-distcheck.XXXXXX")
trap 'rm -rf -- "$work"' EXIT
tree=$work/revori-$version

# The inner makes must not inherit this make's command-line variables (BUILD_DIR, SANITIZE):
# MAKEFLAGS would pass them on, and the Makefile keeps them out of the environment.
echo "== make ${inner_test[*]} and make ${inner_package[*]} in the unpacked $tarball ($tree)"
(
  umask 027
  tar -xzf "$tarball" -C "$work"
  cd "$tree"
  export TZ=Pacific/Kiritimati LC_ALL=C.UTF-8
  env -u MAKEFLAGS -u MAKELEVEL -u MFLAGS make "${inner_test[@]}"
  env -u MAKEFLAGS -u MAKELEVEL -u MFLAGS make "${inner_package[@]}" >/dev/null
)

echo "== make package in this tree ($build_dir)"
env -u MAKEFLAGS -u MAKELEVEL -u MFLAGS make package BUILD_DIR="$build_dir" >/dev/null

echo "== the two packages"
sha256sum "$build_dir/$deb" "$tree/build/$deb"
if ! cmp -s "$build_dir/$deb" "$tree/build/$deb"; then
  echo "FAIL: the two builds of $deb differ; their contents and checksums:"
  diff -u <(dpkg-deb -c "$build_dir/$deb") <(dpkg-deb -c "$tree/build/$deb") || true
  diff -u <(dpkg-deb -I "$build_dir/$deb" md5sums) <(dpkg-deb -I "$tree/build/$deb" md5sums) || true
  exit 1
fi
echo "reproducible: the two builds of $deb are the same bytes"
