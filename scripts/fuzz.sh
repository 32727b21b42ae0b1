#!/usr/bin/env bash
# scripts/fuzz.sh [--parallel] [SECONDS] [TARGET...]: builds the fuzz preset (clang, libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer) in build-fuzz/ and runs each target (all when none is
# named) for SECONDS seconds (default 60). Each target first replays its checked-in corpus
# (fuzz/corpus/TARGET) and every input that ever found a fault (fuzz/regressions/TARGET), then fuzzes on
# from its working corpus in build-fuzz/corpus/TARGET (kept from run to run) with the seeds written from
# the demo's sources and the authoring code, and its dictionary.
#
#   (default)    one target after the other; the first finding of a target ends that target's run
#   --parallel   every target at once, one process each, under nice -n 19 so that other work keeps its
#                speed; a target that finds a fault has the finding kept and goes on fuzzing until
#                SECONDS are up (the long run: bash scripts/fuzz.sh --parallel 3600)
#   --merge      no fuzzing: minimises each target's working corpus with the checked-in one into
#                fuzz/corpus/TARGET (libFuzzer -merge=1), to be committed where it stays small
#
# A finding (crash, sanitizer report, leak, or a unit slower than 20 s) is left in build-fuzz/findings/
# with the target's log beside it and makes the script fail; replay one with
# build-fuzz/fuzz/fuzz_TARGET FILE. It prints each target's executions.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=sequential
case ${1:-} in
  --parallel) mode=parallel; shift ;;
  --merge) mode=merge; shift ;;
