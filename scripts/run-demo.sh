#!/usr/bin/env bash
# The main job: sets everything up, builds (which authors the demo show), and opens the pelora window
# playing the demo show. Without a display it says so and renders the show headless to an animated GIF.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh default
echo
if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
  echo "Playing the demo show in the pelora window; ファイル(F) > プレイ(P) plays the demo game of build/demo/disc."
  echo "Close the window to end."
  exec build/pelora --disc build/demo/disc build/demo/DEMO.DAT "$@"
fi
echo "No display (neither DISPLAY nor WAYLAND_DISPLAY is set): rendering the demo show to a GIF instead."
build/pelora-tool info build/demo/DEMO.DAT
echo
rm -rf build/demo/frames
build/pelora-tool render build/demo/DEMO.DAT --out build/demo/frames --gif build/demo/DEMO.gif --audio build/demo/DEMO.wav --force
echo
echo "The demo show, rendered: $(pwd)/build/demo/DEMO.gif"
echo "Its frames as indexed PNG, with timeline.json: $(pwd)/build/demo/frames/"
echo "Its sound, voices and CD tracks mixed as the player plays them: $(pwd)/build/demo/DEMO.wav"
