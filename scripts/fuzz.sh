#!/usr/bin/env bash
# scripts/fuzz.sh [SECONDS] [TARGET...]: builds the fuzz preset (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) in build-fuzz/ and runs each target (all when none is named: loadfile
# interpreter scenario registry assembler manifest disc) for SECONDS seconds (default 60), one after the
# other, over its corpus in build-fuzz/corpus/TARGET (kept from run to run, seeded from the demo's
# sources and the authoring code) with its dictionary. A finding is left in build-fuzz/findings/ and
# makes the script fail; it prints each target's executions.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
if (($#)); then shift; fi
targets=("$@")
if ((${#targets[@]} == 0)); then
  targets=(loadfile interpreter scenario registry assembler manifest disc)
fi
bash scripts/setup.sh fuzz

build=build-fuzz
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
mkdir -p "$build/findings"

status=0
printf '%-12s %12s %8s  %s\n' target executions seconds result
for target in "${targets[@]}"; do
  binary=$build/fuzz/fuzz_$target
  if [[ ! -x $binary ]]; then
    echo "fuzz.sh: no target \"$target\"" >&2
    exit 2
  fi
  corpus=$build/corpus/$target
  mkdir -p "$corpus"
  options=(-max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 -print_final_stats=1
    -artifact_prefix="$build/findings/$target-")
  [[ -f $seeds/$target.dict ]] && options+=(-dict="$seeds/$target.dict")
  [[ $target == disc ]] && options+=(-max_len=200000)
  log=$build/findings/$target.log
  result=ok
  if ! "$binary" "${options[@]}" "$corpus" "$seeds/$target" >"$log" 2>&1; then
    result="FINDING (see $log)"
    status=1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  time=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -1)
  printf '%-12s %12s %8s  %s\n' "$target" "${runs:-?}" "${time:-?}" "$result"
done
exit $status
