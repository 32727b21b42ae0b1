#!/usr/bin/env bash
# Runs a command while busy loops keep every core busy (one loop a core, or as many as PELORA_LOAD says),
# so that tests on the real clock can be seen to hold on a loaded machine. The loops run at the
# command's own priority and end with it, however it ends; the command's exit status is returned.
#   scripts/under-load.sh COMMAND [ARG...]
#   PELORA_LOAD=15 scripts/under-load.sh python3 tests/window_e2e.py ...
set -u
if [ $# -eq 0 ] || [ "$1" = "--help" ] || [ "$1" = "-h" ]; then
  sed -n '2,6p' "$0" | sed 's/^# \{0,1\}//'
  [ $# -eq 0 ] && exit 2 || exit 0
fi
loops=${PELORA_LOAD:-$(nproc 2>/dev/null || echo 2)}
case $loops in
  '' | *[!0-9]*) echo "under-load.sh: PELORA_LOAD must be a number of loops, not '$loops'" >&2; exit 2 ;;
esac

busy=()
stop_loops() {
  # KILL: a loop has nothing to tidy, and one still between fork and exec could miss a TERM.
  for pid in "${busy[@]}"; do kill -KILL "$pid" 2>/dev/null; done
  for pid in "${busy[@]}"; do wait "$pid" 2>/dev/null; done
  busy=()
}
trap stop_loops EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

for _ in $(seq "$loops"); do
  bash -c 'while :; do :; done' &
  busy+=("$!")
done
"$@"
