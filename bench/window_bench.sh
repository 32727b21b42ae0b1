#!/usr/bin/env bash
# The playing window beside a bare SDL window with one streaming texture, in the same virtual display:
# CPU time of each process over SECONDS (default 10) of playback at scale 1, and its private memory
# (Private_Clean + Private_Dirty of /proc/PID/smaps_rollup, the peak of samples four times a second).
# Targets: at most 5 % of one core, at most 64 MB in all and at most 16 MB above the baseline's memory.
# With SIZE (such as 1280x960) both windows are that size: pelora in its display mode of whole-number
# enlargement (a store of its own values), the bare window stretching its texture to it.
# Usage: bench/window_bench.sh [BUILD_DIR] [SECONDS] [SIZE]
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ ${1:-} == --inside ]]; then build=$2; else build=$(realpath "${1:-build}"); fi
[[ ${1:-} == --inside ]] && seconds=$3 || seconds=${2:-10}
[[ ${1:-} == --inside ]] && size=${4:-} || size=${3:-}
for program in "$build/pelora" "$build/bench/bare_window"; do
  [[ -x $program ]] || { echo "window_bench: $program is not built" >&2; exit 1; }
done
command -v xvfb-run >/dev/null || { echo "window_bench: xvfb-run is missing (Debian package xvfb)" >&2; exit 1; }

if [[ ${1:-} != --inside ]]; then
  # Both in one display, one after the other, each after two seconds to settle.
  exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" --inside "$build" "$seconds" "$size"
fi
build=$2 seconds=$3 size=${4:-}

measure() {  # prints "cpu_seconds private_kb" of PID over $seconds, the memory the most seen in that time
  local pid=$1 ticks before after peak=0 kb i
  ticks=$(getconf CLK_TCK)
  before=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  for ((i = 0; i < seconds * 4; i++)); do
    kb=$(awk '/^Private_(Clean|Dirty):/ {sum += $2} END {print sum}' "/proc/$pid/smaps_rollup")
    ((kb > peak)) && peak=$kb
    sleep 0.25
  done
  after=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  awk -v a="$after" -v b="$before" -v t="$ticks" 'BEGIN {printf "%.3f ", (a - b) / t}'
  echo "$peak"
}

store=$(mktemp -d)
trap 'rm -rf "$store"' EXIT
bare_size=()
if [[ -n $size ]]; then
  # dword values of our own: the whole-number mode and the window's size in points.
  hex() { printf 'dword:%08x' "$1"; }
  { printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Hobrin\\Pelora]\r\n'
    printf '"PeloraDisplayFit"=%s\r\n"PeloraWindowWidth"=%s\r\n"PeloraWindowHeight"=%s\r\n' \
      "$(hex 1)" "$(hex "${size%x*}")" "$(hex "${size#*x}")"; } > "$store/pelora.reg"
  bare_size=("$size")
fi
SDL_AUDIODRIVER=dummy "$build/pelora" --store "$store/pelora.reg" --loop "$build/demo/DEMO.DAT" >/dev/null 2>&1 &
pid=$!
sleep 2
read -r cpu kb < <(measure "$pid")
kill "$pid"; wait "$pid" 2>/dev/null || true
"$build/bench/bare_window" 1 "${bare_size[@]}" &
base=$!
sleep 2
read -r bcpu bkb < <(measure "$base")
kill "$base"; wait "$base" 2>/dev/null || true
awk -v c="$cpu" -v k="$kb" -v bc="$bcpu" -v bk="$bkb" -v s="$seconds" 'BEGIN {
  printf "%-28s %12s %18s\n", "", "CPU (% core)", "peak private (MB)";
  printf "%-28s %12.2f %18.1f\n", "pelora playing the demo", 100 * c / s, k / 1024;
  printf "%-28s %12.2f %18.1f\n", "bare SDL window (baseline)", 100 * bc / s, bk / 1024;
  printf "pelora CPU: %.2f %% of one core (target at most 5)\n", 100 * c / s;
  printf "pelora peak private memory: %.1f MB (target at most 64)\n", k / 1024;
  printf "pelora private memory above the baseline: %.1f MB (target at most 16)\n", (k - bk) / 1024;
}'
