#!/usr/bin/env bash
# Set-up (packages, QuickJS), then configure and build into build/. Extra arguments go to cmake.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
qjs_dir="$(bash "$root/tools/setup.sh" | tail -n 1)"
build="${TOLVANE_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja -DQUICKJS_DIR="$qjs_dir" "$@" >/dev/null
cmake --build "$build" --parallel "${TOLVANE_BUILD_JOBS:-$(nproc)}"
