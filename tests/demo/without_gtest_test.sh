# `make demo` and `make install` on a machine with g++, CMake and make alone: in a private mount
# namespace where every file of GoogleTest and Google Benchmark is hidden (their directories under
# an empty tmpfs, their other files under /dev/null), from a copy of the source tree without
# build directories, as a fresh clone has. There, `make test` and `make bench` (their dependency
# installation left out: -o deps) stop at their configuration, naming the package to install.
source "$(dirname "$0")/../install/lib.sh"
source "$here/../package/listing.sh"
source_dir=$(cd "$here/../.." && pwd)
if [[ $(id -u) -ne 0 ]]; then
  echo "SKIP: hiding GoogleTest in a mount namespace needs root"
  exit 77
fi
need unshare dpkg make
packages=(libgtest-dev libgmock-dev googletest libbenchmark-dev)

clone=$scratch/clone
mkdir "$clone"
tar -C "$source_dir" --exclude='./build*' --exclude=./.git --exclude='./revori-*.tar.gz' -cf - . |
  tar -C "$clone" -xf -

# Run in the namespace, with the packages' files as arguments: prints each that is still there.
hide_and_build() {
  local multiarch
  multiarch=$(gcc -print-multiarch)
  for directory in /usr/include/gtest /usr/include/gmock /usr/include/benchmark \
    /usr/src/googletest "/usr/lib/$multiarch/cmake/GTest" "/usr/lib/$multiarch/cmake/benchmark"; do
    [[ -d $directory ]] && mount -t tmpfs none "$directory"
  done
  for file in "$@"; do
    [[ -f $file ]] && mount --bind /dev/null "$file"
  done
  for file in "$@"; do
    [[ -f $file ]] && echo "still there: $file"
  done
  cd "$clone"
  # As a user runs them, not as a recipe of the make that runs this test (CI's `make test`),
  # whose level and flags would make these print "Entering directory" lines.
  unset MAKEFLAGS MAKELEVEL MFLAGS
  TMPDIR=$scratch make demo >"$scratch/demo.out" 2>&1
  echo $? >"$scratch/demo.status"
  make install PREFIX="$scratch/prefix" >"$scratch/install.out" 2>&1
  echo $? >"$scratch/install.status"
  make -o deps test >"$scratch/test.out" 2>&1
  echo $? >"$scratch/test.status"
  make -o deps bench >"$scratch/bench.out" 2>&1
  echo $? >"$scratch/bench.status"
  # The demo's screen alone, to compare make demo's with.
  TMPDIR=$scratch bash tools/demo.sh build >"$scratch/screen.out" 2>&1
  return 0
}
mapfile -t files < <(dpkg -L "${packages[@]}" 2>/dev/null)
((${#files[@]} > 0)) || need /usr/include/gtest/gtest.h
hidden=$(unshare --mount --propagation private \
  bash -c "$(declare -f hide_and_build); clone=$clone scratch=$scratch; hide_and_build \"\$@\"" \
  hide "${files[@]}")
expect "files of ${packages[*]} left visible" "" "$hidden"

runtime_pattern="$scratch/revori-demo\.[A-Za-z0-9]*"
normalised() { sed -e "s#$runtime_pattern#RUNTIME#" "$1"; }
# make -j builds the two programs in either order.
demo_out=$(normalised "$scratch/demo.out")
expect "make demo: exit status, then what it prints" \
  "0
Building revori and kiv-sim (log: build/demo-build.log)
  built kiv-sim
  built revori
$(normalised "$scratch/screen.out")" \
  "$(cat "$scratch/demo.status")
$(sed -n 1p <<<"$demo_out")
$(sed -n 2,3p <<<"$demo_out" | LC_ALL=C sort)
$(sed -n '4,$p' <<<"$demo_out")"
expect "make demo's configuration: the note" \
  '-- GoogleTest was not found: the tests are left out. `make test` needs it: install libgtest-dev (Debian, Ubuntu).' \
  "$(grep -F 'GoogleTest' "$clone/build/demo-build.log")"

expect "make install: exit status" 0 "$(cat "$scratch/install.status")"
installed() { (cd "$1" && find . ! -type d -printf '%m %P\n') | LC_ALL=C sort -k2; }
expect "make install: files installed under the prefix" "$(installed_files)" \
  "$(installed "$scratch/prefix")"

# The configuration's error, its line numbers left out; and no build was started.
configure_error() {
  sed -n '/^CMake Error/,/^$/p' "$1" | sed -E 's/^(CMake Error at |  )([^: ]+):[0-9]+ /\1\2:N /'
  grep -c 'Building CXX' "$1" || true
}
expect "make test without GoogleTest: exit status, then the error" "2
CMake Error at cmake/test_framework.cmake:N (message):
  The tests need GoogleTest, which was not found: install libgtest-dev
  (Debian, Ubuntu), or configure with -DREVORI_TESTS=OFF.
Call Stack (most recent call first):
  CMakeLists.txt:N (include)

0" "$(cat "$scratch/test.status")"$'\n'"$(configure_error "$scratch/test.out")"
expect "make bench without Google Benchmark: exit status, then the error" "2
CMake Error at bench/CMakeLists.txt:N (message):
  The benchmarks (REVORI_BENCH) need Google Benchmark, which was not found:
  install libbenchmark-dev (Debian, Ubuntu).

0" "$(cat "$scratch/bench.status")"$'\n'"$(configure_error "$scratch/bench.out")"
finish
