#!/usr/bin/env bash
# Every test: sets everything up, then builds and runs the tests of the normal build and of the
# AddressSanitizer + UndefinedBehaviorSanitizer build.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh default asan
jobs=$(nproc 2>/dev/null || echo 2)
status=0
for preset in default asan; do
  echo "== tests of the $preset build"
  ctest --preset "$preset" -j "$jobs" || status=1
done
exit $status
