#!/usr/bin/env bash
# Installs what is missing, builds and starts Morvane. Without a display it runs on a private
# Xvfb screen and saves a screenshot of the window.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/xvfb.sh

scripts/deps.sh run
cmake --preset release >/dev/null
cmake --build --preset release

bin=build-release/bin
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    exec "$bin/morvane" "$@"
fi

start_xvfb 1280x800x24
"$bin/morvane" "$@" &
app=$!
sleep 3
shot=build-release/morvane-headless.png
import -window root "$shot"
kill "$app" 2>/dev/null || true
wait "$app" 2>/dev/null || true
echo "No display: ran Morvane on a private X screen; screenshot saved to $shot"
