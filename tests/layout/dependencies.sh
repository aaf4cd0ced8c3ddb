#!/usr/bin/env bash
# Dependencies point one way, and each library's internal headers stay its own. Reads the
# #include lines of the sources (headers are included by their path from src/, sim/ from the
# root) and fails on every include that crosses a line it must not cross:
#   base                      -> nothing of ours
#   cli, protocol, platform   -> base, and themselves
#   the driver                -> base and the three libraries' public headers
#   main                      -> the driver and the platform
#   kiv-sim, tools            -> base, the libraries' public headers and their own files
#   tests                     -> the above, the internals of the library a folder tests, and the
#                                shared test support (tests/support/)
# A library's public header is the one named after its folder (cli/cli.h); the others are
# internal: only the library itself, its unit tests, the fuzz targets and the benchmarks read
# them.
set -uo pipefail
cd "$(dirname "$0")/../.."

failures=0
fail() {
  echo "FAIL: $1"
  failures=$((failures + 1))
}

# Prints "file:included" for every quoted include of the files given.
includes_of() {
  grep -HoE '^#include "[^"]+"' "$@" 2>/dev/null | sed -E 's/:#include "([^"]+)"/:\1/'
}

public_header() {
  case "$1" in
    base/*) return 0 ;;
    cli/cli.h | protocol/protocol.h | platform/platform.h | driver.h) return 0 ;;
  esac
  return 1
}

check() {  # a file, the header it includes, and the allowed prefixes
  local file=$1 included=$2
  shift 2
  local allowed
  for allowed in "$@"; do
    [[ $included == "$allowed"* ]] && return 0
  done
  fail "$file includes $included"
}

while IFS=: read -r file included; do
  case "$file" in
    src/base/*) check "$file" "$included" base/ ;;
    src/cli/*) check "$file" "$included" base/ cli/ ;;
    src/protocol/*) check "$file" "$included" base/ protocol/ ;;
    src/platform/*) check "$file" "$included" base/ platform/ ;;
    src/driver.*)
      public_header "$included" || fail "$file includes the internal header $included"
      ;;
    src/main.cpp) check "$file" "$included" driver.h platform/platform.h ;;
    sim/* | tools/*)
      [[ $included == sim/* || $included != */* ]] && continue
      public_header "$included" || fail "$file includes the internal header $included"
      ;;
    tests/*)
      # A test folder may read the internals of the library it is named after, and every one
      # the shared test support (tests/support/).
      folder=${file#tests/}
      folder=${folder%%/*}
      [[ $included == "$folder"/* || $included == sim/* || $included == support/* ||
        $included != */* ]] && continue
      public_header "$included" || fail "$file includes the internal header $included"
      ;;
  esac
done < <(includes_of $(git ls-files -- 'src/*' 'sim/*' 'tools/*' 'tests/*' 2>/dev/null ||
  find src sim tools tests -type f) | grep -E '\.(cpp|h):')

if ((failures > 0)); then
  echo "$failures include(s) cross a dependency line"
  exit 1
fi
echo "every include points the way the layout allows"
