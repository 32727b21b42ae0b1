#!/usr/bin/env bash
# Writes every output of the bundled demo into one folder, so that two builds can be compared byte for
# byte (diff -r): the files the build authors (the show in both editions, the sample, the game disc of
# each edition, their pictures and sounds), and what pelora-tool makes of them: info, dump, disasm and its
# assembly back, export, voicekey, the disc checks, the renders (frames, timelines, GIFs, the sound mix)
# in file mode and in play mode (a first run that saves, one that loads, one that replays).
#
#   scripts/demo-outputs.sh [BUILD_DIR] OUT_DIR       (BUILD_DIR: build)
#
# Each command's stdout, stderr and exit status are kept beside its outputs. Everything runs inside
# OUT_DIR on copies of the inputs, so no path of the build folder shows in what it prints.
set -euo pipefail
if [[ $# -eq 1 ]]; then build=build; out=$1; elif [[ $# -eq 2 ]]; then build=$1; out=$2; else
  echo "usage: $0 [BUILD_DIR] OUT_DIR" >&2; exit 2
fi
tool=$(realpath "$build/pelora-tool")
demo=$(realpath "$build/demo")
[[ -x $tool && -d $demo ]] || { echo "$build has no pelora-tool or demo/ (build it first)" >&2; exit 1; }
[[ ! -e $out ]] || [[ -z $(ls -A "$out") ]] || { echo "$out is not empty" >&2; exit 1; }
mkdir -p "$out/authored" "$out/runs"
cd "$out"

# The authored files, as the build wrote them (not what an earlier run of the demo rendered there).
find "$demo" -maxdepth 1 -type f ! -name '*.gif' ! -name 'DEMO.wav' -exec cp {} authored/ \;
cp -r "$demo/disc" "$demo/disc-remix" authored/

count=0
# run NAME ARGS...: runs pelora-tool in runs/NAME, keeping its stdout, stderr and status there.
run() {
  local name=$1; shift
  mkdir -p "runs/$name"
  (cd "runs/$name" && { "$tool" "$@" >stdout 2>stderr; echo $? >status; } || true)
  count=$((count + 1))
}

inputs=../../authored
for file in DEMO DEMO_R SAMPLE; do
  edition=(); [[ $file == DEMO_R ]] && edition=(--remix)
  run "$file-info" info "$inputs/$file.DAT"
  run "$file-info-json" info "$inputs/$file.DAT" --json
  run "$file-dump" dump "$inputs/$file.DAT" --json
  run "$file-disasm" disasm "$inputs/$file.DAT"
  run "$file-export" export "$inputs/$file.DAT" -o export "${edition[@]}"
  run "$file-render" render "$inputs/$file.DAT" -o frames --gif show.gif --audio mix.wav "${edition[@]}"
  run "$file-render-default" render "$inputs/$file.DAT" "${edition[@]}" --frames 40
done
run DEMO_R-voicekey voicekey "$inputs/DEMO_R.DAT"
run DEMO-render-large-loop render "$inputs/DEMO.DAT" -o frames --loop --seconds 90 --no-frame-drop --sound-off

# Each scene program of the show back through the assembler, from the disassembly of the export.
for source in runs/DEMO-export/export/*.asm; do
  scene=$(basename "$source" .asm)
  run "asm-$scene" asm "../DEMO-export/export/$scene.asm" -o "$scene.bin"
done

for folder in disc disc-remix; do
  edition=(); [[ $folder == disc-remix ]] && edition=(--remix)
  disc=$inputs/$folder
  run "$folder-check" disc "$disc" "${edition[@]}"
  run "$folder-play-save" render --play --disc "$disc" "${edition[@]}" --answers 0,1,0 --save-at 1 --slot 2 \
      --store store.reg -o frames --audio mix.wav
  cp "runs/$folder-play-save/store.reg" "runs/$folder-play-store.reg"
  mkdir -p "runs/$folder-play-load" "runs/$folder-play-replay"
  cp "runs/$folder-play-store.reg" "runs/$folder-play-load/store.reg"
  cp "runs/$folder-play-store.reg" "runs/$folder-play-replay/store.reg"
  run "$folder-play-load" render --play --disc "$disc" "${edition[@]}" --answers 1 --load 2 --store store.reg -o frames
  run "$folder-play-replay" render --play --disc "$disc" "${edition[@]}" --answers 1 --replay 2 --store store.reg \
      -o frames
done

echo "$count runs of pelora-tool and $(find authored -type f | wc -l) authored files in $out"
