#!/usr/bin/env bash
# Builds Tolvane and starts it; arguments go to the program.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/tools/build.sh"
exec "${TOLVANE_BUILD_DIR:-$root/build}/bin/tolvane" "$@"
