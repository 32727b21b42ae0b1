#!/usr/bin/env bash
# Every test: sets everything up, then builds and runs the tests of the normal build and of the
# AddressSanitizer + UndefinedBehaviorSanitizer build, the threaded tests under ThreadSanitizer, and each
# fuzz target for a few seconds (scripts/fuzz.sh; the long run is documented in the README).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh default asan tsan
jobs=$(nproc 2>/dev/null || echo 2)
status=0
for preset in default asan; do
  echo "== tests of the $preset build"
  ctest --preset "$preset" -j "$jobs" || status=1
done
echo "== threaded tests of the tsan build"
ctest --preset tsan -j "$jobs" -L threads || status=1
echo "== each fuzz target for 5 seconds"
bash scripts/fuzz.sh 5 || status=1
exit $status
