#!/usr/bin/env bash
# Placeholder demo until kiv-sim lands: shows the help screen.
set -euo pipefail
"${1:-build}/src/revori" --help
