#!/usr/bin/env bash
# Runs every benchmark folder's run.sh against the given build directory.
set -euo pipefail
build=${1:-build-bench}
here=$(cd "$(dirname "$0")" && pwd)
for folder in json startup sim; do
  if [[ -x "$here/$folder/run.sh" ]]; then
    echo "== $folder"
    "$here/$folder/run.sh" "$build"
  fi
done
