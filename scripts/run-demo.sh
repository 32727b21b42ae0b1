#!/usr/bin/env bash
# The main job: sets everything up, builds (which authors the demo show), and renders the demo show
# headless to an animated GIF, until the window program exists to play it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh default
echo
build/pelora-tool info build/demo/DEMO.DAT
echo
rm -rf build/demo/frames
build/pelora-tool render build/demo/DEMO.DAT --out build/demo/frames --gif build/demo/DEMO.gif --audio build/demo/DEMO.wav
echo
echo "The demo show, rendered: $(pwd)/build/demo/DEMO.gif"
echo "Its frames as indexed PNG, with timeline.json: $(pwd)/build/demo/frames/"
echo "Its sound, voices and CD tracks mixed as the player plays them: $(pwd)/build/demo/DEMO.wav"
