#!/usr/bin/env bash
# The main job: sets everything up, builds, and shows the block table of the sample scene file that the
# build authors.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh default
echo
build/pelora-tool info build/demo/SAMPLE.DAT
