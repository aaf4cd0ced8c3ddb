#!/usr/bin/env bash
# Installs what the tests need beyond a Debian machine with g++, CMake and make (which build the
# programs), GoogleTest among them; with --bench, what the benchmarks need too, Google Benchmark
# among them; with --packages, what the RPM and the Arch package need too; with --cross ARCH,
# what a cross build for ARCH and its run under qemu-user need (alone, only that). The options
# combine, so that one call can install everything at once (.ci/run does, with one package index
# update). Only missing packages are installed, and only when we can (root with apt-get);
# otherwise the missing ones are listed and the tests that need them say so (GoogleTest's and
# Google Benchmark's absence stops the configuration of the tests and of the benchmarks).
set -euo pipefail

usage="usage: $0 [--bench] [--packages] [--cross aarch64|s390x]..."
native=(
  "/usr/include/gtest/gtest.h:libgtest-dev"
  "zsh:zsh"
  "fish:fish"
  "groff:groff"
  "mandoc:mandoc"
  "man:man-db"
  "/usr/share/bash-completion/bash_completion:bash-completion"
  "dpkg-shlibdeps:dpkg-dev"
  "lintian:lintian"
  "jq:jq"
  "socat:socat"
  "python3:python3"
  "valgrind:valgrind"
  "clang++:clang"
  "ld.lld:lld"
  # libFuzzer's runtime for the default clang: whether clang can link a fuzz target.
  "fuzzer-runtime:libclang-rt-dev"
)
wanted=()
cross_only=1
if (($# == 0)); then
  cross_only=0
fi
while (($# > 0)); do
  case "$1" in
    --cross)
      # Debian's cross compiler (which brings the target's C and C++ libraries, static ones
      # included), qemu-user to run the results, and GoogleTest's sources to build for the target.
      case "${2:-}" in
        aarch64 | s390x) ;;
        *)
          echo "$usage (cmake/toolchains/ has one file per machine)" >&2
          exit 2
          ;;
      esac
      wanted+=("$2-linux-gnu-g++:g++-$2-linux-gnu" "qemu-$2:qemu-user"
        "/usr/src/googletest/googletest/CMakeLists.txt:googletest")
      shift 2
      ;;
    --packages)
      # Building and checking the RPM and the Arch package (make test-rpm, make test-arch):
      # makepkg also needs bsdtar, file and gettext, which Debian's makepkg does not bring.
      cross_only=0
      wanted+=(
        "rpmbuild:rpm"
        "rpmlint:rpmlint"
        "makepkg:makepkg"
        "pacman:pacman-package-manager"
        "bsdtar:libarchive-tools"
        "file:file"
        "gettext:gettext-base"
      )
      shift
      ;;
    --bench)
      cross_only=0
      wanted+=(
        "/usr/include/benchmark/benchmark.h:libbenchmark-dev"
        "hyperfine:hyperfine"
        "gnuplot:gnuplot-nox"
        "nc:netcat-openbsd"
        "bc:bc"
        "/usr/bin/time:time"
      )
      shift
      ;;
    *)
      echo "$usage" >&2
      exit 2
      ;;
  esac
done
if ((cross_only == 0)); then
  wanted+=("${native[@]}")
fi

# Whether clang links a program with -fsanitize=fuzzer: the compiler knows where its runtime is,
# whatever its version and however its files are laid out.
fuzzer_runtime_found() {
  command -v clang++ >/dev/null 2>&1 || return 1
  local scratch found=0
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/revori-deps.XXXXXX")
  echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }' \
    >"$scratch/probe.cpp"
  clang++ -fsanitize=fuzzer "$scratch/probe.cpp" -o "$scratch/probe" >/dev/null 2>&1 || found=1
  rm -rf -- "$scratch"
  return "$found"
}

missing=()
for entry in "${wanted[@]}"; do
  probe=${entry%%:*}
  package=${entry#*:}
  if [[ "$probe" == fuzzer-runtime ]]; then
    fuzzer_runtime_found || missing+=("$package")
  elif [[ "$probe" == /* ]]; then
    [[ -e "$probe" ]] || missing+=("$package")
  else
    command -v "$probe" >/dev/null 2>&1 || missing+=("$package")
  fi
done
((${#missing[@]} == 0)) && exit 0

if [[ $(id -u) -eq 0 ]] && command -v apt-get >/dev/null 2>&1; then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq >/dev/null
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
else
  echo "warning: missing packages (install them to run every test): ${missing[*]}" >&2
fi