esac
seconds=60
if (($#)) && [[ $1 =~ ^[0-9]+$ ]]; then
  seconds=$1
  shift
fi
all=(loadfile interpreter scenario registry assembler manifest disc files window play)
targets=("$@")
if ((${#targets[@]} == 0)); then
  targets=("${all[@]}")
fi
bash scripts/setup.sh fuzz

build=build-fuzz
for target in "${targets[@]}"; do
  if [[ ! -x $build/fuzz/fuzz_$target ]]; then
    echo "fuzz.sh: no target \"$target\" (targets: ${all[*]})" >&2
    exit 2
  fi
done
# The play target plays the demo game disc, which the default build authors.
if [[ " ${targets[*]} " == *" play "* && ! -f build/demo/disc-remix/SEL_INFO.TXT ]]; then
  cmake --preset default >/dev/null
  cmake --build --preset default --target demo_disc -j "$(nproc 2>/dev/null || echo 2)"
fi
export PELORA_FUZZ_DISC=$PWD/build/demo/disc
# The targets write the files they read in a temporary folder, once per unit: on a memory file system
# that costs microseconds, on a busy disk milliseconds (ten times fewer units).
if [[ -z ${TMPDIR:-} && -d /dev/shm && -w /dev/shm ]]; then
  export TMPDIR=/dev/shm
fi

seeds=$build/seeds
rm -rf "$seeds"
"$build/fuzz/pelora-fuzz-seeds" "$seeds"
# The ISO seed: a small image of two files, behind the byte that picks an image.
if command -v genisoimage >/dev/null; then
  iso_dir=$(mktemp -d)
  printf 'SEL_INFO\r\n' >"$iso_dir/SEL_INFO.TXT"
  mkdir "$iso_dir/SUB" && printf 'ABLK' >"$iso_dir/SUB/C001.DAT"
  genisoimage -quiet -J -R -o "$iso_dir/image.iso" "$iso_dir/SEL_INFO.TXT" "$iso_dir/SUB" 2>/dev/null
  { printf '\001'; cat "$iso_dir/image.iso"; } >"$seeds/disc/image.iso"
  rm -rf "$iso_dir"
fi
findings=$build/findings
mkdir -p "$findings"

# The options of one target's run; the targets that drive the tools or the window print a line for
# every refusal, so their output is dropped (libFuzzer still prints its reports).
options_of() {
  local target=$1
  options=(-timeout=20 -rss_limit_mb=2560 -print_final_stats=1 -artifact_prefix="$findings/$target-")
  [[ -f $seeds/$target.dict ]] && options+=(-dict="$seeds/$target.dict")
  [[ $target == disc ]] && options+=(-max_len=200000)
  case $target in files | window | play) options+=(-close_fd_mask=3) ;; esac
  return 0
}

# The corpus folders of one target: the working one first (new inputs go there), then the checked-in
# corpus, the regressions and the seeds.
corpora_of() {
  local target=$1
  corpora=("$build/corpus/$target")
  mkdir -p "$build/corpus/$target"
  for extra in "fuzz/corpus/$target" "fuzz/regressions/$target" "$seeds/$target"; do
    [[ -d $extra ]] && corpora+=("$extra")
  done
  return 0
}

stat_of() { sed -n "s/^stat::$1: *//p" "$2" | tail -1; }

if [[ $mode == merge ]]; then
  for target in "${targets[@]}"; do
    corpora_of "$target"
    options_of "$target"
    merged=$(mktemp -d)
    # The regressions are replayed from their own folder: the corpus need not hold them twice.
    local_corpora=()
    for corpus in "${corpora[@]}"; do [[ $corpus == fuzz/regressions/* ]] || local_corpora+=("$corpus"); done
    "$build/fuzz/fuzz_$target" -merge=1 "${options[@]}" "$merged" "${local_corpora[@]}" >"$findings/$target-merge.log" 2>&1
    rm -rf "fuzz/corpus/$target"
    mkdir -p "fuzz/corpus/$target"
    cp "$merged"/* "fuzz/corpus/$target/" 2>/dev/null || true
    rm -rf "$merged"
    printf '%-12s %6s inputs %10s bytes\n' "$target" "$(ls "fuzz/corpus/$target" | wc -l)" \
      "$(du -sb "fuzz/corpus/$target" | cut -f1)"
  done
  exit 0
fi

# Runs one target until SECONDS are up; in the parallel mode a finding is kept and the run goes on.
run_target() {
  local target=$1 log=$findings/$1.log
  corpora_of "$target"
  options_of "$target"
  local start=$SECONDS runs=0 found=0 part=0 status n
  : >"$log"
  while :; do
    local left=$((seconds - (SECONDS - start)))
    ((left > 0)) || break
    local partLog=$findings/$target.part$part.log
    if "$build/fuzz/fuzz_$target" -max_total_time="$left" "${options[@]}" "${corpora[@]}" >"$partLog" 2>&1; then
      status=0
    else
      status=1
      found=$((found + 1))
    fi
    n=$(stat_of number_of_executed_units "$partLog")
    runs=$((runs + ${n:-0}))
    cat "$partLog" >>"$log"
    rm -f "$partLog"
    part=$((part + 1))
    ((status == 0)) && break
    [[ $mode == parallel ]] || break
  done
  local time=$((SECONDS - start))
  ((time > 0)) || time=1
  local result=ok
  ((found == 0)) || result="$found FINDING(S) (see $log)"
  printf '%-12s %14s %8s %10s  %s\n' "$target" "$runs" "$time" "$((runs / time))" "$result" >"$findings/$target.result"
  ((found == 0))
}

header() { printf '%-12s %14s %8s %10s  %s\n' target executions seconds exec/s result; }
status=0
if [[ $mode == parallel ]]; then
  pids=()
  for target in "${targets[@]}"; do
    nice -n 19 bash -c "$(declare -f corpora_of options_of stat_of run_target); build=$build findings=$findings \
      seeds=$seeds seconds=$seconds mode=$mode; run_target $target" &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid" || status=1; done
  header
  for target in "${targets[@]}"; do cat "$findings/$target.result"; done
else
  header
  for target in "${targets[@]}"; do
    run_target "$target" || status=1
    cat "$findings/$target.result"
  done
fi
exit $status
