#!/usr/bin/env bash
# `make pkgbuild` and `make arch` ([--pkgbuild-only] TARBALL OUT): OUT/PKGBUILD, which is
# packaging/PKGBUILD with the sha256 of TARBALL (from `make dist`) filled in, and the tarball
# beside it; then, unless --pkgbuild-only, the package that makepkg builds from them, copied
# into OUT (its log in OUT/makepkg.log). makepkg refuses to run as root, so as root it runs as
# `nobody`, in a temporary directory of its own.
set -euo pipefail
cd "$(dirname "$0")/.."
only_pkgbuild=0
if [[ $1 == --pkgbuild-only ]]; then
  only_pkgbuild=1
  shift
fi
tarball=$1
out=$2
version=${tarball#revori-}
version=${version%.tar.gz}

pkgver=$(sed -n 's/^pkgver=//p' packaging/PKGBUILD)
if [[ $pkgver != "$version" ]]; then
  echo "make pkgbuild: packaging/PKGBUILD is for version $pkgver, CMakeLists.txt's project()" \
    "for $version: update its pkgver" >&2
  exit 1
fi
rm -rf -- "$out"
mkdir -p "$out"
out=$(cd "$out" && pwd)
cp "$tarball" "$out/"
checksum=$(sha256sum "$tarball" | cut -d' ' -f1)
sed "s/^sha256sums=('SKIP')\$/sha256sums=('$checksum')/" packaging/PKGBUILD >"$out/PKGBUILD"
if ! grep -qx "sha256sums=('$checksum')" "$out/PKGBUILD"; then
  echo "make pkgbuild: packaging/PKGBUILD has no line sha256sums=('SKIP') to fill in" >&2
  exit 1
fi
echo "== $out/PKGBUILD: sha256sums=('$checksum')"
((only_pkgbuild)) && exit 0

work=$(mktemp -d "${TMPDIR:-/tmp}/revori-makepkg.XXXXXX")
trap 'rm -rf -- "$work"' EXIT
cp "$out/PKGBUILD" "$tarball" "$work/"
# makepkg lists the installed packages into the package's .BUILDINFO with pacman -Q, which
# needs a database: an empty one of its own (Debian's pacman comes with none).
mkdir "$work/pacman-db"
printf '#!/bin/sh\nexec pacman --dbpath "%s" "$@"\n' "$work/pacman-db" >"$work/pacman"
chmod +x "$work/pacman"
as_builder=()
if ((EUID == 0)); then
  chown -R nobody:nogroup "$work"
  as_builder=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
# --nodeps: depends and makedepends name Arch's packages, which pacman knows nothing of on any
# other machine. CMAKE_BUILD_PARALLEL_LEVEL sets the build's jobs (cmake --build reads it).
echo "== makepkg in $work (log: $out/makepkg.log)"
if ! (cd "$work" && "${as_builder[@]}" env HOME="$work" PACMAN="$work/pacman" \
  CMAKE_BUILD_PARALLEL_LEVEL="${JOBS:-$(nproc)}" makepkg --nodeps --noconfirm --noprogressbar \
  >"$out/makepkg.log" 2>&1); then
  tail -n 40 "$out/makepkg.log"
  echo "make arch: makepkg failed; its log is $out/makepkg.log" >&2
  exit 1
fi
cp "$work"/revori-"$version"-*.pkg.tar.* "$out/"
ls "$out"/revori-"$version"-*.pkg.tar.*
