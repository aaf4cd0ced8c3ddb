#!/usr/bin/env bash
# `make test-release`'s second half (TARBALL OUT): the release tarballs do not depend on where
# or when they are built. The source tarball from `make dist` is unpacked into a temporary
# directory, where there is no git, and `make release` runs there, later, under another umask,
# time zone and locale; its SHA256SUMS must be the one that `make release` wrote into OUT here.
set -euo pipefail
cd "$(dirname "$0")/.."
tarball=$1
out=$2
version=${tarball#revori-}
version=${version%.tar.gz}

if [[ -n $(git status --porcelain --untracked-files=no 2>/dev/null) ]]; then
  echo "note: this tree has uncommitted changes, which the tarball lacks: the tarballs will differ"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/revori-releasecheck.XXXXXX")
trap 'rm -rf -- "$work"' EXIT
tree=$work/revori-$version

# The inner make must not inherit this make's command-line variables.
echo "== make release in the unpacked $tarball ($tree)"
(
  umask 027
  tar -xzf "$tarball" -C "$work"
  cd "$tree"
  export TZ=Pacific/Kiritimati LC_ALL=C.UTF-8
  env -u MAKEFLAGS -u MAKELEVEL -u MFLAGS make release >/dev/null
)

echo "== the two releases: $out/SHA256SUMS, then the unpacked tree's"
cat "$out/SHA256SUMS" "$tree/build-release/SHA256SUMS"
if ! cmp -s "$out/SHA256SUMS" "$tree/build-release/SHA256SUMS"; then
  echo "FAIL: the two builds of the release tarballs differ; in each that differs, the listings"
  echo "and the files that differ:"
  while read -r _ name; do
    cmp -s "$out/$name" "$tree/build-release/$name" && continue
    diff -u <(tar -tvzf "$out/$name") <(tar -tvzf "$tree/build-release/$name") || true
    mkdir -p "$work/here" "$work/there"
    tar -xzf "$out/$name" -C "$work/here"
    tar -xzf "$tree/build-release/$name" -C "$work/there"
    diff -r --brief "$work/here" "$work/there" || true
    rm -rf -- "$work/here" "$work/there"
  done <"$out/SHA256SUMS"
  exit 1
fi
echo "reproducible: the two builds of the release tarballs are the same bytes"
