#!/usr/bin/env bash
# Runs the whole test command (scripts/test.sh, what CI runs) RUNS times in a row (default 5) while busy
# loops keep every core busy (scripts/under-load.sh: one loop a core, or PELORA_LOAD of them), and
# reports each run's result and time. Every test on the real clock must hold on such a machine. Each
# run's output goes to build-stress/run-K.log; the exit status is 1 when any run failed.
#   scripts/stress-tests.sh [RUNS]
#   PELORA_LOAD=30 scripts/stress-tests.sh 2
set -u
cd "$(dirname "$0")/.."
case ${1:-} in
  -h | --help) sed -n '2,7p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
esac
runs=${1:-5}
case $runs in
  '' | *[!0-9]* | 0) echo "stress-tests.sh: RUNS must be a positive number, not '$runs'" >&2; exit 2 ;;
esac
mkdir -p build-stress
loops=${PELORA_LOAD:-$(nproc 2>/dev/null || echo 2)}
echo "== $runs runs of scripts/test.sh, each beside $loops busy loops on $(nproc 2>/dev/null || echo '?') cores"
failed=0
for run in $(seq "$runs"); do
  log=build-stress/run-$run.log
  started=$(date +%s)
  PELORA_LOAD=$loops bash scripts/under-load.sh bash scripts/test.sh > "$log" 2>&1
  status=$?
  seconds=$(($(date +%s) - started))
  load=$(cut -d' ' -f1-3 /proc/loadavg 2>/dev/null)
  if [ $status -eq 0 ]; then
    verdict=green
  else
    verdict="RED (status $status)"
    failed=$((failed + 1))
  fi
  printf '   run %d of %d: %s in %dm%02ds (load average %s), %s\n' "$run" "$runs" "$verdict" \
    $((seconds / 60)) $((seconds % 60)) "$load" "$log"
  if [ $status -ne 0 ]; then
    grep -E '^[[:space:]]*[0-9]+ - .*\((Failed|Timeout|SEGFAULT|Subprocess aborted|Exception)\)|^FAIL|finding' "$log" |
      sed 's/^/      /' | head -20
  fi
done
echo "== $((runs - failed)) of $runs runs green"
[ $failed -eq 0 ]
