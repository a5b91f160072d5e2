#!/usr/bin/env bash
# Installs what is missing, builds and starts Morvane.
#   ./run.sh [ARGS...]   with a display: Morvane, given ARGS
#   ./run.sh demo        with a display: the practice game beside Morvane, to try by hand
#   ./run.sh             without a display: the demo on a private X screen: Morvane paints a
#                        sample picture into the practice game by itself; a screenshot of the
#                        whole screen goes to demo-result.png
set -euo pipefail
cd "$(dirname "$0")"
source scripts/xvfb.sh

scripts/deps.sh run
cmake --preset release >/dev/null
cmake --build --preset release

bin=build-release/bin
sample=resources/sample_balloon.png

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    if [ "${1:-}" != "demo" ]; then
        exec "$bin/morvane" "$@"
    fi
    "$bin/morvane-demo-game" &
    game=$!
    trap 'kill "$game" 2>/dev/null || true' EXIT
    echo "练习游戏已打开。在 Morvane 里导入图片（例如 $sample），框选练习游戏的整个窗口，再开始填充。"
    "$bin/morvane"
    exit 0
fi

# The practice game at the left, Morvane's window beside it, on one screen.
start_xvfb 2380x860x24
work="$(mktemp -d)"
# The game goes before its X server does.
stop_demo() {
    if [ -n "${game:-}" ]; then
        kill "$game" 2>/dev/null || true
        wait "$game" 2>/dev/null || true
    fi
    kill "$XVFB_PID" 2>/dev/null || true
    rm -rf "$work"
}
trap stop_demo EXIT
"$bin/morvane-demo-game" --pos 20,40 --state "$work/state.json" >build-release/demo-game.log 2>&1 &
game=$!
roi=""
for _ in $(seq 200); do
    roi="$(sed -n 's/^ *"window": {"x":\(-\?[0-9]*\),"y":\(-\?[0-9]*\),"w":\([0-9]*\),"h":\([0-9]*\)}.*/\1,\2,\3,\4/p' \
        "$work/state.json" 2>/dev/null || true)"
    [ -n "$roi" ] && break
    sleep 0.1
done
if [ -z "$roi" ]; then
    echo "练习游戏没有出现在私有 X 屏幕上。" >&2
    exit 1
fi
# Default settings, without the countdown that gives a user time to uncover the game.
echo '{"start_delay_s": 0}' >"$work/config.json"

log=build-release/demo-run.log
echo "无显示器：在私有 X 屏幕上演示——Morvane 把 $sample 自动画进练习游戏…"
status=0
"$bin/morvane-autopilot" --picture "$sample" --roi "$roi" --config "$work/config.json" \
    --verify "$work/state.json" --screenshot demo-result.png >"$log" 2>&1 || status=$?
grep '^结果：' "$log" || tail -n 5 "$log"
echo "整屏截图：demo-result.png；完整日志：$log"
exit "$status"
