#!/usr/bin/env bash
# Builds the benchmarks in release mode into build-bench/ and runs them all, or those named.
# Each benchmark reports its own ratios against a reference measured in the same run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
export TOLVANE_BUILD_DIR="${TOLVANE_BENCH_DIR:-$root/build-bench}"
bash "$root/tools/build.sh" -DCMAKE_BUILD_TYPE=Release -DTOLVANE_BENCH=ON -DTOLVANE_TESTS=OFF
cd "$TOLVANE_BUILD_DIR/bench"
if [ $# -eq 0 ]; then set -- *Bench; fi
for b in "$@"; do
  echo "== $b"
  "./$b"
done
