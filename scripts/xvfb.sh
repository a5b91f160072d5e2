# Sourced by run.sh and test.sh: start_xvfb starts a private Xvfb display, exports DISPLAY
# and stops the server when the calling script exits.
#
#   start_xvfb [GEOMETRY [MONITORS]]
#     GEOMETRY  WIDTHxHEIGHTxDEPTH of the one screen, 1600x1000x24 unless given
#     MONITORS  with 2 or more, the screen is split through XRandR into that many monitors
#               side by side, as a multi-monitor desktop looks to programs; when xrandr cannot
#               do it the display keeps one monitor and a note says so

start_xvfb() {
    local geometry="${1:-1600x1000x24}"
    local monitors="${2:-1}"
    local dpy_file
    dpy_file="$(mktemp)"
    Xvfb -displayfd 3 -screen 0 "$geometry" +extension RANDR -nolisten tcp -noreset \
        3>"$dpy_file" >/dev/null 2>&1 &
    XVFB_PID=$!
    trap 'kill "$XVFB_PID" 2>/dev/null || true' EXIT
    for _ in $(seq 100); do
        if [ -s "$dpy_file" ]; then
            export DISPLAY=":$(tr -d '[:space:]' <"$dpy_file")"
            rm -f "$dpy_file"
            if [ "$monitors" -gt 1 ] && ! split_into_monitors "$geometry" "$monitors"; then
                echo "note: could not split $DISPLAY into $monitors monitors; it has one" >&2
            fi
            return 0
        fi
        kill -0 "$XVFB_PID" 2>/dev/null || break
        sleep 0.1
    done
    rm -f "$dpy_file"
    echo "Xvfb did not start" >&2
    return 1
}

# split_into_monitors GEOMETRY COUNT: COUNT monitors of equal width side by side on $DISPLAY.
# The first takes over the screen's own output (replacing the monitor that output had); the
# others are monitors without an output, which is all a virtual screen offers.
split_into_monitors() {
    command -v xrandr >/dev/null 2>&1 || return 1
    local size="${1%x*}"
    local width="${size%x*}" height="${size#*x}" count="$2"
    local each=$((width / count))
    local output
    output="$(xrandr --query 2>/dev/null | awk '$2 == "connected" { print $1; exit }')"
    [ -n "$output" ] || return 1
    local i target
    for ((i = 0; i < count; i++)); do
        target=none
        [ "$i" -eq 0 ] && target="$output"
        # Millimetres for about 96 pixels per inch.
        xrandr --setmonitor "monitor-$i" \
            "${each}/$((each * 254 / 960))x${height}/$((height * 254 / 960))+$((i * each))+0" \
            "$target" >/dev/null 2>&1 || return 1
    done
    [ "$(xrandr --listmonitors 2>/dev/null | head -n 1)" = "Monitors: $count" ]
}
