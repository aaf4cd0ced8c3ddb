#!/usr/bin/env bash
# Links revori of a build a second time as a static position-independent executable
# (-static-pie instead of -static, the same objects and hot-path order), to weigh the choice of
# a static non-PIE revori (doc/performance.md, "Start-up"):
#
#   bench/startup/static_pie.sh BUILD_DIR      writes BUILD_DIR/src/revori-static-pie
#   bench/startup/run.sh BUILD_DIR --against BUILD_DIR/src/revori-static-pie
#
# Debian's compilers make position-independent code by default, so the objects serve both
# links. BUILD_DIR is a build of the default generator (Makefiles), whose link line it reuses.
set -euo pipefail

build=$(cd "${1:-build-bench}" && pwd)
link=$build/src/CMakeFiles/revori.dir/link.txt
[[ -f "$link" ]] || { echo "no link line at $link: build revori with the Makefile generator" >&2; exit 1; }
grep -q -- ' -static ' "$link" || { echo "$link does not link statically" >&2; exit 1; }
line=$(sed 's/ -static / -static-pie /; s/ -o revori / -o revori-static-pie /' "$link")
cd "$build/src"
# The link line is CMake's own, one command with no shell syntax.
eval "$line"
file revori-static-pie
