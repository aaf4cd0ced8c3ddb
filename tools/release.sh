#!/usr/bin/env bash
# `make release VERSION OUT`: for x86-64, aarch64 and s390x,
# OUT/revori-VERSION-MACHINE-linux.tar.gz, and OUT/SHA256SUMS beside them. Each tarball holds
# one directory, revori-VERSION-MACHINE-linux, with the files of `make install` below it as they
# are below the prefix (packaging/installed-files): the static programs built for that machine,
# and the man pages, completions, documents and licence, which are the same text for every
# machine. So `tar -C PREFIX --strip-components=1 -xf TARBALL` installs what
# `make install PREFIX=PREFIX` would (README.md, "Install").
#
# Each machine is built in Release with the tests left out: the host's in OUT/MACHINE with the
# host compiler, the others with Debian's cross compilers (cmake/toolchains/) in
# build-cross-MACHINE, where `make test-cross` builds and tests them. Their programs' objects are
# the same there, so after `make test-cross` only the configuration changes and nothing is
# compiled again (`make test-cross` turns the tests back on); `make test-release` compares with a
# release built from nothing. Only the host's build runs revori-gen, which writes the pages and
# completions: a cross build cannot run it.
#
# A tarball is the same bytes from every build of one commit, wherever and whenever it is built:
# the programs are stripped as the .deb's are, and the archive has its names sorted, every time
# the commit's (packaging/source_date.cmake), owner and group 0, modes from the files' kinds
# (directories and programs 755, the rest 644) rather than from the builder's umask, and a gzip
# header without a name or a time. `make test-release` builds them again elsewhere and compares.
set -euo pipefail
cd "$(dirname "$0")/.."
version=$1
out=$2
jobs=${JOBS:-$(nproc)}
host=x86_64
machines=("$host" aarch64 s390x)

if [[ $(uname -m) != "$host" ]]; then
  echo "make release: cmake/toolchains/ cross-builds from $host; this machine is $(uname -m)" >&2
  exit 1
fi
epoch=${SOURCE_DATE_EPOCH:-$(cmake -DCPACK_REVORI_SOURCE_DIR="$PWD" -P packaging/source_date.cmake)}
if [[ ! $epoch =~ ^[0-9]+$ ]]; then
  echo "make release: no commit time (not a git checkout nor a \`make dist\` tree)," \
    "so the tarballs could not be the same bytes from build to build" >&2
  exit 1
fi

mkdir -p "$out"
out=$(cd "$out" && pwd)
declare -A build
for machine in "${machines[@]}"; do
  # Every option that changes the programs is given, so that a setting left in the cache of a
  # build-cross-MACHINE by an earlier `make test-cross CMAKE_FLAGS=...` cannot reach a release.
  options=(-DCMAKE_BUILD_TYPE=Release -DREVORI_TESTS=OFF -DREVORI_STATIC_KIV_SIM=ON
    -DREVORI_SIMD=ON -DREVORI_SANITIZE=OFF -DREVORI_FUZZ=OFF)
  targets=(revori kiv-sim)
  if [[ $machine == "$host" ]]; then
    build[$machine]=$out/$machine
    targets+=(revori_generated)
  else
    build[$machine]=$PWD/build-cross-$machine
    options+=(-DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchains/$machine.cmake")
  fi
  echo "== building for $machine in ${build[$machine]}"
  cmake -S . -B "${build[$machine]}" "${options[@]}" >/dev/null
  cmake --build "${build[$machine]}" -j "$jobs" --target "${targets[@]}" >/dev/null
done

stage=$(mktemp -d "$out/stage.XXXXXX")
trap 'rm -rf -- "$stage"' EXIT
rm -f -- "$out"/revori-*-linux.tar.gz "$out/SHA256SUMS"
for machine in "${machines[@]}"; do
  name=revori-$version-$machine-linux
  # The host's build installs everything; a cross build's then puts its programs in the place of
  # the host's (and its documents, the same files, over theirs).
  cmake --install "${build[$host]}" --prefix "$stage/$name" >/dev/null
  if [[ $machine != "$host" ]]; then
    rm -r -- "${stage:?}/$name/bin"
    cmake --install "${build[$machine]}" --prefix "$stage/$name" >/dev/null
  fi
  strip=$(sed -n 's/^CMAKE_STRIP:FILEPATH=//p' "${build[$machine]}/CMakeCache.txt")
  "$strip" --strip-all --remove-section=.comment "$stage/$name"/bin/*
  tar --create --format=ustar --sort=name --mtime="@$epoch" --owner=0 --group=0 --numeric-owner \
    --mode=u+w,go-w,a+rX --directory="$stage" "$name" | gzip -9n >"$out/$name.tar.gz"
done
(cd "$out" && sha256sum revori-"$version"-*-linux.tar.gz >SHA256SUMS)
echo "== $out"
cat "$out/SHA256SUMS"
