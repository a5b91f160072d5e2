#!/usr/bin/env bash
# Paints a full 576-cell picture at default settings into the stand-in game on a private
# two-monitor Xvfb display and prints the wall time against the bound the settings imply, and
# the capture and scan time per round.
#   bench/e2e_paint.sh [BUILD_DIR [--one-frame] [--picture full|logo|photo] [--game "OPTIONS"] [--game-arg A]...]
#     --picture    the whole list a cell each (default), or bench_paint's flat or detailed picture
#     default BUILD_DIR: build (the dev preset)
#     --game-arg A  passes A on to the practice game, e.g. --game-arg --swatch-style --game-arg shaded
#     --one-frame  the game takes presses held for one 60 Hz frame (17 ms down, 17 ms up)
#     --game       further options of the practice game, e.g. "--hover ghost --lose-cell-press 29"
# A ratio between two games is two runs made one after the other, e.g.
#   bench/e2e_paint.sh build --one-frame; bench/e2e_paint.sh build --one-frame --game "--fill-anim-ms 120"
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/xvfb.sh

build="${1:-build}"
[ -f "$build/CMakeCache.txt" ] || cmake --preset dev -B "$build" >/dev/null
cmake --build "$build" --target bench_e2e_paint morvane-demo-game morvane-autopilot
start_xvfb 3840x1200x24 2
"$build/bin/bench_e2e_paint" "${@:2}"
