#!/usr/bin/env bash
# Pelora's figures in one table: the benchmarks' ratios (pelora_bench), the playing window's CPU share
# and peak private memory (window_bench.sh), and the answer time of a stop or skip (the playback storm
# test), each beside its target.
# Usage: bench/figures.sh [BUILD_DIR] [WINDOW_SECONDS]   (BUILD_DIR defaults to build, seconds to 10)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
seconds=${2:-10}
for program in "$build/bench/pelora_bench" "$build/tests/pelora_playback_race_tests"; do
  [[ -x $program ]] || { echo "figures: $program is not built (cmake --build $build)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "figures: the benchmarks (a minute or so)..." >&2
(cd "$work" && "$build/bench/pelora_bench" >"$work/bench.txt" 2>&1) || { cat "$work/bench.txt" >&2; exit 1; }
echo "figures: the playing window (${seconds} s each for pelora and a bare window)..." >&2
bash bench/window_bench.sh "$build" "$seconds" >"$work/window.txt" 2>&1 || { cat "$work/window.txt" >&2; exit 1; }
echo "figures: the playing window resized to 1280 x 960, whole-number enlargement..." >&2
bash bench/window_bench.sh "$build" "$seconds" 1280x960 >"$work/window_large.txt" 2>&1 ||
  { cat "$work/window_large.txt" >&2; exit 1; }
echo "figures: stops and skips at random moments of playback..." >&2
"$build/tests/pelora_playback_race_tests" >"$work/stop.txt" 2>&1 || { cat "$work/stop.txt" >&2; exit 1; }

# row NAME MEASURED TARGET_TEXT VERDICT
row() { printf "%-50s %-26s %-26s %s\n" "$1" "$2" "$3" "$4"; }
verdict() { awk -v m="$1" -v t="$2" -v w="$3" 'BEGIN {ok = (w == "max") ? m <= t : m >= t; print ok ? "met" : "MISSED"}'; }
ratio() { awk -v l="ratio $1: " 'index($0, l) == 1 {split(substr($0, length(l) + 1), f, " "); print f[1]; exit}' "$work/bench.txt"; }

missed=0
check() {  # NAME MEASURED_TEXT VALUE TARGET max|min TARGET_TEXT
  local v; v=$(verdict "$3" "$4" "$5")
  [[ $v == met ]] || missed=1
  row "$1" "$2" "$6" "$v"
}

row "figure" "measured" "target" ""
row "--------------------------------------------------" "--------------------------" "--------------------------" "------"
for label in "byte-run structured" "nibble-run structured" "map structured" "byte-run worst (1-byte codes)" \
             "byte-run worst (64-byte literals)" "nibble-run worst (1-pixel runs)" "map worst (1 code per word)"; do
  row "decoder $label / memcpy" "$(ratio "$label")x" "none" ""
done
v=$(ratio "loadfile / read"); check "loadfile / reading the file" "${v}x" "$v" 3 max "at most 3x"
v=$(ratio "compose_frame / memset x3"); check "compositor / memset" "${v}x" "$v" 4 max "at most 4x"
v=$(ratio "headless render / real time")
x=$(awk -v r="$v" 'BEGIN {printf "%.0f", 1 / r}')
check "render / real time" "${x}x faster" "$x" 500 min "at least 500x faster"
# Writing the outputs on 4 workers, in real time: the demo's frames and GIF, the long show's frames.
for figure in "render demo frames/1000/demo frames written" "render long show frames/100/long show frames written" \
              "render demo GIF/500/demo GIF written"; do
  IFS=/ read -r label target name <<<"$figure"
  v=$(ratio "$label / real time")
  x=$(awk -v r="$v" 'BEGIN {printf "%.0f", 1 / r}')
  check "render, $name (4 workers)" "${x}x faster" "$x" "$target" min "at least ${target}x faster"
done
cpu=$(awk '/^pelora CPU:/ {print $3}' "$work/window.txt")
mem=$(awk '/^pelora peak private memory:/ {print $5}' "$work/window.txt")
check "playing window CPU (demo, scale 1)" "${cpu} % of one core" "$cpu" 5 max "at most 5 %"
check "playing window peak private memory" "${mem} MB" "$mem" 64 max "at most 64 MB"
above=$(awk '/^pelora private memory above the baseline:/ {print $7}' "$work/window.txt")
check "playing window memory above a bare window" "${above} MB" "$above" 16 max "at most 16 MB"
cpu=$(awk '/^pelora CPU:/ {print $3}' "$work/window_large.txt")
above=$(awk '/^pelora private memory above the baseline:/ {print $7}' "$work/window_large.txt")
check "playing window CPU (1280 x 960, whole number)" "${cpu} % of one core" "$cpu" 5 max "at most 5 %"
check "its memory above a bare 1280 x 960 window" "${above} MB" "$above" 16 max "at most 16 MB"
read -r requests met median p99 most < <(awk '/stop and skip requests/ {
  for (i = 1; i <= NF; i++) { if ($i == "median") m = $(i + 1); if ($i == "percentile") p = $(i + 1); if ($i == "most") w = $(i + 1) }
  print $1, $6, m, p, w }' "$work/stop.txt")
# A request is looked at the end of every 16 ms slice of a frame wait; what lies beyond is the wake-up
# of the sleeping playback thread and of the asking one, a few milliseconds on a loaded machine.
check "stop/skip answer, 99th percentile" "${p99} ms (of ${met} timed)" "$p99" 20 max "a tick (16 ms) + 4 ms wake-up"
row "stop/skip answer, median and most" "${median} ms, ${most} ms" "" ""
echo
echo "(${requests} stop and skip requests in all; pelora_bench's own report: $build/bench/pelora_bench)"
exit "$missed"
