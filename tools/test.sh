#!/usr/bin/env bash
# Builds Tolvane with its tests and runs every test. GUI tests use Qt's offscreen platform.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/tools/build.sh" -DTOLVANE_TESTS=ON
export QT_QPA_PLATFORM=offscreen
cd "${TOLVANE_BUILD_DIR:-$root/build}"
ctest --output-on-failure --timeout 300 --parallel "${TOLVANE_TEST_JOBS:-$(nproc)}"
